// Where the floodplain of each profile goes: its wet cells as polygons with
// the profile's numbers. GdalFloodplain writes them to a GeoPackage.
#pragma once

#include <string>

#include "mapping/core/TerminalProgress.h"
#include "mapping/flood/FloodSummary.h"
#include "mapping/geometry/GridGeometry.h"

class FloodplainSink {
 public:
  virtual ~FloodplainSink() = default;

  // Adds the floodplain of `row`, with `products` for the product columns
  // the sink was made with: the cells of the closed grid `grid` (a GridStore
  // path) that hold a value, all of which lie in `window` of it (none when
  // row.stats has no wet cell). Throws MapError.
  virtual void Add(const SummaryRow& row, const ProductNumbers& products, const std::string& grid,
                   const GridWindow& window, const ProgressStep& progress) = 0;
  // Writes the floodplains to the end. Throws MapError.
  virtual void Close() = 0;
};
