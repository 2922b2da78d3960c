#include "mapping/geometry/Polyline.h"

#include <gtest/gtest.h>

namespace {

// A bent line: 100 along the first segment (a 60-80-100 triangle), 140 along
// the second, 240 in all.
const std::vector<XY> kBent = {{1100, 2100}, {1160, 2180}, {1300, 2180}};

void ExpectNear(const XY& got, const XY& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-9) << what;
  EXPECT_NEAR(got.y, want.y, 1e-9) << what;
}

TEST(Polyline, FractionsOfTheTwoDimensionalLength) {
  EXPECT_DOUBLE_EQ(Length2D(kBent), 240);
  struct {
    double fraction;
    XY point;
  } cases[] = {
      {0, {1100, 2100}},   {0.25, {1136, 2148}}, {100.0 / 240, {1160, 2180}},
      {0.5, {1180, 2180}}, {0.75, {1240, 2180}}, {1, {1300, 2180}},
  };
  for (const auto& c : cases) {
    ExpectNear(PointAtFraction(kBent, c.fraction), c.point, std::to_string(c.fraction));
  }
  // A repeated vertex (a segment of no length) changes nothing.
  std::vector<XY> repeated = {{0, 0}, {0, 0}, {10, 0}};
  ExpectNear(PointAtFraction(repeated, 0.5), {5, 0}, "repeated vertex");
}

TEST(Polyline, FractionsOnTheLineAllowForRounding) {
  struct {
    double fraction;
    std::optional<double> on_line;
  } cases[] = {
      {0, 0.0},
      {0.5, 0.5},
      {1, 1.0},
      {1.0000001, 1.0},
      {-0.0000001, 0.0},
      {1.01, std::nullopt},
      {-0.2, std::nullopt},
      {2, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FractionOnLine(c.fraction), c.on_line) << c.fraction;
}

TEST(Polyline, StationsOfPointsTakenAcrossToTheLine) {
  struct {
    XY point;
    double station;
  } cases[] = {
      {{1100, 2100}, 0},    // the first point
      {{1136, 2148}, 60},   // on the first segment
      {{1144, 2142}, 60},   // off it, square across to that point
      {{1160, 2180}, 100},  // the bend
      {{1200, 2170}, 140},  // below the second segment
      {{1250, 2300}, 190},  // far above it
      {{1400, 2180}, 240},  // beyond the last point: the end
      {{1000, 2000}, 0},    // before the first: the start
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(StationAlong(kBent, c.point), c.station, 1e-9) << c.point.x << ", " << c.point.y;
  }
}

TEST(Polyline, StretchesKeepTheVerticesBetweenTheirEnds) {
  struct {
    double from, to;
    std::vector<XY> stretch;
  } cases[] = {
      {0, 0.25, {{1100, 2100}, {1136, 2148}}},
      {0.25, 0.75, {{1136, 2148}, {1160, 2180}, {1240, 2180}}},
      {0.75, 0.25, {{1136, 2148}, {1160, 2180}, {1240, 2180}}},
      {0, 1, kBent},
      {100.0 / 240, 1, {{1160, 2180}, {1300, 2180}}},
  };
  for (const auto& c : cases) {
    std::vector<XY> stretch = StretchBetween(kBent, c.from, c.to);
    ASSERT_EQ(stretch.size(), c.stretch.size()) << c.from << ".." << c.to;
    for (size_t i = 0; i < stretch.size(); ++i) {
      ExpectNear(stretch[i], c.stretch[i], std::to_string(c.from) + ".." + std::to_string(c.to));
    }
  }
}

// The walk that resamples cut lines: one pass for many fractions gives the
// points one call each would, vertices included.
TEST(Polyline, PointsAtManyFractionsInOneWalk) {
  EXPECT_EQ(VertexFractions(kBent), (std::vector<double>{0, 100.0 / 240, 1}));
  const std::vector<double> fractions = {0, 0.1, 100.0 / 240, 100.0 / 240, 0.5, 0.99, 1};
  const std::vector<XY> points = PointsAtFractions(kBent, fractions);
  ASSERT_EQ(points.size(), fractions.size());
  for (size_t i = 0; i < fractions.size(); ++i) {
    ExpectNear(points[i], PointAtFraction(kBent, fractions[i]), std::to_string(fractions[i]));
  }
  const std::vector<XY> repeated = {{0, 0}, {0, 0}, {10, 0}, {10, 0}};
  EXPECT_EQ(VertexFractions(repeated), (std::vector<double>{0, 0, 1, 1}));
  ExpectNear(PointsAtFractions(repeated, std::vector<double>{0.3})[0], {3, 0}, "repeated");
}

}  // namespace
