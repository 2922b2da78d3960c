#include "mapping/flood/FloodMapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <sstream>

#include "mapping/core/TerminalProgress.h"
#include "mapping/flood/GroundOverview.h"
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
  job.outputs = {PlannedAt(Product::kDepth, "out/depth.tif"),
                 PlannedAt(Product::kWse, "out/wse.tif"),
                 PlannedAt(Product::kDepthPreview, "out/preview.png")};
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

namespace {

// A straight valley on the 40 x 30 grid, flat water at 5 over flat ground
// at `ground` (or ground by column): three cut lines across it at y 5, 15
// and 25 from x 2 to 38 (the middle one with a vertex at x 20), upstream
// first. Velocity 1 along the first line, 2 along the second, and along the
// third rising from 1 at x 2 to 3 at x 38. So between the first two lines
// v = 1 + (y - 5) / 10, and between the last two, with s = (y - 15) / 10
// and u = (x - 2) / 36, v = 2 (1 - s) + s (1 + 2 u).
FloodModel Valley(double v_first = 1, double v_second = 2, double v_left = 1, double v_right = 3) {
  FloodModel model;
  model.profiles.push_back({"P001", "PF_1", "PF 1", 1});
  model.reaches.push_back({"S", "R", "", "", {}, 1});
  const struct {
    double station, y;
    std::vector<VelocityPoint> velocity;
  } sections[] = {{300, 5, {{0, v_first}, {1, v_first}}},
                  {200, 15, {{0.25, v_second}, {0.75, v_second}}},
                  {100, 25, {{0, v_left}, {1, v_right}}}};
  for (const auto& s : sections) {
    FloodSection section;
    section.station = s.station;
    section.cut_line = {{2, s.y}, {38, s.y}};
    if (s.station == 200) section.cut_line = {{2, s.y}, {20, s.y}, {38, s.y}};
    section.wse = {5.0};
    section.velocity = {s.velocity};
    model.sections.push_back(section);
  }
  return model;
}

struct ProductResult {
  FloodJob job;
  FakeGrid depth, velocity, hazard;
};

ProductResult MapValley(const FloodModel& model, std::function<float(int, int)> ground,
                        std::optional<HazardScheme> hazard) {
  FakeTerrain terrain(40, 30, std::move(ground));
  FakeGridStore grids;
  FakeFloodplain floodplain;
  std::ostringstream err;
  TerminalProgress progress(err, false);
  std::vector<FloodJob> jobs(1);
  FloodJob& job = jobs[0];
  job.outputs = {PlannedAt(Product::kDepth, "out/depth.tif"),
                 PlannedAt(Product::kVelocity, "out/velocity.tif", {"flow velocity", "m/s"})};
  if (hazard) {
    GridBand band{"hazard", ""};
    for (const HazardClass& c : HazardClasses(*hazard)) {
      band.categories.push_back({c.value, c.label, c.r, c.g, c.b});
    }
    job.outputs.push_back(PlannedAt(Product::kHazard, "out/hazard.tif", band));
  }
  job.surface = BuildWaterSurface(
      model, 0, [](XY p) { return p; }, true);
  FloodSettings settings;
  settings.keep_disconnected = true;
  settings.velocity = true;
  settings.hazard = hazard;
  FloodMapper mapper(
      terrain, grids, settings, [](const std::string& name) { return "scratch/" + name; },
      progress);
  mapper.Map(jobs, {}, floodplain);
  ProductResult result{
      jobs[0], grids.published.at("out/depth.tif"), grids.published.at("out/velocity.tif"), {}};
  if (hazard) result.hazard = grids.published.at("out/hazard.tif");
  return result;
}

}  // namespace

