// The numbers of a profile's wet cells and where they lie, counted strip by
// strip as the depth grid passes.
#pragma once

#include <cstdint>
#include <limits>

#include "mapping/flood/FloodSummary.h"
#include "mapping/geometry/CellAreas.h"
#include "mapping/geometry/GridGeometry.h"

class WetTally {
 public:
  // Counts the cells of `strip` that `cells` marks wet (WetConnectivity::kWet)
  // with their depth and area (`areas`), and sets the others to no data in
  // `depth` and `wse`.
  void Add(const Strip& strip, const uint8_t* cells, float* depth, float* wse,
           const CellAreas& areas);

  const FloodStats& Stats() const { return stats_; }
  // The wet cells' bounding box (empty when none is wet).
  GridWindow Bounds() const;

 private:
  FloodStats stats_;
  int first_col_ = std::numeric_limits<int>::max(), last_col_ = -1;
  int first_row_ = -1, last_row_ = -1;
};
