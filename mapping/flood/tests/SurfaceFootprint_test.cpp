#include "mapping/flood/SurfaceFootprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mapping/flood/StripRaster.h"

namespace {

// Two triangles of water over the rectangle.
void AddRectangle(ProfileSurface& surface, XY low, XY high) {
  const SurfaceVertex a{low, 5}, b{{high.x, low.y}, 6}, c{high, 7}, d{{low.x, high.y}, 6};
  surface.triangles.push_back({{a, b, c}});
  surface.triangles.push_back({{a, c, d}});
}

ProfileSurface Shifted(ProfileSurface surface, XY by) {
  for (SurfaceTriangle& t : surface.triangles) {
    for (SurfaceVertex& v : t.v) v.at = {v.at.x + by.x, v.at.y + by.y};
  }
  for (auto& ring : surface.bounds) {
    for (XY& p : ring) p = {p.x + by.x, p.y + by.y};
  }
  return surface;
}

// The footprint's cells on a grid of `width` x `height`, drawn as the flood
// pass draws them.
double OnGrid(const ProfileSurface& surface, int width, int height) {
  const Strip strip{0, height, width};
  std::vector<float> cells(strip.Cells(), std::numeric_limits<float>::quiet_NaN());
  for (const SurfaceTriangle& t : surface.triangles) FillTriangle(t, strip, cells.data());
  const std::vector<Segment> edges = RingEdges(surface.bounds);
  std::vector<uint32_t> all(edges.size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  if (!edges.empty()) ClearOutsideRings(edges, all, strip, cells.data());
  double count = 0;
  for (float value : cells) count += !std::isnan(value);
  return count;
}

}  // namespace

// A terrain model's grid that is any window of a larger lattice counts, on
// it and beyond it, the whole footprint that the larger grid counts: two
// windows that split the lattice split the footprint. With and without
// bounds (a ring with a hole, cut across the triangles' edges at odd
// fractions), in strips of a row or of the whole window.
TEST(SurfaceFootprint, AnyWindowCountsTheWholeFootprint) {
  ProfileSurface plain;
  AddRectangle(plain, {4.3, 3.6}, {31.7, 20.2});
  AddRectangle(plain, {31.7, 3.6}, {52.1, 33.9});
  ProfileSurface bounded = plain;
  bounded.bounds = {{{2, 2}, {50.4, 5.5}, {47.2, 30.8}, {12.6, 18.1}},
                    {{20.5, 8.5}, {30.5, 9.5}, {25.5, 14.5}}};
  const int width = 60, height = 40;  // the lattice holds the whole footprint
  const struct {
    const char* what;
    int col0, row0, cols, rows;
  } windows[] = {{"the whole", 0, 0, width, height},   {"the west half", 0, 0, 30, height},
                 {"the east half", 30, 0, 30, height}, {"the north half", 0, 0, width, 17},
                 {"a middle window", 11, 7, 23, 13},   {"a window of no water", 55, 0, 5, 3}};
  for (const ProfileSurface* surface : {&plain, &bounded}) {
    const double whole = OnGrid(*surface, width, height);
    ASSERT_GT(whole, 300);
    for (const auto& w : windows) {
      SCOPED_TRACE(std::string(w.what) + (surface->bounds.empty() ? "" : ", bounded"));
      const ProfileSurface there = Shifted(*surface, {-double(w.col0), -double(w.row0)});
      const std::vector<Segment> edges = RingEdges(there.bounds);
      for (size_t strip_cells : {size_t{1}, size_t{1} << 20}) {
        EXPECT_EQ(OnGrid(there, w.cols, w.rows) +
                      FootprintBeyondGrid(there, edges, w.cols, w.rows, strip_cells),
                  whole);
      }
    }
    EXPECT_EQ(FootprintBeyondGrid(*surface, RingEdges(surface->bounds), width, height), 0);
  }
}

// A surface reaching far beyond a small grid is drawn in blocks of cells
// that stand for several: the count stays within a percent of the area.
TEST(SurfaceFootprint, FarBeyondTheGridInBlocks) {
  ProfileSurface surface;
  AddRectangle(surface, {-5000, -3000}, {5000, 3000});
  const double beyond = FootprintBeyondGrid(surface, {}, 10, 10, size_t{1} << 20, 1e5);
  EXPECT_NEAR(beyond, 10000.0 * 6000 - 100, 0.01 * 10000 * 6000);
}
