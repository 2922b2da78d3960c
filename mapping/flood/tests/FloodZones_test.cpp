#include "mapping/flood/FloodZones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "mapping/core/MapError.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/flood/FloodMapper.h"
#include "mapping/flood/tests/FloodFakes.h"

namespace {

std::string Text(const std::vector<double>& values) {
  std::ostringstream text;
  for (double value : values) text << value << " ";
  return text.str();
}

// The zones asked for, or the default of the chances mapped; a chance given
// twice or beyond the mapped ones is refused with the reason.
TEST(FloodZones, ZonesChosen) {
  const struct {
    std::vector<double> asked, mapped;
    const char* zones;  // or the error
  } cases[] = {
      {{}, {10, 1, 0.2}, "1 0.2 "},
      {{}, {0.2, 1}, "1 0.2 "},
      {{}, {2, 1, 0.1}, "1 0.1 "},
      {{}, {1, 0.2, 0.1}, "1 0.2 "},
      {{}, {10, 2}, "10 2 "},
      {{}, {1, 0.5}, "1 0.5 "},
      {{0.2, 1, 0.5}, {1, 0.2}, "1 0.5 0.2 "},
      {{1}, {10, 1, 0.2}, "1 "},
      {{10}, {10, 1}, "10 "},
      {{1, 1.0}, {10, 1}, "--zones: 1 % is given twice"},
      {{20},
       {10, 1},
       "--zones: 20 % is more frequent than the most frequent flood mapped (10 %): the "
       "annual-chance grid does not tell where it reaches"},
      {{0.1},
       {1, 0.2},
       "--zones: 0.1 % is rarer than the rarest flood mapped (0.2 %): the annual-chance grid does "
       "not tell where it reaches"},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      got = Text(ChooseZones(c.asked, c.mapped));
    } catch (const MapError& error) {
      got = error.what();
    }
    EXPECT_EQ(got, c.zones) << Text(c.asked) << "| " << Text(c.mapped);
  }
  EXPECT_EQ(ZoneName(0.2), "0.2 % annual chance");
  EXPECT_EQ(ZoneName(1), "1 % annual chance");
}

// Zone 1 from its chance up, each next zone from its chance up to the one
// before, compared as the grid's floats: a cell that holds a zone's chance
// lies in it, one a float below does not; no data in none.
TEST(FloodZones, CellsFallInTheBandOfTheirChance) {
  const float below_02 = std::nextafter(0.2f, 0.0f), below_1 = std::nextafter(1.0f, 0.0f);
  const float pac[] = {kGridNoData, 0.1f, below_02, 0.2f, 0.5f, below_1, 1.0f, 5, 100};
  const float zones_of[] = {0, 0, 0, 2, 2, 2, 1, 1, 1};
  const int width = 9;
  // Two rows of cells of 2 x 3 map units: 6 each.
  const GridGeometry grid{{0, 2, 0, 0, 0, -3}, width, 2};
  const CellAreas areas(grid);
  std::vector<float> strip(pac, pac + width);
  strip.insert(strip.end(), pac, pac + width);
  strip[width] = 1;  // the second row's first cell is in zone 1
  std::vector<float> zones(strip.size(), -1);
  ZoneCells cells({1, 0.2});
  cells.Add({0, 2, width}, strip.data(), zones.data(), areas);
  for (int c = 0; c < width; ++c) EXPECT_EQ(zones[c], zones_of[c]) << "cell " << c;
  EXPECT_EQ(zones[width], 1);
  const std::vector<FloodZone> found = cells.Zones(10);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "1 % annual chance");
  EXPECT_EQ(found[0].below, std::nullopt);
  EXPECT_EQ(found[0].cells, 3u + 4u);
  EXPECT_DOUBLE_EQ(found[0].area, 7 * 6 * 10);
  EXPECT_EQ(found[1].chance, 0.2);
  EXPECT_EQ(found[1].below, 1.0);
  EXPECT_EQ(found[1].cells, 3u + 3u);
  EXPECT_DOUBLE_EQ(found[1].area, 6 * 6 * 10);
  const GridWindow bounds = cells.Bounds();
  EXPECT_EQ(bounds.col0, 0);
  EXPECT_EQ(bounds.cols, width);
  EXPECT_EQ(bounds.rows, 2);
}

