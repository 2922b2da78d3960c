// The numbers of a flood map, per profile, and the table that summary.csv
// holds and vadrel-map prints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mapping/flood/FloodUnits.h"

struct FloodStats {
  uint64_t wet_cells = 0;
  // The wet cells' area, and the sum of depth times cell area, in the units
  // of FloodUnits (the depth's unit squared and cubed).
  double area = 0;
  double volume = 0;
  double max_depth = 0;

  // Volume over area; 0 when nothing is wet.
  double MeanDepth() const { return area > 0 ? volume / area : 0; }
};

// A profile is complete when the terrain model covers at least this share
// of its water surface.
constexpr double kCompleteCoverage = 0.99;

struct SummaryRow {
  std::string profile_id, alias, description;
  std::string depth_file;  // its depth grid's file name in the output folder
  FloodStats stats;
  // The share of the profile's water surface that lies on terrain (cells
  // with ground); empty when it has no water surface.
  std::optional<double> coverage;
  // Its percent annual chance in the annual-chance grids; empty: none.
  std::optional<double> chance;

  bool Complete() const { return coverage && *coverage >= kCompleteCoverage; }
};

// The names of the columns after profile_id, alias, description and
// depth_file, as summary.csv and the floodplain layer have them: area_m2,
// volume_m3, max_depth_m, mean_depth_m (or _ft2, _ft3, _ft), then
// dem_coverage_pct and complete.
struct SummaryColumns {
  std::string area, volume, max_depth, mean_depth;
  static constexpr const char* kCoverage = "dem_coverage_pct";
  static constexpr const char* kComplete = "complete";
  static constexpr const char* kChance = "annual_chance_pct";
};
SummaryColumns ColumnsIn(const FloodUnits& units);

// CSV with a header line: profile_id, alias, description, depth_file, the
// numbers (ColumnsIn): areas and volumes with two decimals, depths with
// four, mean depth empty for a profile with nothing wet, the coverage in
// percent with one decimal (empty without a water surface), complete "yes"
// or "no"; with `chance_column` (when the annual-chance grids are made) then
// annual_chance_pct, the profile's chance (empty without one). Texts holding
// a comma, a quote or a line end are quoted. Lines end with LF.
std::string SummaryCsv(const std::vector<SummaryRow>& rows, const FloodUnits& units,
                       bool chance_column = false);