// The velocity grid is the bilinear velocity of the valley at every wet cell
// centre, no data elsewhere; the summary's numbers are those of the cells.
TEST(FloodMapper, VelocityOfAnAnalyticValley) {
  const ProductResult result = MapValley(
      Valley(), [](int, int) { return 0.0f; }, std::nullopt);
  double max = 0, sum = 0;
  uint64_t cells = 0;
  for (int row = 0; row < 30; ++row) {
    for (int col = 0; col < 40; ++col) {
      const size_t i = static_cast<size_t>(row) * 40 + col;
      const double x = col + 0.5, y = row + 0.5;
      const bool wet = x > 2 && x < 38 && y > 5 && y < 25;
      ASSERT_EQ(result.depth.cells[i] != kGridNoData, wet) << col << ", " << row;
      if (!wet) {
        EXPECT_EQ(result.velocity.cells[i], kGridNoData) << col << ", " << row;
        continue;
      }
      double expected = 1 + (y - 5) / 10;
      if (y > 15) {
        const double s = (y - 15) / 10, u = (x - 2) / 36;
        expected = 2 * (1 - s) + s * (1 + 2 * u);
      }
      EXPECT_NEAR(result.velocity.cells[i], expected, 1e-5) << col << ", " << row;
      max = std::max(max, static_cast<double>(result.velocity.cells[i]));
      sum += result.velocity.cells[i];
      ++cells;
    }
  }
  ASSERT_TRUE(result.job.products.velocity);
  EXPECT_EQ(result.job.products.velocity->cells, cells);
  EXPECT_DOUBLE_EQ(result.job.products.velocity->max, max);
  EXPECT_NEAR(result.job.products.velocity->mean, sum / cells, 1e-9);
  EXPECT_EQ(result.velocity.band.unit, "m/s");
}

// Velocity 1 m/s everywhere over ground that steps down across the valley,
// so the depth is 0.2 m (H1), 0.4 m (H2), 1 m (H4: D*V above H3's 0.6) and
// 3 m (H5) in bands of columns: each class covers its band's wet cells.
TEST(FloodMapper, HazardClassAreasOfAnAnalyticValley) {
  auto depth_of = [](int col) {
    return col < 10 ? 0.2f : col < 20 ? 0.4f : col < 30 ? 1.0f : 3.0f;
  };
  const ProductResult result = MapValley(
      Valley(1, 1, 1, 1), [&](int col, int) { return 5.0f - depth_of(col); }, HazardScheme::kAidr);
  // Wet: columns 2..37, rows 5..24.
  const std::vector<double> expected = {8 * 20, 10 * 20, 0, 10 * 20, 8 * 20, 0};
  EXPECT_EQ(result.job.products.hazard_area, expected);
  for (int row = 0; row < 30; ++row) {
    for (int col = 0; col < 40; ++col) {
      const size_t i = static_cast<size_t>(row) * 40 + col;
      const bool wet = result.depth.cells[i] != kGridNoData;
      const float klass = col < 10 ? 1 : col < 20 ? 2 : col < 30 ? 4 : 5;
      EXPECT_EQ(result.hazard.cells[i], wet ? klass : 0.0f) << col << ", " << row;
    }
  }
  EXPECT_TRUE(result.hazard.band.Classes());
}

// Without a velocity at any section the wet cells get no class: the hazard
// areas are not known (left out, never 0), nor is the velocity.
TEST(FloodMapper, HazardWithoutVelocitiesIsNotKnown) {
  FloodModel model = Valley();
  for (FloodSection& section : model.sections) section.velocity = {{}};
  const ProductResult result = MapValley(
      model, [](int, int) { return 4.0f; }, HazardScheme::kAidr);
  EXPECT_GT(result.job.row.stats.wet_cells, 0u);
  EXPECT_FALSE(result.job.products.VelocityKnown());
  EXPECT_FALSE(result.job.products.HazardKnown());
  for (float klass : result.hazard.cells) EXPECT_EQ(klass, 0.0f);
}

