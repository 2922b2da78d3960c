#include "mapping/flood/StripRaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

// Draws with `draw` over a grid of `width` x `height` cells in strips of
// `strip_rows` rows, and returns the whole grid.
template <typename T, typename Draw>
std::vector<T> InStrips(int width, int height, int strip_rows, T empty, Draw draw) {
  std::vector<T> grid;
  for (int row = 0; row < height; row += strip_rows) {
    const Strip strip{row, std::min(strip_rows, height - row), width};
    std::vector<T> cells(strip.Cells(), empty);
    draw(strip, cells.data());
    grid.insert(grid.end(), cells.begin(), cells.end());
  }
  return grid;
}

bool SameCells(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(a[i]) != std::isnan(b[i]) || (!std::isnan(a[i]) && a[i] != b[i])) return false;
  }
  return true;
}

}  // namespace

// A square split into two triangles covers each of its cells once, with
// the plane through the corners; the strips a grid is drawn in change
// nothing.
TEST(StripRaster, TrianglesCoverCellCentresWithTheirPlane) {
  // The square (2,3)-(12,13): wse = x + 2y at its corners.
  auto corner = [](double x, double y) { return SurfaceVertex{{x, y}, x + 2 * y}; };
  const SurfaceTriangle lower{{corner(2, 3), corner(12, 3), corner(12, 13)}};
  const SurfaceTriangle upper{{corner(2, 3), corner(12, 13), corner(2, 13)}};
  auto draw = [&](const Strip& strip, float* wse) {
    FillTriangle(lower, strip, wse);
    FillTriangle(upper, strip, wse);
  };
  const std::vector<float> whole = InStrips(16, 16, 16, kNone, draw);
  int covered = 0;
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      const float value = whole[r * 16 + c];
      const bool inside = c >= 2 && c < 12 && r >= 3 && r < 13;
      EXPECT_EQ(!std::isnan(value), inside) << c << "," << r;
      if (inside) {
        EXPECT_FLOAT_EQ(value, (c + 0.5) + 2 * (r + 0.5));
        ++covered;
      }
    }
  }
  EXPECT_EQ(covered, 100);
  for (int strip_rows : {1, 3, 5}) {
    EXPECT_TRUE(SameCells(InStrips(16, 16, strip_rows, kNone, draw), whole)) << strip_rows;
  }
}

// A piece between two cut lines has one surface, whichever diagonal splits
// it into triangles: the plane of each half would fold the surface along the
// diagonal, so that the water between the lines came out lower or higher
// with the way the lines were drawn. Both halves of an uneven quadrilateral
// and of a trapezoid as in a bend, in strips of any height.
TEST(StripRaster, PieceSurfaceDoesNotDependOnTheDiagonal) {
  const SurfacePiece pieces[] = {
      {{1.2, 1.4}, {3.1, 14.3}, {13.6, 2.2}, {15.4, 12.7}, 10, 12},
      {{2, 6}, {2, 10}, {14, 1}, {14, 15}, 7.5, 7.1},
  };
  for (const SurfacePiece& p : pieces) {
    auto vertex = [](XY at, double wse) { return SurfaceVertex{at, wse}; };
    const SurfaceVertex a0 = vertex(p.a0, p.wse_a), a1 = vertex(p.a1, p.wse_a);
    const SurfaceVertex b0 = vertex(p.b0, p.wse_b), b1 = vertex(p.b1, p.wse_b);
    const SurfaceTriangle one_way[] = {{{a0, a1, b0}, p}, {{a1, b1, b0}, p}};
    const SurfaceTriangle other_way[] = {{{a0, a1, b1}, p}, {{a0, b1, b0}, p}};
    auto draw = [](const SurfaceTriangle(&halves)[2]) {
      return [&halves](const Strip& strip, float* wse) {
        for (const SurfaceTriangle& t : halves) FillTriangle(t, strip, wse);
      };
    };
    const std::vector<float> whole = InStrips(17, 17, 17, kNone, draw(one_way));
    int covered = 0;
    for (float value : whole) covered += !std::isnan(value);
    EXPECT_GT(covered, 100) << p.a0.x;
    for (int strip_rows : {1, 4, 17}) {
      const std::vector<float> split = InStrips(17, 17, strip_rows, kNone, draw(other_way));
      ASSERT_EQ(split.size(), whole.size());
      for (size_t i = 0; i < whole.size(); ++i) {
        ASSERT_EQ(std::isnan(split[i]), std::isnan(whole[i])) << p.a0.x << " cell " << i;
        if (!std::isnan(whole[i])) {
          EXPECT_NEAR(split[i], whole[i], 1e-5) << p.a0.x << " cell " << i;
        }
      }
    }
  }
}

// Bounds rings, even-odd: a ring inside another is a hole; cells count by
// their centres.
TEST(StripRaster, RingsKeepTheCellsInside) {
  const std::vector<std::vector<XY>> rings = {{{1, 1}, {9, 1}, {9, 9}, {1, 9}},
                                              {{3, 3}, {3, 6}, {6, 6}, {6, 3}}};
  const std::vector<Segment> edges = RingEdges(rings);
  for (int strip_rows : {1, 4, 10}) {
    StripIndex index(0, strip_rows, (10 + strip_rows - 1) / strip_rows);
    for (uint32_t i = 0; i < edges.size(); ++i) {
      index.Add(i, std::min(edges[i].a.y, edges[i].b.y), std::max(edges[i].a.y, edges[i].b.y));
    }
    int k = 0;
    const std::vector<float> grid =
        InStrips(10, 10, strip_rows, 1.0f, [&](const Strip& strip, float* wse) {
          ClearOutsideRings(edges, index.Items(k++), strip, wse);
        });
    int inside = 0;
    for (float value : grid) inside += !std::isnan(value);
    EXPECT_EQ(inside, 64 - 9) << strip_rows;
    EXPECT_TRUE(std::isnan(grid[4 * 10 + 4])) << "the hole, " << strip_rows;
    EXPECT_FALSE(std::isnan(grid[1 * 10 + 1])) << strip_rows;
  }
}

// The channel marks every cell a line passes through or touches: through
// a corner, all four cells round it.
TEST(StripRaster, SegmentsMarkTheCellsTheyCross) {
  const struct {
    Segment segment;
    std::vector<std::pair<int, int>> cells;  // column, row
  } cases[] = {
      {{{0.5, 0.5}, {3.5, 0.5}}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {{{0.5, 0.5}, {2.5, 2.5}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}, {2, 2}}},
      {{{0.2, 0.5}, {2.2, 1.5}}, {{0, 0}, {1, 0}, {1, 1}, {2, 1}}},
      {{{3.5, 3.5}, {3.5, 3.5}}, {{3, 3}}},
      {{{-5, 2.5}, {20, 2.5}}, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}},
  };
  for (const auto& c : cases) {
    for (int strip_rows : {1, 2, 5}) {
      const std::vector<uint8_t> grid = InStrips<uint8_t>(
          5, 5, strip_rows, 0,
          [&](const Strip& strip, uint8_t* flags) { MarkSegment(c.segment, strip, flags, 2); });
      std::vector<uint8_t> expected(25, 0);
      for (const auto& [col, row] : c.cells) expected[row * 5 + col] = 2;
      EXPECT_EQ(grid, expected) << c.segment.a.x << "," << c.segment.a.y << " strips of "
                                << strip_rows;
    }
  }
}
