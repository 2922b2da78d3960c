#include "mapping/report/MapView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(MapView, TheAreaGrownToTheFramesShapeAboutItsCentre) {
  MapBox wanted;
  wanted.Add({1000, 2000});
  wanted.Add({2000, 2100});                // 1000 x 100: wide
  const PageRect frame{50, 40, 400, 200};  // 2 : 1
  const MapView view = FitView(wanted, frame, 0.1);
  // 1200 wide with the margins, so 600 high, about (1500, 2050).
  EXPECT_DOUBLE_EQ(view.box.Width(), 1200);
  EXPECT_DOUBLE_EQ(view.box.Height(), 600);
  EXPECT_DOUBLE_EQ(view.box.min_x, 900);
  EXPECT_DOUBLE_EQ(view.box.max_y, 2350);
  EXPECT_DOUBLE_EQ(view.Scale(), 400.0 / 1200);
  // North up: the box's top left corner is the frame's.
  const PagePoint top_left = view.ToPage({900, 2350}), bottom_right = view.ToPage({2100, 1750});
  EXPECT_DOUBLE_EQ(top_left.x, 50);
  EXPECT_DOUBLE_EQ(top_left.y, 40);
  EXPECT_DOUBLE_EQ(bottom_right.x, 450);
  EXPECT_DOUBLE_EQ(bottom_right.y, 240);

  // A tall area in the same frame is widened instead; a point gets an area.
  MapBox tall;
  tall.Add({0, 0});
  tall.Add({10, 1000});
  EXPECT_DOUBLE_EQ(FitView(tall, frame, 0).box.Width(), 2000);
  MapBox point;
  point.Add({5, 5});
  EXPECT_GT(FitView(point, frame).box.Width(), 0);
}

TEST(MapView, ScaleRatioAndBar) {
  MapBox wanted;
  wanted.Add({0, 0});
  wanted.Add({2540, 1270});
  // 720 points are 10 inches, 0.254 m of paper, for 2540 map units.
  const MapView view = FitView(wanted, {0, 0, 720, 360}, 0);
  const struct {
    double metres;
    const char* text;
  } cases[] = {
      {1, "1 : 10 000"},
      {1200.0 / 3937, "1 : 3 050"},  // US survey feet, to three digits
      {1000, "1 : 10 000 000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScaleText(ScaleDenominator(view, c.metres)), c.text) << c.metres;
  }
  EXPECT_EQ(ScaleDenominator(view, 0), 0) << "a unit not known gives no ratio";
  // At most 150 points: 529 map units, so 500, 141.7 points long.
  const ScaleBar bar = ScaleBarOf(view, 150);
  EXPECT_DOUBLE_EQ(bar.length, 500);
  EXPECT_NEAR(bar.points, 141.73, 0.01);
}

TEST(MapView, LinesThinnedToWhatThePageShows) {
  MapBox wanted;
  wanted.Add({0, 0});
  wanted.Add({1000, 1000});
  const MapView view = FitView(wanted, {0, 0, 100, 100}, 0);  // 0.1 point per unit
  std::vector<XY> line;
  for (int i = 0; i <= 1000; ++i) line.push_back({double(i), 500});
  const std::vector<PagePoint> points = view.OnPage(line, 0.25);
  // Every third unit is 0.3 points: some 334 points, the ends kept.
  EXPECT_NEAR(double(points.size()), 334, 2);
  EXPECT_DOUBLE_EQ(points.front().x, 0);
  EXPECT_DOUBLE_EQ(points.back().x, 100);
}

TEST(MapView, LabelsWhereTheyOverlapNothing) {
  LabelPlacer placer({0, 0, 100, 100});
  EXPECT_TRUE(placer.Place({10, 10, 20, 10}));
  EXPECT_FALSE(placer.Place({25, 15, 20, 10})) << "overlaps the first";
  EXPECT_TRUE(placer.Place({30, 10, 20, 10})) << "touching is not overlapping";
  EXPECT_FALSE(placer.Place({90, 50, 20, 10})) << "beyond the bounds";
  EXPECT_TRUE(placer.Place({25, 25, 20, 10}));
}

}  // namespace
