#include "mapping/flood/WetTally.h"

#include <algorithm>

#include "mapping/flood/GridStore.h"
#include "mapping/flood/WetConnectivity.h"

void WetRows::Count(const Strip& strip, const uint8_t* cells, float* depth, float* wse) {
  row0 = strip.row0;
  rows.assign(strip.rows, Row{});
  for (int r = 0; r < strip.rows; ++r) {
    const size_t start = static_cast<size_t>(r) * strip.width;
    Row& row = rows[r];
    for (int c = 0; c < strip.width; ++c) {
      const size_t i = start + c;
      if (cells[i] & WetConnectivity::kWet) {
        ++row.wet;
        row.depths += depth[i];
        row.max_depth = std::max(row.max_depth, static_cast<double>(depth[i]));
        row.first_col = std::min(row.first_col, c);
        row.last_col = std::max(row.last_col, c);
      } else {
        depth[i] = kGridNoData;
        if (wse) wse[i] = kGridNoData;
      }
    }
  }
}

void WetTally::Add(const WetRows& rows, const CellAreas& areas) {
  for (size_t r = 0; r < rows.rows.size(); ++r) {
    const WetRows::Row& row = rows.rows[r];
    if (row.wet == 0) continue;
    const int grid_row = rows.row0 + static_cast<int>(r);
    // The cells of a row share their area, so a row's sums are multiplied once.
    const double area = areas.Area(grid_row);
    stats_.wet_cells += row.wet;
    stats_.area += static_cast<double>(row.wet) * area;
    stats_.volume += row.depths * area;
    stats_.max_depth = std::max(stats_.max_depth, row.max_depth);
    first_col_ = std::min(first_col_, row.first_col);
    last_col_ = std::max(last_col_, row.last_col);
    if (first_row_ < 0) first_row_ = grid_row;
    last_row_ = grid_row;
  }
}

void WetTally::Add(const Strip& strip, const uint8_t* cells, float* depth, float* wse,
                   const CellAreas& areas) {
  WetRows rows;
  rows.Count(strip, cells, depth, wse);
  Add(rows, areas);
}

GridWindow WetTally::Bounds() const {
  if (first_row_ < 0) return {};
  return {first_col_, first_row_, last_col_ - first_col_ + 1, last_row_ - first_row_ + 1};
}
