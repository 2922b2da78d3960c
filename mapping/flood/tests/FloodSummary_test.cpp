#include "mapping/flood/FloodSummary.h"

#include <gtest/gtest.h>

// Every column says its unit; the file name, alias and ID stay beside the
// numbers; a profile the terrain model only partly covers is not complete.
TEST(FloodSummary, CsvByteForByte) {
  FloodStats wet;
  wet.wet_cells = 4;
  wet.area = 400;
  wet.volume = 1234.5678;
  wet.max_depth = 6.78912;
  const std::vector<SummaryRow> rows = {
      {"P001", "PF_1", "PF 1", "depth_PF_1.tif", wet, 1.0, {}},
      {"P002", "Max_WS___1", "Max WS, 100 \"yr\"", "depth_Max_WS_100_yr_.tif", wet, 0.4567, {}},
      {"P003", "Dry", "Dry", "depth_Dry.tif", {}, std::nullopt, {}},
  };
  const struct {
    FloodUnits units;
    const char* header;
  } cases[] = {
      {{"m", 1},
       "profile_id,alias,description,depth_file,area_m2,volume_m3,max_depth_m,mean_depth_m,"
       "dem_coverage_pct,complete\n"},
      {{"ft", 1},
       "profile_id,alias,description,depth_file,area_ft2,volume_ft3,max_depth_ft,mean_depth_ft,"
       "dem_coverage_pct,complete\n"},
      {{"", 1},
       "profile_id,alias,description,depth_file,area_units2,volume_units3,max_depth_units,"
       "mean_depth_units,dem_coverage_pct,complete\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SummaryCsv(rows, c.units),
              std::string(c.header) +
                  "P001,PF_1,PF 1,depth_PF_1.tif,400.00,1234.57,6.7891,3.0864,100.0,yes\n"
                  "P002,Max_WS___1,\"Max WS, 100 \"\"yr\"\"\",depth_Max_WS_100_yr_.tif,400.00,"
                  "1234.57,6.7891,3.0864,45.7,no\n"
                  "P003,Dry,Dry,depth_Dry.tif,0.00,0.00,0.0000,,,no\n");
  }
}

// With the annual-chance grids the table gains the chance of each profile,
// empty for one without.
TEST(FloodSummary, ChanceColumnOnlyWhenAsked) {
  std::vector<SummaryRow> rows = {{"P001", "PF_1", "PF 1", "depth_PF_1.tif", {}, 1.0, {}},
                                  {"P002", "Q100", "Q100", "depth_Q100.tif", {}, 1.0, 0.2}};
  EXPECT_EQ(SummaryCsv(rows, {"m", 1}, ProductColumns{false, {}, true}),
            "profile_id,alias,description,depth_file,area_m2,volume_m3,max_depth_m,mean_depth_m,"
            "dem_coverage_pct,complete,annual_chance_pct\n"
            "P001,PF_1,PF 1,depth_PF_1.tif,0.00,0.00,0.0000,,100.0,yes,\n"
            "P002,Q100,Q100,depth_Q100.tif,0.00,0.00,0.0000,,100.0,yes,0.2\n");
}

// With the products the velocity and hazard columns follow, in the depth's
// unit per second and its area unit; a profile without a known velocity
// leaves the velocity empty, and one whose hazard classes are not known
// (no velocity for its wet cells) the hazard areas: unknown is not 0.
TEST(FloodSummary, ProductColumnsByteForByte) {
  const SummaryRow moving{"P001", "PF_1", "PF 1", "depth_PF_1.tif", {}, std::nullopt, std::nullopt};
  const SummaryRow still{"P002", "Dry", "Dry", "depth_Dry.tif", {}, std::nullopt, std::nullopt};
  const SummaryRow unknown{"P003", "NoV",        "No velocity", "depth_No_velocity.tif",
                           {},     std::nullopt, std::nullopt};
  const ProductNumbers fast{VelocityStats{12, 2.345678, 1.23456}, {10, 0, 2.5, 0, 0, 1234.567}};
  const ProductNumbers none{VelocityStats{}, std::vector<double>(6, 0.0)};
  const ProductNumbers not_known{VelocityStats{}, {}};
  const ProductColumns products{true, {"H1", "H2", "H3", "H4", "H5", "H6"}};
  EXPECT_EQ(SummaryCsv({moving, still, unknown}, {"ft", 1}, products, {fast, none, not_known}),
            "profile_id,alias,description,depth_file,area_ft2,volume_ft3,max_depth_ft,"
            "mean_depth_ft,dem_coverage_pct,complete,max_velocity_ft_s,mean_velocity_ft_s,"
            "hazard_H1_area_ft2,hazard_H2_area_ft2,hazard_H3_area_ft2,hazard_H4_area_ft2,"
            "hazard_H5_area_ft2,hazard_H6_area_ft2\n"
            "P001,PF_1,PF 1,depth_PF_1.tif,0.00,0.00,0.0000,,,no,2.3457,1.2346,10.00,0.00,2.50,"
            "0.00,0.00,1234.57\n"
            "P002,Dry,Dry,depth_Dry.tif,0.00,0.00,0.0000,,,no,,,0.00,0.00,0.00,0.00,0.00,0.00\n"
            "P003,NoV,No velocity,depth_No_velocity.tif,0.00,0.00,0.0000,,,no,,,,,,,,\n");
  EXPECT_EQ(ProductColumnNames({true, {"low", "extreme"}, true}, {"m", 1}),
            (std::vector<std::string>{"max_velocity_m_s", "mean_velocity_m_s", "hazard_low_area_m2",
                                      "hazard_extreme_area_m2", "annual_chance_pct"}));
  EXPECT_EQ(SummaryCsv({moving}, {"m", 1}, {true, {}}, {fast}),
            "profile_id,alias,description,depth_file,area_m2,volume_m3,max_depth_m,"
            "mean_depth_m,dem_coverage_pct,complete,max_velocity_m_s,mean_velocity_m_s\n"
            "P001,PF_1,PF 1,depth_PF_1.tif,0.00,0.00,0.0000,,,no,2.3457,1.2346\n");
}
