// The water surface of one profile as triangles, built from the cross
// sections of the model without a global triangulation:
//
// - along each cut line the surface is flat, at that section's water surface
//   elevation (a section without a number for the profile is left out);
// - between two neighbouring sections of a reach (by station, upstream to
//   downstream) it is linear along the flow: both cut lines are resampled at
//   the union of their vertex fractions, so their points pair up, and each
//   pair of pieces is a quadrilateral (drawn as two triangles) over which the
//   surface is bilinear: linear along the lines that join points at equal
//   fractions of the two pieces, so in a bend with radial cut lines its level
//   lines are radial too and it follows the angle about the bend's centre
//   (to the second order of the angle between the lines);
// - across a junction, the last section of a reach joins the first section
//   of every reach that starts at its end point (ToPoint = FromPoint).
//
// The surface also carries the channel (the stretch of each cut line between
// its banks, or the whole line when the export gives no banks), where wet
// cells connect to the river, and the profile's bounds rings.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "mapping/flood/FloodModel.h"
#include "mapping/flood/VelocitySurface.h"
#include "mapping/geometry/Polyline.h"

struct SurfaceVertex {
  XY at;
  double wse = 0;
};

// The quadrilateral between piece a0-a1 of one cut line, at `wse_a`, and
// the piece b0-b1 of the next that it faces, at `wse_b`. Its surface is
// wse_a + s * (wse_b - wse_a) at the point
// (1 - s) * ((1 - u) * a0 + u * a1) + s * ((1 - u) * b0 + u * b1).
struct SurfacePiece {
  XY a0, a1, b0, b1;
  double wse_a = 0, wse_b = 0;
};

// One half of a piece (or, without a piece, a plane through its corners).
struct SurfaceTriangle {
  std::array<SurfaceVertex, 3> v;
  std::optional<SurfacePiece> piece = std::nullopt;
};

struct Segment {
  XY a, b;
};

struct ProfileSurface {
  std::vector<SurfaceTriangle> triangles;
  std::vector<Segment> channel;
  std::vector<std::vector<XY>> bounds;  // empty: the profile has no bounds
  size_t sections = 0;                  // sections with a number for the profile
  // The velocity over the triangles, when asked for (BuildWaterSurface).
  ProfileVelocity velocity;
  // Sections with a water surface but no velocity for the profile (their
  // pieces get no velocity), and the first of them (index into the model's
  // sections).
  size_t sections_without_velocity = 0;
  size_t first_without_velocity = 0;
};

// Maps a point of the export's coordinates to the plane of the result (the
// grid of the terrain model); may throw.
using PointMap = std::function<XY(XY)>;

// The pairs of sections (indices into model.sections) whose cut lines the
// surface of `profile` joins: neighbours within each reach, then junctions.
std::vector<std::pair<size_t, size_t>> SectionPairs(const FloodModel& model, size_t profile);

// The triangles between cut lines `a` and `b` (export coordinates, each of
// positive length) at elevations `wse_a` and `wse_b`, mapped by `to_grid`.
// `b` is taken backwards when it runs the other way than `a`. `spans` (may
// be null) gets, per piece (two triangles), the fractions of its ends on `a`
// and on `b` (as `b` runs in the export).
void JoinCutLines(const std::vector<XY>& a, double wse_a, const std::vector<XY>& b, double wse_b,
                  const PointMap& to_grid, std::vector<SurfaceTriangle>& out,
                  std::vector<PieceSpan>* spans = nullptr);

// The surface of `profile`; with `velocity`, also its velocity over the
// triangles (ProfileSurface::velocity).
ProfileSurface BuildWaterSurface(const FloodModel& model, size_t profile, const PointMap& to_grid,
                                 bool velocity = false);