// Two rectangles of surface over the V valley of ground 0.5 |col - 20|:
// `wse` over every column.
void AddSurface(FloodJob& job, int width, int height, double wse) {
  const SurfaceVertex a{{0, 0}, wse}, b{{double(width), 0}, wse},
      c{{double(width), double(height)}, wse}, d{{0, double(height)}, wse};
  job.surface.triangles.push_back({{a, b, c}});
  job.surface.triangles.push_back({{a, c, d}});
  job.surface.channel.push_back({{20.5, 0}, {20.5, double(height)}});
}

// The zones of the flood pass over a V valley under the 10 % flood at 2, the
// 1 % at 5 and the 0.2 % at 7: their cells are exactly those of the
// published annual-chance grid in each band, and by the closed form the 1 %
// zone is the ground up to 5 (21 columns; where the 1 % surface meets the
// ground the chance is 1 %), the 0.2 % zone the ground above 5 and below 7
// (6 columns). The grid of zone numbers the sink gets holds them.
TEST(FloodZones, ZonesOfAnAnalyticValleyAreThoseOfTheChanceGrid) {
  const int width = 41, height = 10;
  FakeTerrain terrain(width, height, [](int col, int) { return 0.5f * std::abs(col - 20); });
  FakeGridStore grids;
  FakeFloodplain floodplain;
  std::ostringstream err;
  TerminalProgress progress(err, false);
  std::vector<FloodJob> jobs;
  for (const auto& [wse, chance] : {std::pair{2.0, 10.0}, {5.0, 1.0}, {7.0, 0.2}}) {
    FloodJob job;
    job.outputs = {PlannedAt(Product::kDepth, "out/depth_" + std::to_string(jobs.size()) + ".tif")};
    job.chance = chance;
    AddSurface(job, width, height, wse);
    jobs.push_back(job);
  }
  FloodSettings settings;
  settings.strip_cells = 3 * width;
  settings.area_scale = 2;
  settings.chance.pac = PlannedAt(Product::kAnnualChance, "out/pac.tif");
  settings.chance.pct30 = PlannedAt(Product::kThirtyYearChance, "out/pct30.tif");
  settings.chance.zones = {1, 0.2};
  FloodMapper mapper(
      terrain, grids, settings, [](const std::string& name) { return "scratch/" + name; },
      progress);
  mapper.Map(jobs, {}, floodplain);

  const std::vector<float>& pac = grids.published.at("out/pac.tif").cells;
  const std::vector<float>& zones = grids.grids.at(floodplain.zone_grid).cells;
  uint64_t first = 0, second = 0;
  for (size_t i = 0; i < pac.size(); ++i) {
    const bool in_first = pac[i] >= 1.0f, in_second = pac[i] >= 0.2f && pac[i] < 1.0f;
    first += in_first;
    second += in_second;
    EXPECT_EQ(zones[i], in_first ? 1 : in_second ? 2 : 0) << "cell " << i;
  }
  ASSERT_EQ(floodplain.zones.size(), 2u);
  EXPECT_EQ(floodplain.zones[0].cells, first);
  EXPECT_EQ(floodplain.zones[1].cells, second);
  EXPECT_EQ(first, 21u * height);
  EXPECT_EQ(second, 6u * height);
  EXPECT_DOUBLE_EQ(floodplain.zones[0].area, 2.0 * first);
  EXPECT_DOUBLE_EQ(floodplain.zones[1].area, 2.0 * second);
  EXPECT_EQ(floodplain.zone_window.col0, 7);
  EXPECT_EQ(floodplain.zone_window.cols, 27);
  EXPECT_EQ(floodplain.zone_window.rows, height);
  EXPECT_EQ(grids.grids.at(floodplain.zone_grid).band.categories.size(), 2u);
}

}  // namespace
