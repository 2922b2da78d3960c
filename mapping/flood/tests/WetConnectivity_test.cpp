#include "mapping/flood/WetConnectivity.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kWet = WetConnectivity::kWet;
constexpr uint8_t kChannel = WetConnectivity::kChannel;

// The wet cells that reach a wet channel cell through the 8 neighbours,
// found over the whole grid at once.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& cells, int width) {
  const int height = static_cast<int>(cells.size()) / width;
  std::vector<uint8_t> kept(cells.size(), 0);
  std::deque<int> queue;
  for (size_t i = 0; i < cells.size(); ++i) {
    if ((cells[i] & (kWet | kChannel)) == (kWet | kChannel)) {
      kept[i] = 1;
      queue.push_back(static_cast<int>(i));
    }
  }
  while (!queue.empty()) {
    const int i = queue.front();
    queue.pop_front();
    const int r = i / width, c = i % width;
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) {
        const int rr = r + dr, cc = c + dc;
        if (rr < 0 || cc < 0 || rr >= height || cc >= width) continue;
        const int j = rr * width + cc;
        if ((cells[j] & kWet) && !kept[j]) {
          kept[j] = 1;
          queue.push_back(j);
        }
      }
    }
  }
  return kept;
}

// Both passes over strips of `strip_rows` rows; the cells that stay wet. On
// one thread in order (Scan, Keep), and as threads would do it: every strip
// labelled first, last strip first, then joined in order, then kept last
// strip first; both must agree.
std::vector<uint8_t> ByStrips(const std::vector<uint8_t>& cells, int width, int strip_rows) {
  const int height = static_cast<int>(cells.size()) / width;
  auto strip = [&](std::vector<uint8_t>& grid, int row) {
    const int rows = std::min(strip_rows, height - row);
    return std::span<uint8_t>(grid.data() + static_cast<size_t>(row) * width,
                              static_cast<size_t>(rows) * width);
  };
  std::vector<uint8_t> in_order = cells, out_of_order = cells;
  WetConnectivity connectivity(width);
  for (int row = 0; row < height; row += strip_rows) {
    connectivity.Scan(strip(in_order, row), std::min(strip_rows, height - row));
  }
  for (int row = 0; row < height; row += strip_rows) {
    connectivity.Keep(strip(in_order, row), std::min(strip_rows, height - row));
  }
  const int strips = (height + strip_rows - 1) / strip_rows;
  std::vector<StripEdges> edges(strips);
  StripLabels labels;
  for (int k = strips - 1; k >= 0; --k) {
    const std::span<uint8_t> cells_k = strip(out_of_order, k * strip_rows);
    const int rows = std::min(strip_rows, height - k * strip_rows);
    labels.Label(cells_k, rows, width);
    edges[k].Take(labels, cells_k, rows, width);
  }
  WetConnectivity joined(width);
  for (const StripEdges& e : edges) joined.Join(e);
  joined.Finish();
  EXPECT_EQ(joined.ChannelCells(), connectivity.ChannelCells());
  for (int k = strips - 1; k >= 0; --k) {
    joined.Keep(k, strip(out_of_order, k * strip_rows),
                std::min(strip_rows, height - k * strip_rows), labels);
  }
  EXPECT_EQ(in_order, out_of_order) << "strips of " << strip_rows;
  for (uint8_t& cell : in_order) cell &= kWet;
  return in_order;
}

// '.' dry, 'w' wet, 'c' wet channel, 'x' dry channel; rows of one width.
std::vector<uint8_t> Cells(const std::vector<std::string>& rows) {
  std::vector<uint8_t> cells;
  for (const std::string& row : rows) {
    for (char c : row) {
      cells.push_back(c == 'w' ? kWet : c == 'c' ? kWet | kChannel : c == 'x' ? kChannel : 0);
    }
  }
  return cells;
}

}  // namespace

// Shapes whose link to the channel runs through other strips: a spiral, a
// U that joins only at its bottom, a diagonal step across a strip edge, a
// dry channel cell that seeds nothing.
TEST(WetConnectivity, LinksThroughOtherStrips) {
  // The grids are pictures.
  // clang-format off
  const struct {
    const char* name;
    std::vector<std::string> grid;
  } cases[] = {
      {"spiral", {"wwwwwww.",
                  "w.....w.",
                  "w.www.w.",
                  "w.w.c.w.",
                  "w.w...w.",
                  "w.wwwww.",
                  "w.......",
                  "wwwwwwww"}},
      {"U joined at its bottom", {"w...w..c",
                                  "w...w..w",
                                  "w...w...",
                                  "w...w...",
                                  "wwwww...",
                                  "........",
                                  "..w.....",
                                  "..c....."}},
      {"diagonal step", {"c.......",
                         ".w......",
                         "..w.....",
                         "...w....",
                         "....w...",
                         ".....w..",
                         "......ww",
                         "ww......"}},
      {"dry channel", {"x.w.....",
                       "w.w.....",
                       "ww......",
                       "........",
                       "....ccw.",
                       "........",
                       "........",
                       "........"}},
  };
  // clang-format on
  for (const auto& c : cases) {
    const std::vector<uint8_t> cells = Cells(c.grid);
    const std::vector<uint8_t> expected = Reference(cells, 8);
    for (int strip_rows : {1, 2, 3, 5, 8}) {
      EXPECT_EQ(ByStrips(cells, 8, strip_rows), expected) << c.name << ", strips of " << strip_rows;
    }
  }
}

// Random grids, sparse to dense, against the flood fill of the whole grid.
TEST(WetConnectivity, SameAsTheWholeGridAtOnce) {
  std::mt19937 random(12);
  for (int trial = 0; trial < 60; ++trial) {
    const int width = 1 + static_cast<int>(random() % 40);
    const int height = 1 + static_cast<int>(random() % 40);
    const double wet = 0.3 + 0.05 * (trial % 8);  // around the percolation threshold
    std::bernoulli_distribution is_wet(wet), is_channel(0.01);
    std::vector<uint8_t> cells(static_cast<size_t>(width) * height);
    for (uint8_t& cell : cells) {
      cell = (is_wet(random) ? kWet : 0) | (is_channel(random) ? kChannel : 0);
    }
    const std::vector<uint8_t> expected = Reference(cells, width);
    for (int strip_rows : {1, 2, 7, height}) {
      ASSERT_EQ(ByStrips(cells, width, strip_rows), expected)
          << "trial " << trial << ", " << width << " x " << height << ", strips of " << strip_rows;
    }
  }
}
