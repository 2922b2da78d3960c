#include "mapping/gdal/GdalFloodplain.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/flood/FloodMapper.h"
#include "mapping/flood/FloodModel.h"
#include "mapping/flood/WaterSurface.h"
#include "mapping/flood/tests/FloodFakes.h"
#include "mapping/gdal/GdalGrid.h"
#include "mapping/tests/TestFolder.h"

namespace {

// A valley running down the grid, 61 x 40 cells of 2 m from (1000, 5080):
// ground 6 + 0.4 |x - 30.5| (x, y in cells), and three cross sections at
// y 2, 20 and 38 across its whole width. The 10 % flood lies 1 lower than
// the 1 % flood, the 0.2 % flood 0.6 higher; the 1 % flood is 12.3 at the
// first section, 10.1 at the second and 8.7 at the third, linear in y
// between them.
constexpr int kWidth = 61, kHeight = 40;
constexpr double kCell = 2, kX0 = 1000, kY0 = 5080;
const double kSections[] = {2, 20, 38}, kOnePercent[] = {12.3, 10.1, 8.7};
const double kOffsets[] = {-1, 0, 0.6}, kChances[] = {10, 1, 0.2};

double Ground(double x) { return 6 + 0.4 * std::fabs(x - 30.5); }

// The exact 1 % water surface at y (in cells).
double OnePercent(double y) {
  const int k = y < kSections[1] ? 0 : 1;
  const double t = (y - kSections[k]) / (kSections[k + 1] - kSections[k]);
  return kOnePercent[k] + t * (kOnePercent[k + 1] - kOnePercent[k]);
}

FloodModel Valley() {
  FloodModel model;
  model.profiles = {{"P1", "Q10", "Q10", 1}, {"P2", "Q100", "Q100", 2}, {"P3", "Q500", "Q500", 3}};
  model.reaches.push_back({"S", "R", "", "", {}, 1});
  for (int s = 0; s < 3; ++s) {
    FloodSection section;
    section.station = 300 - 100 * s;
    const double y = kY0 - kSections[s] * kCell;
    section.cut_line = {{kX0, y}, {kX0 + kWidth * kCell, y}};
    for (double offset : kOffsets) section.wse.push_back(kOnePercent[s] + offset);
    section.velocity.resize(3);
    model.sections.push_back(section);
  }
  return model;
}

struct Dataset {
  explicit Dataset(const std::string& path)
      : dataset(GDALDataset::Open(path.c_str(), GDAL_OF_READONLY, nullptr, nullptr, nullptr)) {}
  ~Dataset() { GDALClose(dataset); }
  GDALDataset* dataset;
};

class ValleyRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    GDALAllRegister();
    dir_ = MakeTestFolder("gdal-floodplain");
    const GridGeometry grid{{kX0, kCell, 0, kY0, 0, -kCell}, kWidth, kHeight};
    FakeTerrain terrain(grid, [](int col, int) { return float(Ground(col + 0.5)); });
    std::ostringstream err;
    Warnings warnings(err);
    TerminalProgress progress(err, false);
    GdalGridStore grids("", warnings);
    FloodUnits units;
    units.length = "m";
    ProductColumns columns;
    columns.chance = true;
    GdalFloodplain floodplain(dir_ + "/floodplain.gpkg", "floodplain.gpkg", "", units, columns,
                              warnings);
    const FloodModel model = Valley();
    std::vector<FloodJob> jobs;
    for (size_t p = 0; p < 3; ++p) {
      FloodJob job;
      job.row.profile_id = model.profiles[p].id;
      job.row.description = model.profiles[p].description;
      job.chance = job.row.chance = kChances[p];
      job.outputs = {PlannedAt(Product::kDepth, dir_ + "/depth_" + job.row.description + ".tif",
                               {"water depth", "m"})};
      job.surface = BuildWaterSurface(
          model, p, [&grid](XY at) { return grid.ToGrid(at); }, false);
      jobs.push_back(std::move(job));
    }
    jobs[1].lines = SurfaceLines{1, "m"};
    FloodSettings settings;
    settings.strip_cells = 7 * kWidth;  // strips of seven rows
    settings.chance.pac = PlannedAt(Product::kAnnualChance, dir_ + "/pac.tif", {"pac", "%"});
    settings.chance.pct30 = PlannedAt(Product::kThirtyYearChance, dir_ + "/pct30.tif");
    settings.chance.zones = {1, 0.2};
    FloodMapper mapper(
        terrain, grids, settings, [](const std::string& name) { return dir_ + "/scratch-" + name; },
        progress);
    mapper.Map(jobs, {}, floodplain);
    floodplain.Close();
    ASSERT_EQ(err.str(), "");
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

  static std::string dir_;
};

std::string ValleyRun::dir_;

