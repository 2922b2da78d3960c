#include "mapping/flood/FloodMapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "mapping/core/TerminalProgress.h"
#include "mapping/flood/tests/FloodFakes.h"

namespace {

// Two triangles that hold the water surface at `wse` over the rectangle.
void AddRectangle(ProfileSurface& surface, XY low, XY high, double wse) {
  const SurfaceVertex a{low, wse}, b{{high.x, low.y}, wse}, c{high, wse}, d{{low.x, high.y}, wse};
  surface.triangles.push_back({{a, b, c}});
  surface.triangles.push_back({{a, c, d}});
}

// A 40 x 30 grid of ground 1 (none at cell 10, 10) under water at 3: a
// river over x 5..15 whose channel runs down its middle, and a pond over
// x 25..35 that no channel reaches; both over rows 5..25.
FloodJob RiverAndPond() {
  FloodJob job;
  job.row.profile_id = "P1";
  job.row.alias = "PF_1";
  job.depth_path = "out/depth.tif";
  job.wse_path = "out/wse.tif";
  job.preview_path = "out/preview.png";
  AddRectangle(job.surface, {5, 5}, {15, 25}, 3);
  AddRectangle(job.surface, {25, 5}, {35, 25}, 3);
  job.surface.channel.push_back({{10, 5}, {10, 25}});
  return job;
}

float Ground(int col, int row) { return col == 10 && row == 10 ? NAN : 1.0f; }

struct Result {
  FloodStats stats;
  FakeGrid depth;
  GridWindow window;
  std::vector<int> rows_read;
};

Result Map(const FloodSettings& settings) {
  FakeTerrain terrain(40, 30, Ground);
  FakeGridStore grids;
  FakeFloodplain floodplain;
  std::ostringstream err;
  TerminalProgress progress(err, false);
  std::vector<FloodJob> jobs{RiverAndPond()};
  FloodMapper mapper(
      terrain, grids, settings, [](const std::string& name) { return "scratch/" + name; },
      progress);
  mapper.Map(jobs, {}, floodplain);
  EXPECT_EQ(floodplain.added.size(), 1u);
  EXPECT_EQ(grids.published.count("out/wse.tif"), 1u);
  EXPECT_EQ(grids.images.count("out/preview.png"), 1u);
  return {jobs[0].row.stats, grids.published.at("out/depth.tif"), floodplain.added.at(0).window,
          terrain.rows_read};
}

}  // namespace

// Depth is the water surface over the ground times the z factor; the pond is
// dropped unless kept; a cell without ground is never wet.
TEST(FloodMapper, WetCellsThroughTheFakes) {
  const struct {
    const char* name;
    bool keep_disconnected;
    double z_factor;
    uint64_t wet_cells;
    double depth;
    GridWindow window;
  } cases[] = {
      {"river only", false, 1, 199, 2, {5, 5, 10, 20}},
      {"pond kept", true, 1, 399, 2, {5, 5, 30, 20}},
      {"z factor", false, 2.5, 199, 0.5, {5, 5, 10, 20}},
      {"ground above the water", true, 3.5, 0, 0, {}},
  };
  for (const auto& c : cases) {
    FloodSettings settings;
    settings.keep_disconnected = c.keep_disconnected;
    settings.z_factor = c.z_factor;
    const Result result = Map(settings);
    EXPECT_EQ(result.stats.wet_cells, c.wet_cells) << c.name;
    EXPECT_DOUBLE_EQ(result.stats.area, c.wet_cells) << c.name;
    EXPECT_DOUBLE_EQ(result.stats.volume, c.wet_cells * c.depth) << c.name;
    EXPECT_DOUBLE_EQ(result.stats.max_depth, c.depth) << c.name;
    EXPECT_EQ(result.window.col0, c.window.col0) << c.name;
    EXPECT_EQ(result.window.cols, c.window.cols) << c.name;
    EXPECT_EQ(result.window.rows, c.window.rows) << c.name;
    ASSERT_TRUE(result.depth.closed) << c.name;
    uint64_t wet = 0;
    for (float value : result.depth.cells) {
      if (value == kGridNoData) continue;
      ++wet;
      EXPECT_EQ(value, static_cast<float>(c.depth)) << c.name;
    }
    EXPECT_EQ(wet, c.wet_cells) << c.name;
  }
}

// Strips of one row or of the whole grid give the same maps; either way only
// the rows around the water (and its margin) are read, each once.
TEST(FloodMapper, StripSizeChangesNothing) {
  FloodSettings whole, rows;
  rows.strip_cells = 40;
  const Result a = Map(whole), b = Map(rows);
  EXPECT_EQ(a.depth.cells, b.depth.cells);
  EXPECT_EQ(a.stats.wet_cells, b.stats.wet_cells);
  EXPECT_DOUBLE_EQ(a.stats.volume, b.stats.volume);
  std::vector<int> expected;
  for (int r = 3; r < 27; ++r) expected.push_back(r);
  EXPECT_EQ(b.rows_read, expected);
  EXPECT_EQ(a.rows_read.size(), 30u);  // one strip: the whole grid of 30 rows
}
