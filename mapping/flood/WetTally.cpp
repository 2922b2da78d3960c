#include "mapping/flood/WetTally.h"

#include <algorithm>

#include "mapping/flood/GridStore.h"
#include "mapping/flood/WetConnectivity.h"

void WetTally::Add(const Strip& strip, const uint8_t* cells, float* depth, float* wse,
                   const CellAreas& areas) {
  for (int r = 0; r < strip.rows; ++r) {
    const size_t start = static_cast<size_t>(r) * strip.width;
    uint64_t wet = 0;
    double depths = 0;
    for (int c = 0; c < strip.width; ++c) {
      const size_t i = start + c;
      if (cells[i] & WetConnectivity::kWet) {
        ++wet;
        depths += depth[i];
        stats_.max_depth = std::max(stats_.max_depth, static_cast<double>(depth[i]));
        first_col_ = std::min(first_col_, c);
        last_col_ = std::max(last_col_, c);
      } else {
        depth[i] = kGridNoData;
        wse[i] = kGridNoData;
      }
    }
    if (wet == 0) continue;
    // The cells of a row share their area, so a row's sums are multiplied once.
    const double area = areas.Area(strip.row0 + r);
    stats_.wet_cells += wet;
    stats_.area += static_cast<double>(wet) * area;
    stats_.volume += depths * area;
    if (first_row_ < 0) first_row_ = strip.row0 + r;
    last_row_ = strip.row0 + r;
  }
}

GridWindow WetTally::Bounds() const {
  if (first_row_ < 0) return {};
  return {first_col_, first_row_, last_col_ - first_col_ + 1, last_row_ - first_row_ + 1};
}
