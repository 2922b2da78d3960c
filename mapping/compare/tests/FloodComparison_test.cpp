#include "mapping/compare/FloodComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <vector>

#include "common/ProgramName.h"
#include "mapping/core/MapError.h"
#include "mapping/core/Warnings.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

ComparisonScores Count(const std::vector<float>& a, const std::vector<float>& b, bool depths,
                       double cell_area = 1) {
  ComparisonTally tally(depths);
  tally.AddRow(a.data(), b.data(), a.size(), cell_area, nullptr);
  return tally.Scores();
}

}  // namespace

// A cell is wet when it holds a number above 0: no data (NaN), the huge
// fill values of float rasters, 0 and negative depths are dry.
TEST(FloodComparison, ClassOfEachCell) {
  const struct {
    float a, b;
    uint8_t expected;
  } cases[] = {
      {1.5f, 0.2f, kBothWet},   {1.5f, 0, kOnlyA},     {0, 3, kOnlyB},
      {0, 0, kNeitherWet},      {kNaN, 1, kOnlyB},     {1, kNaN, kOnlyA},
      {-3.4e38f, 1, kOnlyB},    {3.4e38f, 1, kOnlyB},  {-0.5f, -1, kNeitherWet},
      {1e-6f, 1e-6f, kBothWet}, {INFINITY, 2, kOnlyB},
  };
  for (const auto& c : cases) {
    ComparisonTally tally(false);
    uint8_t cls = 255;
    tally.AddRow(&c.a, &c.b, 1, 1, &cls);
    EXPECT_EQ(cls, c.expected) << c.a << " against " << c.b;
  }
}

// Scores of built cases, the ratios exact; 0/0 is no score at all.
TEST(FloodComparison, Scores) {
  const ComparisonScores same = Count({1, 2, 0, 3}, {1, 2, 0, 3}, false, 4);
  EXPECT_EQ(same.hits, 3u);
  EXPECT_EQ(same.hits_area, 12);
  EXPECT_EQ(same.csi, 1.0);
  EXPECT_EQ(same.pod, 1.0);
  EXPECT_EQ(same.far, 0.0);
  EXPECT_FALSE(same.mean_depth_difference);  // not two depth maps

  const ComparisonScores disjoint = Count({1, 1, 0, 0}, {0, 0, 1, 1}, false);
  EXPECT_EQ(disjoint.csi, 0.0);
  EXPECT_EQ(disjoint.pod, 0.0);
  EXPECT_EQ(disjoint.far, 1.0);

  // 2 hits, 1 miss, 1 false alarm.
  const ComparisonScores mixed = Count({1, 1, 1, 0, 0}, {1, 1, 0, 1, 0}, false, 2.5);
  EXPECT_EQ(mixed.csi, 0.5);
  EXPECT_EQ(mixed.pod, 2.0 / 3);
  EXPECT_EQ(mixed.far, 1.0 / 3);
  EXPECT_EQ(mixed.misses_area, 2.5);
  EXPECT_EQ(mixed.false_alarms_area, 2.5);

  const ComparisonScores dry = Count({0, kNaN}, {0, 0}, true);
  EXPECT_FALSE(dry.csi);
  EXPECT_FALSE(dry.pod);
  EXPECT_FALSE(dry.far);
  EXPECT_FALSE(dry.mean_depth_difference);
  EXPECT_FALSE(dry.rms_depth_difference);

  // Only A wet: POD 0, FAR undefined.
  const ComparisonScores missed = Count({1, 0}, {0, 0}, false);
  EXPECT_EQ(missed.pod, 0.0);
  EXPECT_FALSE(missed.far);
}

