// The numbers of a profile's wet cells and where they lie, counted strip by
// strip as the depth grid passes: each strip's rows counted on their own by
// any thread (WetRows), then added to the profile's numbers in row order
// (WetTally), so that the sums do not depend on the strips or the threads.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "mapping/flood/FloodSummary.h"
#include "mapping/geometry/CellAreas.h"
#include "mapping/geometry/GridGeometry.h"

// The wet cells of each row of one strip.
struct WetRows {
  struct Row {
    uint64_t wet = 0;
    double depths = 0;  // their depths' sum, in the row's order
    double max_depth = 0;
    int first_col = std::numeric_limits<int>::max(), last_col = -1;
  };
  int row0 = 0;
  std::vector<Row> rows;

  // Counts the cells of `strip` that `cells` marks wet (WetConnectivity::kWet)
  // with their depth, and sets the others to no data in `depth` and `wse`
  // (may be null).
  void Count(const Strip& strip, const uint8_t* cells, float* depth, float* wse);
};

class WetTally {
 public:
  // Adds the rows of a strip (`areas`: the grid's cells), after the strips
  // above it.
  void Add(const WetRows& rows, const CellAreas& areas);
  // Both for one strip.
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
