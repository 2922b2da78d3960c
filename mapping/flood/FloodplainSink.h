// Where the floodplain of each profile goes: its wet cells as polygons with
// the profile's numbers. GdalFloodplain writes them to a GeoPackage.
#pragma once

#include <memory>
#include <string>

#include "mapping/core/TerminalProgress.h"
#include "mapping/flood/FloodSummary.h"
#include "mapping/geometry/GridGeometry.h"

class FloodplainSink {
 public:
  // The wet cells of one profile in the sink's form (its polygons).
  class Shape {
   public:
    virtual ~Shape() = default;
  };

  virtual ~FloodplainSink() = default;

  // The shape of the cells of the closed grid `grid` (a GridStore path)
  // that hold a value, all of which lie in `window` of it. Any thread may
  // call it, while others do for other profiles. Throws MapError.
  virtual std::unique_ptr<Shape> MakeShape(const std::string& grid, const GridWindow& window,
                                           const ProgressStep& progress) = 0;
  // Adds the floodplain of `row`, with `products` for the product columns
  // the sink was made with, and the shape MakeShape made of its cells (null
  // when row.stats has no wet cell). One call at a time: the floodplains
  // are stored in the order they are added. Throws MapError.
  virtual void Add(const SummaryRow& row, const ProductNumbers& products,
                   std::unique_ptr<Shape> shape) = 0;
  // Both, from the cells of `grid` in `window` (none when row.stats has no
  // wet cell).
  void Add(const SummaryRow& row, const ProductNumbers& products, const std::string& grid,
           const GridWindow& window, const ProgressStep& progress) {
    Add(row, products, row.stats.wet_cells > 0 ? MakeShape(grid, window, progress) : nullptr);
  }
  // Writes the floodplains to the end. Throws MapError.
  virtual void Close() = 0;
};
