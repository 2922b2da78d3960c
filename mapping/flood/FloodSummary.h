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

// The velocities of a profile's wet cells that have one, in the depth's
// unit per second; the mean weighted by the cells' areas.
struct VelocityStats {
  uint64_t cells = 0;
  double max = 0;
  double mean = 0;
};

// A profile is complete when the terrain model covers at least this share
// of its footprint.
constexpr double kCompleteCoverage = 0.99;

struct SummaryRow {
  std::string profile_id, alias, description;
  std::string depth_file;  // its depth grid's file name in the output folder
  FloodStats stats;
  // The share of the profile's footprint (the cells where its water surface
  // is drawn, between its cut lines and inside its bounds, wet or not, also
  // beyond the terrain model's edges: SurfaceFootprint) that lies on cells
  // with ground; empty when it has no water surface.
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

// The columns a run adds after those when it makes the products: velocity's
// max_velocity_m_s and mean_velocity_m_s (or _ft_s, _units_s), then one
// hazard_LABEL_area_m2 per hazard class (LABEL: H1.., low..).
struct ProductColumns {
  bool velocity = false;
  std::vector<std::string> hazard_labels;  // empty: no hazard
  bool chance = false;                     // annual_chance_pct, last
};

// The names of those columns under `units`, in their order.
std::vector<std::string> ProductColumnNames(const ProductColumns& products,
                                            const FloodUnits& units);

// A profile's numbers of those columns: its velocities, and the wet area per
// hazard class (class 1 first) in FloodUnits' area unit. What is not known
// is left out, never 0: the velocities when no wet cell has one (empty or no
// cells), the hazard areas when no wet cell could be classified for want of
// a velocity (empty vector).
struct ProductNumbers {
  std::optional<VelocityStats> velocity;
  std::vector<double> hazard_area;

  bool VelocityKnown() const { return velocity && velocity->cells > 0; }
  bool HazardKnown() const { return !hazard_area.empty(); }
};

// CSV with a header line: profile_id, alias, description, depth_file, the
// numbers (ColumnsIn): areas and volumes with two decimals, depths with
// four, mean depth empty for a profile with nothing wet, the coverage in
// percent with one decimal (empty without a water surface), complete "yes"
// or "no". Texts holding a comma, a quote or a line end are quoted. Lines
// end with LF. Then the columns of `products`, each row's numbers from
// `numbers` (one per row): velocities with four decimals, areas with two,
// each empty where it is not known (ProductNumbers); and with
// `products.chance` (when the annual-chance grids are made)
// annual_chance_pct, the profile's chance (empty without one).
std::string SummaryCsv(const std::vector<SummaryRow>& rows, const FloodUnits& units,
                       const ProductColumns& products = {},
                       const std::vector<ProductNumbers>& numbers = {});
