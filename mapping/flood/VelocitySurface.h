// The velocity of one profile between its cut lines, drawn through the same
// pieces as its water surface (WaterSurface): along each cut line it is
// linear by position between the export's velocity points (held at the
// first and last point's value beyond them); across a piece, at the point
// (1 - s) * A(u) + s * B(u) of SurfacePiece, it is
// (1 - s) * velocity_a(at u) + s * velocity_b(at u), bilinear where no
// velocity point falls inside the piece.
#pragma once

#include <cstdint>
#include <vector>

#include "mapping/geometry/Polyline.h"

struct SurfaceTriangle;

// The velocities along one cut line, by fraction of its 2-D length.
struct VelocityLine {
  std::vector<double> fractions;  // ascending
  std::vector<double> values;
  // The velocity at `fraction`; NaN when the line has no velocity points.
  double At(double fraction) const;
};

// Where a triangle's piece lies on its two cut lines: the lines (indices
// into ProfileVelocity::lines) and the fractions of the piece's ends on each
// (a0, a1 on line a; b0, b1 on line b).
struct PieceVelocity {
  uint32_t a = 0, b = 0;
  double fa0 = 0, fa1 = 0, fb0 = 0, fb1 = 0;
};

struct ProfileVelocity {
  std::vector<VelocityLine> lines;
  std::vector<PieceVelocity> triangles;  // one per triangle of the surface; empty: none made
};

// The fractions of a piece's ends on its two cut lines (JoinCutLines).
struct PieceSpan {
  double fa0 = 0, fa1 = 0, fb0 = 0, fb1 = 0;
};

// The velocity at `point` (grid coordinates) of `triangle`, which must carry
// its piece, NaN when a cut line of the piece has no velocities.
double VelocityAt(const SurfaceTriangle& triangle, const PieceVelocity& piece,
                  const std::vector<VelocityLine>& lines, XY point);
