#include "mapping/flood/WetTally.h"

#include <gtest/gtest.h>

#include <vector>

#include "mapping/flood/GridStore.h"
#include "mapping/flood/WetConnectivity.h"

namespace {

constexpr uint8_t W = WetConnectivity::kWet;
constexpr uint8_t C = WetConnectivity::kChannel;

}  // namespace

// Strips of a 4-column grid whose cells are 2 x 3 map units (area 6).
TEST(WetTally, CountsWetCellsAndClearsTheOthers) {
  GridGeometry grid;
  grid.transform = {0, 2, 0, 0, 0, 3};
  grid.width = 4;
  grid.height = 6;
  const CellAreas areas(grid);
  const struct {
    const char* name;
    std::vector<Strip> strips;
    std::vector<uint8_t> cells;  // of all strips, row by row
    std::vector<float> depth;
    uint64_t wet_cells;
    double area, volume, max_depth;
    GridWindow bounds;
  } cases[] = {
      {"dry", {{0, 2, 4}}, {0, 0, 0, C, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1}, 0, 0, 0, 0, {}},
      {"one strip",
       {{1, 2, 4}},
       {0, W, W | C, 0, 0, 0, W, 0},
       {9, 1, 2, 9, 9, 9, 4, 9},
       3,
       18,
       42,
       4,
       {1, 1, 2, 2}},
      // Two strips in order: the box spans both, the numbers add up.
      {"two strips",
       {{0, 1, 4}, {3, 2, 4}},
       {W, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, W},
       {0.5, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 2.5},
       2,
       12,
       18,
       2.5,
       {0, 0, 4, 5}},
  };
  for (const auto& c : cases) {
    WetTally tally;
    std::vector<float> depth = c.depth, wse = c.depth;
    size_t at = 0;
    for (const Strip& strip : c.strips) {
      tally.Add(strip, c.cells.data() + at, depth.data() + at, wse.data() + at, areas);
      at += strip.Cells();
    }
    EXPECT_EQ(tally.Stats().wet_cells, c.wet_cells) << c.name;
    EXPECT_DOUBLE_EQ(tally.Stats().area, c.area) << c.name;
    EXPECT_DOUBLE_EQ(tally.Stats().volume, c.volume) << c.name;
    EXPECT_DOUBLE_EQ(tally.Stats().max_depth, c.max_depth) << c.name;
    const GridWindow b = tally.Bounds();
    EXPECT_EQ(std::vector<int>({b.col0, b.row0, b.cols, b.rows}),
              std::vector<int>({c.bounds.col0, c.bounds.row0, c.bounds.cols, c.bounds.rows}))
        << c.name;
    for (size_t i = 0; i < depth.size(); ++i) {
      const float want = (c.cells[i] & W) ? c.depth[i] : kGridNoData;
      EXPECT_EQ(depth[i], want) << c.name << " cell " << i;
      EXPECT_EQ(wse[i], want) << c.name << " cell " << i;
    }
  }
}
