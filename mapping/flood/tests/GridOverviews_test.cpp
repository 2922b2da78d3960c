#include "mapping/flood/GridOverviews.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// The rows of one overview level of factor 2 over a 4 x 2 grid.
std::vector<float> Overview(const std::vector<float>& cells, float nodata, int classes) {
  std::map<int, std::vector<float>> rows;
  GridOverviews overviews(
      4, {{2, 2, 1}}, nodata,
      [&rows](size_t, int row, const float* values) { rows[row].assign(values, values + 2); },
      classes);
  overviews.AddRows(0, 2, cells.data());
  overviews.Finish();
  return rows.at(0);
}

}  // namespace

// Averaged cells leave no data out; classes take the most common class of
// the block (the higher on a tie), never an average that is no class.
TEST(GridOverviews, AveragesOrMostCommonClass) {
  const struct {
    std::vector<float> cells;  // two rows of four
    float nodata;
    int classes;
    std::vector<float> expected;
  } cases[] = {
      {{1, 2, 4, -9999, 3, 6, -9999, -9999}, -9999, 0, {3, 4}},
      {{1, 5, 0, 0, 5, 1, 0, 0}, 0, 7, {5, 0}},
      {{1, 1, 6, 0, 5, 1, 2, 0}, 0, 7, {1, 6}},
      {{2, 6, 2, 2, 6, 3, 2, 2}, 0, 7, {6, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Overview(c.cells, c.nodata, c.classes), c.expected) << c.classes;
  }
}
