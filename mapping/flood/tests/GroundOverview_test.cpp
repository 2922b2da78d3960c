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

// The overview of window (1, 2, 7, 6) of that grid after the rows `reads`
// passed (columns 0..9 each, through `overview`), with at most `max_cells`.
FakeGrid Overview(const std::vector<Read>& reads, int* factor, GridGeometry* geometry) {
  FakeTerrain terrain(GridGeometry{{100, 2, 0, 500, 0, -3}, 10, 9}, Ground);
  FakeGridStore grids;
  GroundOverview overview(terrain, grids, {1, 2, 7, 6}, "scratch/ground.tif", "hillshade.tif");
  std::vector<float> values(10 * 9);
  std::vector<uint8_t> valid(10 * 9);
  for (const Read& read : reads) {
    overview.ReadRows(read.row0, read.rows, 0, 10, 10, values.data(), valid.data());
    // What the flood pass gets is the terrain's, unchanged.
    EXPECT_EQ(values[0], Ground(0, read.row0));
  }
  overview.Finish();
  *factor = overview.Factor();
  *geometry = overview.Overview();
  EXPECT_EQ(overview.OverviewPath(), "scratch/ground.tif");
  EXPECT_EQ(overview.Path(), terrain.Path());
  return grids.grids.at("scratch/ground.tif");
}

}  // namespace

// A window that fits is copied cell for cell; rows may come in any order,
// twice, or not at all (no data).
TEST(GroundOverview, AWindowThatFitsIsItsOwnCells) {
  int factor = 0;
  GridGeometry geometry;
  const FakeGrid grid = Overview({{4, 4}, {0, 3}, {2, 2}, {3, 1}}, &factor, &geometry);
  EXPECT_EQ(factor, 1);
  EXPECT_EQ(geometry.width, 7);
  EXPECT_EQ(geometry.height, 6);
  EXPECT_EQ(geometry.transform, (std::array<double, 6>{102, 2, 0, 494, 0, -3}));
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 7; ++c) {
      const int col = c + 1, row = r + 2;
      const float expected = row == 8 || (col == 4 && row == 4) ? kGridNoData : Ground(col, row);
      EXPECT_EQ(grid.cells[r * 7 + c], expected) << col << ", " << row;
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
  const GridWindow window{0, 0, 5000, 3000};
  GroundOverview overview(terrain, grids, window, "ground", "hillshade.tif");
  const int f = overview.Factor();
  EXPECT_EQ(f, 2);  // 2500 x 1500 cells; one by one would be 15,000,000
  EXPECT_LE(uint64_t(overview.Overview().width) * overview.Overview().height,
            GroundOverview::kMaxCells);
  std::vector<float> values(5000 * 2);
  std::vector<uint8_t> valid(5000 * 2);
  for (int row = 0; row < 4; row += 2) {
    overview.ReadRows(row, 2, 0, 5000, 5000, values.data(), valid.data());
  }
  overview.Finish();
  const FakeGrid& grid = grids.grids.at("ground");
  // Cell (0, 0): three of its four cells have ground, 1 + 1 + 2.
  EXPECT_FLOAT_EQ(grid.cells[0], (1 + 1 + 2) / 3.0f);
  // Cell (3, 1): columns 6, 7 and rows 2, 3: (6 + 2) + (0 + 2) + (6 + 3) + (0 + 3).
  EXPECT_FLOAT_EQ(grid.cells[2500 + 3], 22 / 4.0f);
  EXPECT_EQ(grid.cells[2 * 2500], kGridNoData);  // rows never read
}
