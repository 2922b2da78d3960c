// Which part of the terrain model the flood pass reads, and in which strips:
// only the rows and columns around the water (with a margin for the
// preview), in strips of whole rows that hold about `strip_cells` cells
// whatever the grid's width, lined up with the working grids' strips.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>

#include "mapping/geometry/GridGeometry.h"
#include "mapping/geometry/Polyline.h"

// The area the water can reach, in grid coordinates.
struct WaterBox {
  double xmin = std::numeric_limits<double>::infinity(), ymin = xmin;
  double xmax = -xmin, ymax = -xmin;
  void Add(XY p) {
    xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
  }
  bool Empty() const { return !(xmax >= xmin && ymax >= ymin); }
};

struct StripPlan {
  int strip_rows = 1;             // rows of a strip (the last one may hold fewer)
  int first_row = 0, strips = 0;  // strip k starts at first_row + k * strip_rows
  int col0 = 0, cols = 0;         // the columns read
  GridWindow preview;             // what the previews show

  // Strip k of `grid`: its rows, the grid's whole width.
  Strip At(int k, const GridGeometry& grid) const {
    const int row0 = first_row + k * strip_rows;
    return {row0, std::min(strip_rows, grid.height - row0), grid.width};
  }
};

// The plan for water within `box` on `grid`. No strip when the box is empty
// or lies off the grid; the previews then show the whole grid.
StripPlan PlanStrips(const GridGeometry& grid, const WaterBox& box, size_t strip_cells);