// Profiles mapped in one run, the odd ones drawn on a second thread in
// buffers of their own, give each the grids and numbers it gets alone.
TEST(FloodMapper, ProfilesTogetherAsEachAlone) {
  auto job_of = [](int i) {
    FloodModel model = Valley(1 + i, 2 + i, 1, 3 + i);
    for (FloodSection& section : model.sections) section.wse = {4.0 + i};
    FloodJob job;
    const std::string n = std::to_string(i);
    job.outputs = {PlannedAt(Product::kDepth, "out/depth" + n + ".tif"),
                   PlannedAt(Product::kWse, "out/wse" + n + ".tif"),
                   PlannedAt(Product::kVelocity, "out/velocity" + n + ".tif")};
    job.surface = BuildWaterSurface(
        model, 0, [](XY p) { return p; }, true);
    return job;
  };
  auto map = [](std::vector<FloodJob>& jobs) {
    FakeTerrain terrain(40, 30, [](int col, int) { return 0.1f * col; });
    FakeGridStore grids;
    FakeFloodplain floodplain;
    std::ostringstream err;
    TerminalProgress progress(err, false);
    FloodSettings settings;
    settings.velocity = true;
    settings.strip_cells = 200;  // five rows: several strips
    FloodMapper mapper(
        terrain, grids, settings, [](const std::string& name) { return "scratch/" + name; },
        progress);
    mapper.Map(jobs, {}, floodplain);
    return grids.published;
  };
  std::vector<FloodJob> together{job_of(0), job_of(1), job_of(2)};
  const std::map<std::string, FakeGrid> published = map(together);
  for (int i = 0; i < 3; ++i) {
    std::vector<FloodJob> alone{job_of(i)};
    const std::map<std::string, FakeGrid> own = map(alone);
    for (const std::string& path :
         {alone[0].Output(Product::kDepth)->path, alone[0].Output(Product::kWse)->path,
          alone[0].Output(Product::kVelocity)->path}) {
      ASSERT_EQ(published.count(path), 1u) << path;
      EXPECT_EQ(published.at(path).cells, own.at(path).cells) << path;
    }
    EXPECT_EQ(together[i].row.stats.wet_cells, alone[0].row.stats.wet_cells) << i;
    EXPECT_GT(alone[0].row.stats.wet_cells, 0u) << i;
    EXPECT_DOUBLE_EQ(together[i].row.stats.volume, alone[0].row.stats.volume) << i;
    ASSERT_TRUE(together[i].products.velocity && alone[0].products.velocity) << i;
    EXPECT_DOUBLE_EQ(together[i].products.velocity->mean, alone[0].products.velocity->mean) << i;
  }
  // The profiles differ, so a mix-up of their buffers would show.
  EXPECT_NE(published.at("out/depth0.tif").cells, published.at("out/depth1.tif").cells);
  EXPECT_NE(published.at("out/velocity1.tif").cells, published.at("out/velocity2.tif").cells);
}

// The coverage of a profile with bounds on terrain models that split the
// 40 x 30 grid between them (the west and east halves as grids of their own,
// or the whole grid with no ground over one half) adds up to the coverage
// of the whole: each is measured against the whole footprint, also where it
// lies beyond the grid's edges.
TEST(FloodMapper, CoverageOfComplementaryTerrainsAddsUp) {
  auto coverage = [](int width, int col0, std::function<float(int, int)> ground) {
    FloodJob job;
    job.outputs = {PlannedAt(Product::kDepth, "out/depth.tif")};
    ProfileSurface& surface = job.surface;
    AddRectangle(surface, {2, 3}, {38, 27}, 3);
    // A band across the rectangle, with a hole: the footprint is far
    // smaller than the box around it.
    surface.bounds = {{{1, 2}, {8, 2}, {39, 24}, {39, 28}, {31, 28}, {1, 7}},
                      {{14, 10}, {20, 12}, {16, 14}}};
    surface.channel.push_back({{5, 4}, {35, 26}});
    for (SurfaceTriangle& t : surface.triangles) {
      for (SurfaceVertex& v : t.v) v.at.x -= col0;
    }
    for (auto& ring : surface.bounds) {
      for (XY& p : ring) p.x -= col0;
    }
    FakeTerrain terrain(width, 30, std::move(ground));
    FakeGridStore grids;
    FakeFloodplain floodplain;
    std::ostringstream err;
    TerminalProgress progress(err, false);
    std::vector<FloodJob> jobs{job};
    FloodSettings settings;
    settings.keep_disconnected = true;
    settings.strip_cells = 200;
    FloodMapper mapper(
        terrain, grids, settings, [](const std::string& name) { return "scratch/" + name; },
        progress);
    mapper.Map(jobs, {}, floodplain);
    EXPECT_TRUE(jobs[0].row.coverage);
    return jobs[0].row.coverage.value_or(-1);
  };
  auto flat = [](int, int) { return 1.0f; };
  EXPECT_DOUBLE_EQ(coverage(40, 0, flat), 1);
  const double west = coverage(20, 0, flat), east = coverage(20, 20, flat);
  EXPECT_GT(west, 0.2);
  EXPECT_GT(east, 0.2);
  EXPECT_DOUBLE_EQ(west + east, 1);
  EXPECT_DOUBLE_EQ(coverage(40, 0, [](int col, int) { return col < 20 ? 1.0f : NAN; }), west);
}

