#include "mapping/geometry/Polyline.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

std::vector<double> VertexFractions(std::span<const XY> line) {
  const double length = Length2D(line);
  std::vector<double> fractions(line.size());
  double walked = 0;
  for (size_t i = 1; i < line.size(); ++i) {
    walked += Distance(line[i - 1], line[i]);
    fractions[i] = std::min(walked / length, 1.0);
  }
  fractions.back() = 1.0;
  return fractions;
}

std::vector<XY> PointsAtFractions(std::span<const XY> line, std::span<const double> fractions) {
  const double length = Length2D(line);
  std::vector<XY> points;
  points.reserve(fractions.size());
  size_t segment = 0;
  double walked = 0;  // distance from the start to the start of `segment`
  for (double fraction : fractions) {
    if (fraction <= 0) {
      points.push_back(line.front());
      continue;
    }
    if (fraction >= 1) {
      points.push_back(line.back());
      continue;
    }
    const double at = fraction * length;
    double piece = Distance(line[segment], line[segment + 1]);
    while (segment + 2 < line.size() && walked + piece < at) {
      walked += piece;
      ++segment;
      piece = Distance(line[segment], line[segment + 1]);
    }
    const double t = piece > 0 ? std::clamp((at - walked) / piece, 0.0, 1.0) : 0.0;
    points.push_back(Along(line[segment], line[segment + 1], t));
  }
  return points;
}

double StationAlong(std::span<const XY> line, XY point) {
  double best = std::numeric_limits<double>::infinity(), station = 0, walked = 0;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const XY& a = line[i];
    const XY& b = line[i + 1];
    const double length = Distance(a, b);
    const double t =
        length > 0 ? std::clamp(((point.x - a.x) * (b.x - a.x) + (point.y - a.y) * (b.y - a.y)) /
                                    (length * length),
                                0.0, 1.0)
                   : 0.0;
    const double off = Distance(Along(a, b, t), point);
    if (off < best) {
      best = off;
      station = walked + t * length;
    }
    walked += length;
  }
  return station;
}
