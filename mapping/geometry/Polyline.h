// Positions along a line in the plane: cut lines carry bank stations,
// velocities, levee and ineffective positions as fractions of their 2-D
// length (0 at the first point, 1 at the last).
#pragma once

#include <optional>
#include <span>
#include <vector>

struct XY {
  double x = 0, y = 0;
  bool operator==(const XY&) const = default;
};

// The length of the line in the plane.
double Length2D(std::span<const XY> line);

// `fraction` when it lies on the line (0..1, allowing for rounding in the
// export's last digits), clamped to 0..1; nothing otherwise.
std::optional<double> FractionOnLine(double fraction);

// The point at `fraction` (0..1) of the 2-D length. REQUIRES: at least two
// points and a length greater than 0.
XY PointAtFraction(std::span<const XY> line, double fraction);

// The stretch of the line from fraction `from` to fraction `to` (0..1), with
// the vertices between them, running from the smaller fraction to the larger.
// REQUIRES: as PointAtFraction.
std::vector<XY> StretchBetween(std::span<const XY> line, double from, double to);

// The fraction of the 2-D length at each vertex: 0 for the first, 1 for the
// last. REQUIRES: as PointAtFraction.
std::vector<double> VertexFractions(std::span<const XY> line);

// The points at `fractions` (ascending, 0..1), found in one walk along the
// line. REQUIRES: as PointAtFraction.
std::vector<XY> PointsAtFractions(std::span<const XY> line, std::span<const double> fractions);

// How far along the line (2-D, from its first point) lies the point of the
// line nearest to `point`: a point off the line is taken across to it.
// REQUIRES: at least two points.
double StationAlong(std::span<const XY> line, XY point);
