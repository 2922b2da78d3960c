#include "mapping/flood/StripPlan.h"

#include <gtest/gtest.h>

namespace {

GridGeometry Grid(int width, int height) {
  GridGeometry grid;
  grid.width = width;
  grid.height = height;
  return grid;
}

WaterBox Box(double xmin, double ymin, double xmax, double ymax) {
  WaterBox box;
  box.Add({xmin, ymin});
  box.Add({xmax, ymax});
  return box;
}

}  // namespace

TEST(StripPlan, ReadsOnlyTheStripsAroundTheWater) {
  const struct {
    const char* name;
    int width, height;
    WaterBox box;
    size_t strip_cells;
    StripPlan want;
  } cases[] = {
      // Water x 20..30, y 45..55, margin 2: rows 43..57 in strips of 10 rows
      // from row 40, the preview the water and its margin.
      {"inside", 100, 100, Box(20, 45, 30, 55), 1000, {10, 40, 2, 18, 14, {18, 43, 14, 14}}},
      // A margin of 5 % of the water's larger side when that is more than 2.
      {"large water", 100, 100, Box(10, 10, 90, 50), 1000, {10, 0, 6, 6, 88, {6, 6, 88, 48}}},
      // The last strip stops at the grid's last row.
      {"bottom", 100, 95, Box(20, 85, 30, 94), 1000, {10, 80, 2, 18, 14, {18, 83, 14, 12}}},
      // A grid wider than a strip's cells: strips of one row.
      {"wide", 5000, 10, Box(20, 4, 30, 5), 1000, {1, 2, 5, 18, 14, {18, 2, 14, 5}}},
      // A short grid: one strip holds it all.
      {"short", 10, 5, Box(2, 2, 3, 3), 1000, {5, 0, 1, 0, 5, {0, 0, 5, 5}}},
      // No water, or water off the grid: nothing read, the whole grid shown.
      {"no water", 100, 100, WaterBox(), 1000, {10, 0, 0, 0, 0, {0, 0, 100, 100}}},
      {"off the grid", 100, 100, Box(-50, 10, -10, 20), 1000, {10, 0, 0, 0, 0, {0, 0, 100, 100}}},
  };
  for (const auto& c : cases) {
    const StripPlan plan = PlanStrips(Grid(c.width, c.height), c.box, c.strip_cells);
    EXPECT_EQ(plan.strip_rows, c.want.strip_rows) << c.name;
    EXPECT_EQ(plan.first_row, c.want.first_row) << c.name;
    EXPECT_EQ(plan.strips, c.want.strips) << c.name;
    EXPECT_EQ(plan.col0, c.want.col0) << c.name;
    EXPECT_EQ(plan.cols, c.want.cols) << c.name;
    EXPECT_EQ(plan.preview.col0, c.want.preview.col0) << c.name;
    EXPECT_EQ(plan.preview.row0, c.want.preview.row0) << c.name;
    EXPECT_EQ(plan.preview.cols, c.want.preview.cols) << c.name;
    EXPECT_EQ(plan.preview.rows, c.want.preview.rows) << c.name;
  }
}

// The strips cover the rows planned, the last one cut at the grid's end.
TEST(StripPlan, StripsTileTheRows) {
  const GridGeometry grid = Grid(100, 95);
  const StripPlan plan = PlanStrips(grid, Box(20, 60, 30, 94), 1000);
  ASSERT_EQ(plan.strips, 5);
  int row = plan.first_row;
  for (int k = 0; k < plan.strips; ++k) {
    const Strip strip = plan.At(k, grid);
    EXPECT_EQ(strip.row0, row);
    EXPECT_EQ(strip.width, 100);
    row += strip.rows;
  }
  EXPECT_EQ(plan.At(plan.strips - 1, grid).rows, 5);
  EXPECT_EQ(row, grid.height);
}