// B - A over the cells wet in both, weighted by their areas: a row of
// cells of area 1 one deeper, a row of area 3 one shallower.
TEST(FloodComparison, DepthDifferencesWeightedByArea) {
  ComparisonTally tally(true);
  const float a1[] = {2, 5, 1}, b1[] = {3, 6, 0};  // +1, +1, a miss
  const float a2[] = {4, 4}, b2[] = {3, 3};        // -1, -1
  tally.AddRow(a1, b1, 3, 1, nullptr);
  tally.AddRow(a2, b2, 2, 3, nullptr);
  const ComparisonScores s = tally.Scores();
  EXPECT_EQ(s.hits, 4u);
  EXPECT_EQ(s.hits_area, 8);
  EXPECT_DOUBLE_EQ(*s.mean_depth_difference, (2 - 6) / 8.0);
  EXPECT_DOUBLE_EQ(*s.rms_depth_difference, 1.0);
  // Differences of +1 and -3: mean -1, RMS sqrt(5).
  const ComparisonScores t = Count({1, 4}, {2, 1}, true);
  EXPECT_DOUBLE_EQ(*t.mean_depth_difference, -1);
  EXPECT_DOUBLE_EQ(*t.rms_depth_difference, std::sqrt(5.0));
}

// A batch workflow parses the CSV: its header and fields byte for byte.
TEST(FloodComparison, CsvByteForByte) {
  ComparisonScores s;
  s.hits = 900;
  s.misses = 700;
  s.false_alarms = 700;
  s.hits_area = 90000;
  s.misses_area = 70000;
  s.false_alarms_area = 70000.005;
  s.csi = 900.0 / 2300;
  s.pod = 0.5625;
  s.far = 0.4375;
  s.mean_depth_difference = 0.5;
  s.rms_depth_difference = 0.54321;
  EXPECT_EQ(ComparisonCsv(s, "m2"),
            "hits,misses,false_alarms,csi,pod,far,hits_area,misses_area,false_alarms_area,"
            "area_unit,mean_depth_difference,rms_depth_difference\n"
            "900,700,700,0.391304,0.562500,0.437500,90000.00,70000.00,70000.01,m2,0.5000,0.5432\n");
  EXPECT_EQ(ComparisonCsv(ComparisonScores{}, "units2"),
            std::string(kComparisonCsvHeader) + "\n0,0,0,,,,0.00,0.00,0.00,units2,,\n");
}

TEST(FloodComparison, TableByteForByte) {
  ComparisonScores s;
  s.hits = 2;
  s.misses = 1;
  s.hits_area = 200;
  s.misses_area = 100;
  s.csi = 2.0 / 3;
  s.pod = 2.0 / 3;
  s.far = 0.0;
  EXPECT_EQ(ComparisonTable(s, {"observed.shp", "depth_PF_1.tif", "ft2", ""}),
            "reference (A):  observed.shp\n"
            "compared (B):   depth_PF_1.tif\n"
            "\n"
            "                                         cells          area (ft2)\n"
            "hits (wet in both)                           2              200.00\n"
            "misses (wet in A only)                       1              100.00\n"
            "false alarms (wet in B only)                 0                0.00\n"
            "\n"
            "critical success index (CSI)          0.666667\n"
            "probability of detection (POD)        0.666667\n"
            "false alarm ratio (FAR)               0.000000\n");
  s.far.reset();
  s.mean_depth_difference.reset();
  EXPECT_EQ(ComparisonTable(s, {"a.tif", "b.tif", "m2", "m"}),
            "reference (A):  a.tif\n"
            "compared (B):   b.tif\n"
            "\n"
            "                                         cells           area (m2)\n"
            "hits (wet in both)                           2              200.00\n"
            "misses (wet in A only)                       1              100.00\n"
            "false alarms (wet in B only)                 0                0.00\n"
            "\n"
            "critical success index (CSI)          0.666667\n"
            "probability of detection (POD)        0.666667\n"
            "false alarm ratio (FAR)                    n/a\n"
            "mean depth difference (B - A)              n/a\n"
            "RMS depth difference (B - A)               n/a\n");
}

