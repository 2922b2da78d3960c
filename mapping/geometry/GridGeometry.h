// The grid of a raster: its size and the affine map from cell positions to
// map coordinates, in GDAL's order (x0, dx/dcol, dx/drow, y0, dy/dcol,
// dy/drow). Grid coordinates run along columns (x) and rows (y); cell (c, r)
// covers [c, c + 1) x [r, r + 1), its centre at (c + 0.5, r + 0.5).
#pragma once

#include <array>
#include <cstddef>

#include "mapping/geometry/Polyline.h"

// Columns [col0, col0 + cols) and rows [row0, row0 + rows) of a grid.
struct GridWindow {
  int col0 = 0, row0 = 0, cols = 0, rows = 0;
};

// Rows [row0, row0 + rows) of a grid `width` cells wide, stored row by row.
struct Strip {
  int row0 = 0, rows = 0, width = 0;
  size_t Cells() const { return static_cast<size_t>(rows) * static_cast<size_t>(width); }
};

struct GridGeometry {
  std::array<double, 6> transform{0, 1, 0, 0, 0, 1};
  int width = 0, height = 0;

  // False when the map has no inverse (a degenerate geotransform).
  bool Invertible() const;
  // REQUIRES: Invertible().
  XY ToGrid(XY map) const;
  XY ToMap(XY grid) const;
  // The area of one cell in the map's units squared.
  double CellArea() const;
  // The length of a cell's sides in map units (along a row, along a column).
  double CellWidth() const;
  double CellHeight() const;
};