namespace {

// A wide valley (1100 x 60 cells: two overview levels) for three profiles of
// 10, 2 and 1 % annual chance with velocities, over ground with blocks of
// high ground and a ring of it that holds a pond no channel reaches.
std::vector<FloodJob> WideValleyJobs() {
  FloodModel model;
  model.reaches.push_back({"S", "R", "", "", {}, 1});
  const double ys[] = {3, 30, 57};
  for (int p = 0; p < 3; ++p) {
    const std::string n = std::to_string(p + 1);
    model.profiles.push_back({"P00" + n, "PF_" + n, "PF " + n, 1});
  }
  for (int s = 0; s < 3; ++s) {
    FloodSection section;
    section.station = 300 - 100 * s;
    section.cut_line = {{2, ys[s]}, {550, ys[s] + 0.5}, {1098, ys[s]}};
    for (int p = 0; p < 3; ++p) {
      section.wse.push_back(4.0 + p - 0.3 * s);
      section.velocity.push_back({{0, 0.5 + p}, {0.5, 2.0 + 0.5 * s}, {1, 0.4 * p}});
    }
    model.sections.push_back(section);
  }
  std::vector<FloodJob> jobs;
  const double chances[] = {10, 2, 1};
  for (int p = 0; p < 3; ++p) {
    FloodJob job;
    const std::string n = std::to_string(p);
    job.row.alias = "PF_" + n;
    GridBand hazard{"hazard", ""};
    for (const HazardClass& c : HazardClasses(HazardScheme::kAidr)) {
      hazard.categories.push_back({c.value, c.label, c.r, c.g, c.b});
    }
    job.outputs = {PlannedAt(Product::kDepth, "out/depth" + n + ".tif"),
                   PlannedAt(Product::kWse, "out/wse" + n + ".tif"),
                   PlannedAt(Product::kDepthPreview, "out/preview" + n + ".png"),
                   PlannedAt(Product::kVelocity, "out/velocity" + n + ".tif"),
                   PlannedAt(Product::kVelocityPreview, "out/velocity" + n + ".png"),
                   PlannedAt(Product::kHazard, "out/hazard" + n + ".tif", hazard),
                   PlannedAt(Product::kHazardPreview, "out/hazard" + n + ".png")};
    job.surface = BuildWaterSurface(
        model, p, [](XY q) { return q; }, true);
    job.chance = chances[p];
    jobs.push_back(std::move(job));
  }
  return jobs;
}

float WideGround(int col, int row) {
  const double ring = std::hypot(col - 500.0, row - 17.0);
  if (ring >= 5 && ring < 7.5) return 9;
  if (((col / 37) + (row / 9)) % 5 == 0) return 8;
  return static_cast<float>(0.002 * col + 0.01 * row);
}

struct WideRun {
  std::vector<FloodJob> jobs;
  std::map<std::string, FakeGrid> published;
  std::map<std::string, std::vector<uint8_t>> pixels;
  std::vector<FakeFloodplain::Entry> floodplains;
  std::vector<float> ground, zone_grid, traced;  // the shaded terrain's, the zones', the lines'
  std::vector<FloodZone> zones;
  int while_tracing = 0;
};

WideRun MapWide(int threads, size_t strip_cells, bool keep_disconnected) {
  FakeTerrain terrain(1100, 60, WideGround);
  FakeGridStore grids;
  FakeFloodplain floodplain;
  std::ostringstream err;
  TerminalProgress progress(err, false);
  FloodSettings settings;
  settings.threads = threads;
  settings.strip_cells = strip_cells;
  settings.keep_disconnected = keep_disconnected;
  settings.velocity = true;
  settings.hazard = HazardScheme::kAidr;
  settings.chance.pac = PlannedAt(Product::kAnnualChance, "out/pac.tif");
  settings.chance.pct30 = PlannedAt(Product::kThirtyYearChance, "out/pct30.tif");
  settings.chance.zones = {10, 2, 1};
  WideRun run{WideValleyJobs(), {}, {}, {}, {}, {}, {}, {}, 0};
  run.jobs[1].lines = SurfaceLines{0.5, "m"};
  // The terrain as the run reads it, its overview kept for the shading.
  GroundOverview overview(terrain, grids, {0, 0, 1100, 60}, "scratch/ground.work.tif", "ground");
  FloodMapper mapper(
      overview, grids, settings, [](const std::string& name) { return "scratch/" + name; },
      progress);
  mapper.Map(run.jobs, {}, floodplain);
  overview.Finish();
  run.published = grids.published;
  run.pixels = grids.pixels;
  run.floodplains = floodplain.added;
  run.ground = grids.grids.at("scratch/ground.work.tif").cells;
  run.zones = floodplain.zones;
  run.zone_grid = grids.grids.at(floodplain.zone_grid).cells;
  if (floodplain.traced.size() == 1) run.traced = floodplain.traced.front().cells;
  run.while_tracing = floodplain.while_tracing;
  return run;
}

}  // namespace