// The grid of two polygon maps: edges on multiples of the resolution,
// covering the extent; a grid beyond the limit is refused.
TEST(FloodComparison, GridCoveringPolygons) {
  const GridGeometry grid = GridCovering({103, 2001, 151, 2049.5}, 10, 1000);
  EXPECT_EQ(grid.transform, (std::array<double, 6>{100, 10, 0, 2050, 0, -10}));
  EXPECT_EQ(grid.width, 6);
  EXPECT_EQ(grid.height, 5);
  const MapExtent covered = ExtentOf(grid);
  EXPECT_EQ(covered.xmin, 100);
  EXPECT_EQ(covered.ymin, 2000);
  const struct {
    MapExtent extent;
    double resolution;
    uint64_t max_cells;
    const char* message;
  } refused[] = {
      {{0, 0, 1000, 1000},
       1,
       999'999,
       "--resolution 1.000000 makes a grid of 1000 x 1000 cells over the two maps, more than the "
       "limit of 999999: give a coarser resolution (or raise --max-cells)"},
      // One row too wide for a strip, whatever the limit on cells.
      {{0, 0, 4e7, 1},
       1,
       uint64_t{1} << 40,
       "--resolution 1.000000 makes a grid 40000000 columns wide over the two maps, more than the "
       "limit of 33554432: give a coarser resolution"},
      {{0, 0, 1, 1e10},
       1,
       uint64_t{1} << 40,
       "--resolution 1.000000 makes a grid of 1 x 10000000000 cells over the two maps, more than "
       "the limit of 1099511627776: give a coarser resolution (or raise --max-cells)"},
      {{}, 1, 100, "the two polygon maps hold no polygon with an area"},
  };
  for (const auto& c : refused) {
    try {
      GridCovering(c.extent, c.resolution, c.max_cells);
      ADD_FAILURE() << c.message;
    } catch (const MapError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  EXPECT_EQ(GridCovering({0, 0, 1000, 1000}, 1, 1'000'000).width, 1000);
}

// A grid beyond the limit is refused with its sizes and the option; one at
// the limit is taken.
TEST(FloodComparison, CellLimit) {
  EXPECT_NO_THROW(CheckComparisonCells("a.tif", 1000, 1000, 1'000'000));
  try {
    CheckComparisonCells("huge.vrt", 100'000, 100'000, kComparisonMaxCells);
    ADD_FAILURE();
  } catch (const MapError& error) {
    EXPECT_STREQ(error.what(),
                 "huge.vrt: its grid has 100000 x 100000 = 10000000000 cells, more than "
                 "compare's limit of 1000000000 (--max-cells raises it)");
  }
}

// A grid map with no data on the grid of the comparison is a failure; cells
// that are no data by their value alone are one warning with their number.
TEST(FloodComparison, MapData) {
  const struct {
    MapDataCount count;
    const char* failure;  // null: none
    const char* warning;  // after "PROGRAM: warning: "; empty: none
  } cases[] = {
      {{100, 100, 0}, nullptr, ""},
      {{100, 60, 40},
       nullptr,
       "b.tif: 40 cells on the grid of the comparison hold NaN, +-inf or "
       "values at or beyond +-1e38 and it declares no no-data value: they are taken as no data "
       "(dry)"},
      {{100, 0, 100},
       nullptr,
       "b.tif: no cell of it on the grid of the comparison holds data (all 100 are no data, all "
       "NaN, +-inf or values at or beyond +-1e38 without a declared no-data value): it counts as "
       "dry everywhere"},
      {{100, 0, 30},
       nullptr,
       "b.tif: no cell of it on the grid of the comparison holds data (all 100 are no data, 30 "
       "of them NaN, +-inf or values at or beyond +-1e38): it counts as dry everywhere"},
      {{100, 0, 0},
       nullptr,
       "b.tif: no cell of it on the grid of the comparison holds data (all 100 are no data): it "
       "counts as dry everywhere"},
  };
  for (const auto& c : cases) {
    std::ostringstream err;
    Warnings warnings(err);
    std::optional<std::string> failure;
    try {
      CheckMapData("b.tif", c.count, warnings);
    } catch (const MapError& error) {
      failure = error.what();
    }
    EXPECT_EQ(failure.value_or("(none)"), c.failure ? c.failure : "(none)") << c.count.with_data;
    const std::string warning = *c.warning ? ProgramName() + ": warning: " + c.warning + "\n" : "";
    EXPECT_EQ(err.str(), warning) << c.count.with_data;
  }
}

TEST(FloodComparison, Extents) {
  const MapExtent a{0, 0, 10, 10}, b{10, 0, 20, 10}, c{5, 5, 15, 15};
  EXPECT_FALSE(a.Overlaps(b));  // touching edges share no area
  EXPECT_TRUE(a.Overlaps(c));
  const MapExtent u = a.Union(b);
  EXPECT_EQ(u.xmax, 20);
  EXPECT_EQ(MapExtent{}.Union(c).xmin, 5);
}
