// A finished grid of a flood map while it is written: its file, in strips of
// whole rows in order, and its overviews, made from the rows as they pass
// (GridOverviews), so that publishing it never reads it back to make them.
#pragma once

#include <memory>
#include <string>

#include "mapping/flood/GridOverviews.h"
#include "mapping/flood/GridStore.h"
#include "mapping/geometry/GridGeometry.h"

class FinishedGrid {
 public:
  // Creates it in `store` at `path` (GridStore::Create). `store` must remain
  // live. Throws MapError.
  FinishedGrid(GridStore& store, const std::string& path, const std::string& name,
               const GridGeometry& grid, int strip_rows, const GridBand& band);
  FinishedGrid(const FinishedGrid&) = delete;
  FinishedGrid& operator=(const FinishedGrid&) = delete;

  // The strip after the one before: its rows and their overviews.
  void Write(const Strip& strip, const float* values);
  void Close();
  const std::string& Path() const { return file_->Path(); }

 private:
  std::unique_ptr<GridFile> file_;
  GridOverviews overviews_;
};
