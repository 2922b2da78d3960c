#include "mapping/Polyline.h"

#include <algorithm>
#include <cmath>

namespace {

// Fractions come with four decimals or so; a little past the ends is rounding.
constexpr double kFractionSlack = 1e-6;

double Distance(const XY& a, const XY& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The index of the segment that holds the distance `at` from the start, and
// how far into it the distance lies (0..1).
struct Place {
  size_t segment;
  double t;
};

Place PlaceAt(std::span<const XY> line, double at) {
  double walked = 0;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    double length = Distance(line[i], line[i + 1]);
    if (length > 0 && walked + length >= at) {
      return {i, std::clamp((at - walked) / length, 0.0, 1.0)};
    }
    walked += length;
  }
  return {line.size() - 2, 1.0};
}

XY Along(const XY& a, const XY& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

}  // namespace

double Length2D(std::span<const XY> line) {
  double length = 0;
  for (size_t i = 0; i + 1 < line.size(); ++i) length += Distance(line[i], line[i + 1]);
  return length;
}

std::optional<double> FractionOnLine(double fraction) {
  if (!(fraction >= -kFractionSlack && fraction <= 1 + kFractionSlack)) return std::nullopt;
  return std::clamp(fraction, 0.0, 1.0);
}

XY PointAtFraction(std::span<const XY> line, double fraction) {
  if (fraction <= 0) return line.front();
  if (fraction >= 1) return line.back();
  Place place = PlaceAt(line, fraction * Length2D(line));
  return Along(line[place.segment], line[place.segment + 1], place.t);
}

std::vector<XY> StretchBetween(std::span<const XY> line, double from, double to) {
  if (from > to) std::swap(from, to);
  const double length = Length2D(line);
  Place start = PlaceAt(line, from * length);
  Place end = PlaceAt(line, to * length);
  std::vector<XY> stretch;
  auto add = [&stretch](const XY& point) {
    if (stretch.empty() || !(stretch.back() == point)) stretch.push_back(point);
  };
  add(from <= 0 ? line.front() : Along(line[start.segment], line[start.segment + 1], start.t));
  for (size_t i = start.segment + 1; i <= end.segment; ++i) add(line[i]);
  add(to >= 1 ? line.back() : Along(line[end.segment], line[end.segment + 1], end.t));
  return stretch;
}