// Every water-surface line of the 1 % flood lies where the exact surface
// has its elevation, within a cell, and only over its floodplain (within a
// cell of it); each whole metre between the highest and lowest water is a
// line that spans the floodplain from edge to edge.
TEST_F(ValleyRun, WaterSurfaceLinesLieOnTheExactSurface) {
  Dataset gpkg(dir_ + "/floodplain.gpkg");
  ASSERT_NE(gpkg.dataset, nullptr);
  OGRLayer* layer = gpkg.dataset->GetLayerByName("wse_lines");
  ASSERT_NE(layer, nullptr);
  std::map<double, double> widest;  // level: the largest |x - 30.5| of its vertices
  for (auto& feature : *layer) {
    const double level = feature->GetFieldAsDouble("elevation");
    EXPECT_STREQ(feature->GetFieldAsString("unit"), "m");
    EXPECT_STREQ(feature->GetFieldAsString("profile_id"), "P2");
    EXPECT_STREQ(feature->GetFieldAsString("profile"), "Q100");
    EXPECT_EQ(level, std::round(level));
    const auto* line = feature->GetGeometryRef()->toLineString();
    for (int i = 0; i < line->getNumPoints(); ++i) {
      const double x = (line->getX(i) - kX0) / kCell, y = (kY0 - line->getY(i)) / kCell;
      // The exact contour of the level lies at the y where OnePercent(y) is
      // the level: the surface falls monotonically down the valley.
      double low = kSections[0], high = kSections[2];
      for (int step = 0; step < 60; ++step) {
        const double mid = (low + high) / 2;
        (OnePercent(mid) > level ? low : high) = mid;
      }
      EXPECT_LE(std::fabs(y - low), 1.0) << "level " << level << " at " << x << ", " << y;
      const double half_width = (level - 6) / 0.4;
      EXPECT_LE(std::fabs(x - 30.5), half_width + 1) << "level " << level << " at x " << x;
      widest[level] = std::max(widest[level], std::fabs(x - 30.5));
    }
  }
  ASSERT_EQ(widest.size(), 4u);
  for (const auto& [level, reach] : widest) {
    EXPECT_GE(reach, (level - 6) / 0.4 - 1) << "level " << level;
  }
  EXPECT_EQ(widest.begin()->first, 9);
  EXPECT_EQ(widest.rbegin()->first, 12);
}

// The flood zones' polygons and areas are exactly the cells of pac.tif in
// each band: at or above 1 %, and from 0.2 % up to 1 %.
TEST_F(ValleyRun, FloodZonesAreTheCellsOfTheChanceGrid) {
  Dataset pac(dir_ + "/pac.tif");
  ASSERT_NE(pac.dataset, nullptr);
  std::vector<float> cells(kWidth * kHeight);
  ASSERT_EQ(pac.dataset->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, kWidth, kHeight, cells.data(),
                                                    kWidth, kHeight, GDT_Float32, 0, 0, nullptr),
            CE_None);
  double first = 0, second = 0;
  for (float chance : cells) {
    first += chance >= 1.0f;
    second += chance >= 0.2f && chance < 1.0f;
  }
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  Dataset gpkg(dir_ + "/floodplain.gpkg");
  OGRLayer* layer = gpkg.dataset->GetLayerByName("flood_zones");
  ASSERT_NE(layer, nullptr);
  const struct {
    const char* zone;
    double min;
    std::optional<double> max;
    double cells;
  } expected[] = {{"1 % annual chance", 1, std::nullopt, first},
                  {"0.2 % annual chance", 0.2, 1.0, second}};
  size_t k = 0;
  for (auto& feature : *layer) {
    ASSERT_LT(k, 2u);
    const auto& e = expected[k++];
    EXPECT_STREQ(feature->GetFieldAsString("zone"), e.zone);
    EXPECT_EQ(feature->GetFieldAsDouble("chance_min_pct"), e.min);
    EXPECT_EQ(feature->IsFieldNull(feature->GetFieldIndex("chance_max_pct")), !e.max);
    if (e.max) {
      EXPECT_EQ(feature->GetFieldAsDouble("chance_max_pct"), *e.max);
    }
    EXPECT_DOUBLE_EQ(feature->GetFieldAsDouble("area_m2"), e.cells * kCell * kCell) << e.zone;
    const auto* zone = feature->GetGeometryRef()->toMultiPolygon();
    EXPECT_NEAR(zone->get_Area(), e.cells * kCell * kCell, 1e-6) << e.zone;
  }
  EXPECT_EQ(k, 2u);
  // The zones touch and never overlap: together they are the cells flooded
  // at 0.2 % or more.
  std::unique_ptr<OGRGeometry> all;
  layer->ResetReading();
  for (auto& feature : *layer) {
    all.reset(all ? all->Union(feature->GetGeometryRef()) : feature->GetGeometryRef()->clone());
  }
  ASSERT_TRUE(all);
  EXPECT_NEAR(OGR_G_Area(OGRGeometry::ToHandle(all.get())), (first + second) * kCell * kCell, 1e-6);
}

// The layers' default styles are stored for QGIS beside the floodplain's.
TEST_F(ValleyRun, TheNewLayersHaveTheirStyles) {
  Dataset gpkg(dir_ + "/floodplain.gpkg");
  OGRLayer* styles = gpkg.dataset->GetLayerByName("layer_styles");
  ASSERT_NE(styles, nullptr);
  std::string tables;
  for (auto& row : *styles) tables += std::string(row->GetFieldAsString("f_table_name")) + " ";
  EXPECT_EQ(tables, "floodplain flood_zones wse_lines ");
}

}  // namespace