// Every grid and its overviews, every preview, the floodplains in their
// order, the flood zones, the water-surface lines' rows, the shaded
// terrain's overview and every number are the same on 1, 2, 3 and 7
// threads, in strips of one size or another: the strips are drawn by any
// thread and all that depends on their order is done in their order; no
// floodplain is added while the lines are traced into the same sink.
TEST(FloodMapper, ThreadCountChangesNothing) {
  for (size_t strip_cells : {size_t{0}, size_t{3300}}) {
    for (bool keep : {false, true}) {
      const WideRun one = MapWide(1, strip_cells, keep);
      // The run shows what it is made to show: the pond is dropped, and
      // overviews are made.
      if (strip_cells == 0) {
        const WideRun kept = MapWide(1, 0, !keep);
        EXPECT_NE(one.jobs[0].row.stats.wet_cells, kept.jobs[0].row.stats.wet_cells);
        EXPECT_EQ(one.published.at("out/depth0.tif").overviews.size(), 2u);
        EXPECT_EQ(one.published.size(), 14u);  // four grids of three profiles, pac, pct30
        EXPECT_EQ(one.pixels.size(), 9u);
        ASSERT_EQ(one.zones.size(), 3u);
        EXPECT_GT(one.zones[0].cells, 0u);
        EXPECT_NE(std::count(one.traced.begin(), one.traced.end(), kGridNoData),
                  static_cast<std::ptrdiff_t>(one.traced.size()));
        EXPECT_EQ(std::count(one.ground.begin(), one.ground.end(), kGridNoData), 0);
      }
      EXPECT_EQ(one.while_tracing, 0);
      for (int threads : {2, 3, 7}) {
        const std::string name = std::to_string(threads) + " threads, strips of " +
                                 std::to_string(strip_cells) + " cells" +
                                 (keep ? ", disconnected kept" : "");
        const WideRun many = MapWide(threads, strip_cells, keep);
        ASSERT_EQ(many.published.size(), one.published.size()) << name;
        for (const auto& [path, grid] : one.published) {
          EXPECT_EQ(many.published.at(path).cells, grid.cells) << name << ": " << path;
          EXPECT_EQ(many.published.at(path).overviews, grid.overviews) << name << ": " << path;
        }
        EXPECT_EQ(many.pixels, one.pixels) << name;
        EXPECT_EQ(many.ground, one.ground) << name;
        EXPECT_EQ(many.zone_grid, one.zone_grid) << name;
        EXPECT_EQ(many.traced, one.traced) << name;
        EXPECT_EQ(many.while_tracing, 0) << name;
        ASSERT_EQ(many.zones.size(), one.zones.size()) << name;
        for (size_t z = 0; z < one.zones.size(); ++z) {
          EXPECT_EQ(many.zones[z].cells, one.zones[z].cells) << name;
          EXPECT_EQ(many.zones[z].area, one.zones[z].area) << name;
        }
        ASSERT_EQ(many.floodplains.size(), one.floodplains.size()) << name;
        for (size_t j = 0; j < one.jobs.size(); ++j) {
          const FloodStats& a = one.jobs[j].row.stats;
          const FloodStats& b = many.jobs[j].row.stats;
          EXPECT_EQ(b.wet_cells, a.wet_cells) << name;
          EXPECT_EQ(b.area, a.area) << name;
          EXPECT_EQ(b.volume, a.volume) << name;
          EXPECT_EQ(b.max_depth, a.max_depth) << name;
          EXPECT_EQ(many.jobs[j].row.coverage, one.jobs[j].row.coverage) << name;
          ASSERT_TRUE(many.jobs[j].products.velocity && one.jobs[j].products.velocity) << name;
          EXPECT_EQ(many.jobs[j].products.velocity->mean, one.jobs[j].products.velocity->mean)
              << name;
          EXPECT_EQ(many.jobs[j].products.hazard_area, one.jobs[j].products.hazard_area) << name;
          const FakeFloodplain::Entry& fa = one.floodplains[j];
          const FakeFloodplain::Entry& fb = many.floodplains[j];
          EXPECT_EQ(fb.row.alias, fa.row.alias) << name;
          EXPECT_EQ(fb.grid, fa.grid) << name;
          EXPECT_EQ(
              std::vector<int>({fb.window.col0, fb.window.row0, fb.window.cols, fb.window.rows}),
              std::vector<int>({fa.window.col0, fa.window.row0, fa.window.cols, fa.window.rows}))
              << name;
        }
      }
    }
  }
}

