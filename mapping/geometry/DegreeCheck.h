// Whether coordinates can be degrees: a geographic coordinate system reads x
// as longitude and y as latitude, and numbers beyond 360 and 90 degrees are
// then no place on Earth but coordinates of a projected system given the
// wrong system (a made-up geographic one, say). Plain data in and out, for
// the layers and the flood maps alike.
#pragma once

#include <limits>
#include <optional>
#include <string>

// The bounding box of the coordinates seen so far.
struct CoordinateExtent {
  double xmin = std::numeric_limits<double>::infinity();
  double ymin = std::numeric_limits<double>::infinity();
  double xmax = -std::numeric_limits<double>::infinity();
  double ymax = -std::numeric_limits<double>::infinity();

  void Add(double x, double y);
  bool Empty() const { return xmin > xmax; }
};

// Longitudes as far as 360 degrees from Greenwich (systems on 0..360), and
// latitudes to the poles.
inline constexpr double kMaxLongitude = 360;
inline constexpr double kMaxLatitude = 90;

// None when the coordinates of `extent` fit a system that is `geographic`
// (every extent fits one that is not, and an empty one fits any); else what
// is wrong: "x 2151688.87 to 2169262.31, y 469243.41 to 478566.50: beyond
// 360 degrees of longitude and 90 of latitude, so no longitudes and
// latitudes".
std::optional<std::string> DegreeProblem(const CoordinateExtent& extent, bool geographic);
