/*
 * Writes each strip to the grid's file and feeds the same rows to the overview builder, whose
 * callback writes the reduced rows back into that file.
 */
#include "mapping/flood/FinishedGrid.h"

#include <algorithm>

namespace {

// The classes a grid of classes may hold, 0 up to its highest; 0 for others.
int ClassCount(const GridBand& band) {
  // Starting at -1 gives 0 for a band without categories; a highest value of 4 gives 5.
  int highest = -1;
  for (const GridCategory& category : band.categories) highest = std::max(highest, category.value);
  return highest + 1;
}

}  // namespace

FinishedGrid::FinishedGrid(GridStore& store, const std::string& path, const std::string& name,
                           const GridGeometry& grid, int strip_rows, const GridBand& band)
    : file_(store.Create(path, name, grid, strip_rows, band)),
      overviews_(
          grid.width,
          file_->AddOverviews(GridOverviews::Factors(grid.width, grid.height, kFinishedBlock)),
          band.NoData(),
          [this](size_t level, int row, const float* values) {
            file_->WriteOverviewRow(level, row, values);
          },
          ClassCount(band)) {}

void FinishedGrid::Write(const Strip& strip, const float* values) {
  file_->WriteRows(strip.row0, strip.rows, values);
  overviews_.AddRows(strip.row0, strip.rows, values);
}

void FinishedGrid::Close() {
  // Before the file closes, since finishing may still write overview rows through the callback.
  overviews_.Finish();
  file_->Close();
}
