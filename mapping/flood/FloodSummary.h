// The numbers of a flood map, per profile, and the table that summary.csv
// holds and vadrel-map prints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FloodStats {
  uint64_t wet_cells = 0;
  // The wet cells' area: in the terrain model's map units squared, or in
  // square metres when its coordinates are degrees.
  double area = 0;
  double volume = 0;  // the sum of depth times cell area
  double max_depth = 0;

  // Volume over area; 0 when nothing is wet.
  double MeanDepth() const { return area > 0 ? volume / area : 0; }
};

struct SummaryRow {
  std::string profile_id, alias, description;
  FloodStats stats;
};

// CSV with a header line: profile_id, alias, description, area, volume,
// max_depth, mean_depth; areas and volumes with two decimals, depths with
// four; mean_depth empty for a profile with nothing wet. Texts holding a
// comma, a quote or a line end are quoted. Lines end with LF.
std::string SummaryCsv(const std::vector<SummaryRow>& rows);