// The tracer of a profile's water-surface lines gets its finished surface
// (the pond cut off from the channel dropped, no data where dry) over the
// rows the pass reads, each once and in order, in strips of one row or the
// whole grid alike; a profile without lines has no tracer, and one with
// lines needs no water-surface grid of its own.
TEST(FloodMapper, TheLinesTracerGetsTheFinishedSurfaceInOrder) {
  for (const size_t strip_cells : {size_t{40}, size_t{1} << 20}) {
    FakeTerrain terrain(40, 30, Ground);
    FakeGridStore grids;
    FakeFloodplain floodplain;
    std::ostringstream err;
    TerminalProgress progress(err, false);
    std::vector<FloodJob> jobs{RiverAndPond(), RiverAndPond()};
    jobs[0].outputs = {PlannedAt(Product::kDepth, "out/depth.tif")};
    jobs[0].lines = SurfaceLines{0.5, "ft"};
    jobs[1].outputs = {PlannedAt(Product::kDepth, "out/depth_2.tif")};
    FloodSettings settings;
    settings.strip_cells = strip_cells;
    FloodMapper mapper(
        terrain, grids, settings, [](const std::string& name) { return "scratch/" + name; },
        progress);
    mapper.Map(jobs, {}, floodplain);
    ASSERT_EQ(floodplain.traced.size(), 1u);
    const FakeFloodplain::Traced& traced = floodplain.traced.front();
    EXPECT_TRUE(traced.finished);
    EXPECT_EQ(traced.lines.interval, 0.5);
    EXPECT_EQ(traced.lines.unit, "ft");
    EXPECT_EQ(traced.row.alias, "PF_1");
    const GridWindow& w = traced.window;
    std::vector<int> rows;
    for (int r = w.row0; r < w.row0 + w.rows; ++r) rows.push_back(r);
    EXPECT_EQ(traced.rows, rows) << strip_cells;
    const FakeGrid& depth = grids.published.at("out/depth.tif");
    ASSERT_EQ(traced.cells.size(), static_cast<size_t>(w.cols) * w.rows);
    for (int r = 0; r < w.rows; ++r) {
      for (int c = 0; c < w.cols; ++c) {
        const size_t cell = static_cast<size_t>(w.row0 + r) * 40 + w.col0 + c;
        const float expected = depth.cells[cell] == kGridNoData ? kGridNoData : 3.0f;
        EXPECT_EQ(traced.cells[r * w.cols + c], expected) << c << ", " << r;
      }
    }
  }
}
