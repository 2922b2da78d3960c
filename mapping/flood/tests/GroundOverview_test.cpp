#include "mapping/flood/GroundOverview.h"

#include <gtest/gtest.h>

#include <cmath>

#include "mapping/flood/tests/FloodFakes.h"

namespace {

// Ground col + 100 row on a 10 x 9 grid of cells 2 units wide, 3 high; no
// ground at (4, 4).
float Ground(int col, int row) { return col == 4 && row == 4 ? NAN : col + 100.0f * row; }

struct Read {
  int row0, rows;
};

struct Result {
  FakeGrid grid;
  int factor = 0;
  GridGeometry geometry;
};

// The overview of window (1, 2, 7, 6) of that grid after the rows `reads`
// passed (columns 0..9 each).
Result Overview(const std::vector<Read>& reads) {
  FakeTerrain terrain(GridGeometry{{100, 2, 0, 500, 0, -3}, 10, 9}, Ground);
  FakeGridStore grids;
  GroundOverview overview(terrain, grids, {1, 2, 7, 6}, "scratch/ground.tif", "hillshade.tif");
  Result result;
  std::vector<float> values(10 * 9);
  std::vector<uint8_t> valid(10 * 9);
  for (const Read& read : reads) {
    overview.ReadRows(read.row0, read.rows, 0, 10, 10, values.data(), valid.data());
    // What the flood pass gets is the terrain's, unchanged.
    EXPECT_EQ(values[0], Ground(0, read.row0));
  }
  EXPECT_FALSE(grids.grids.at("scratch/ground.tif").closed);
  overview.Finish();
  result.factor = overview.Factor();
  result.geometry = overview.Overview();
  EXPECT_EQ(overview.OverviewPath(), "scratch/ground.tif");
  EXPECT_EQ(overview.Path(), terrain.Path());
  result.grid = grids.grids.at("scratch/ground.tif");
  EXPECT_TRUE(result.grid.closed);
  return result;
}

}  // namespace

// A window that fits is copied cell for cell; rows may come in any order,
// twice, or not at all (no data).
TEST(GroundOverview, AWindowThatFitsIsItsOwnCells) {
  const struct {
    std::vector<Read> reads;
    int missing;  // a row never read; -1: none
  } cases[] = {
      {{{4, 4}, {0, 3}, {2, 2}, {3, 1}, {6, 3}}, -1},
      {{{2, 5}, {3, 2}}, 7},
  };
  for (const auto& c : cases) {
    const Result result = Overview(c.reads);
    EXPECT_EQ(result.factor, 1);
    EXPECT_EQ(result.geometry.width, 7);
    EXPECT_EQ(result.geometry.height, 6);
    EXPECT_EQ(result.geometry.transform, (std::array<double, 6>{102, 2, 0, 494, 0, -3}));
    for (int r = 0; r < 6; ++r) {
      for (int c0 = 0; c0 < 7; ++c0) {
        const int col = c0 + 1, row = r + 2;
        const float expected =
            row == c.missing || (col == 4 && row == 4) ? kGridNoData : Ground(col, row);
        EXPECT_EQ(result.grid.cells[r * 7 + c0], expected) << col << ", " << row;
      }
    }
  }
}

// The factor is the smallest that keeps the overview within its most
// cells; a cell is the mean of the window's cells with ground it covers.
TEST(GroundOverview, ALargeWindowIsAveragedInBlocks) {
  FakeTerrain terrain(GridGeometry{{0, 1, 0, 0, 0, 1}, 5000, 3000}, [](int col, int row) {
    return col == 0 && row == 0 ? NAN : float(col % 7 + row % 5);
  });
  FakeGridStore grids;
  GroundOverview overview(terrain, grids, {0, 0, 5000, 3000}, "ground", "hillshade.tif");
  // 1667 x 1000 cells; by twos 2500 x 1500 would be over 2^21.
  EXPECT_EQ(overview.Factor(), 3);
  EXPECT_EQ(overview.Overview().width, 1667);
  EXPECT_EQ(overview.Overview().height, 1000);
  EXPECT_LE(uint64_t(overview.Overview().width) * overview.Overview().height,
            GroundOverview::kMaxCells);
  std::vector<float> values(5000 * 2);
  std::vector<uint8_t> valid(5000 * 2);
  for (int row = 0; row < 6; row += 2) {
    overview.ReadRows(row, 2, 0, 5000, 5000, values.data(), valid.data());
  }
  overview.Finish();
  const FakeGrid& grid = grids.grids.at("ground");
  // Cell (0, 0): eight of its nine cells have ground.
  EXPECT_FLOAT_EQ(grid.cells[0], (1 + 2 + 1 + 2 + 3 + 2 + 3 + 4) / 8.0f);
  // Cell (2, 1): columns 6..8 and rows 3..5.
  EXPECT_FLOAT_EQ(grid.cells[1667 + 2], (16 + 19 + 7) / 9.0f);
  EXPECT_EQ(grid.cells[2 * 1667], kGridNoData);  // rows never read
}
