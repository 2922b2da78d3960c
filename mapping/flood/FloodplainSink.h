// Where the floodplain of each profile goes: its wet cells as polygons with
// the profile's numbers; and, when a run makes them, the flood zones cut
// from the annual-chance grid and one profile's water-surface elevation
// lines. GdalFloodplain writes them to a GeoPackage.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mapping/core/TerminalProgress.h"
#include "mapping/flood/FloodSummary.h"
#include "mapping/flood/FloodZones.h"
#include "mapping/geometry/GridGeometry.h"

// The lines of equal water surface elevation of one profile.
struct SurfaceLines {
  double interval = 1;  // a line at each whole multiple of it
  std::string unit;     // the elevations' unit ("ft"); empty: not known
};

// Traces the lines of a profile's finished water surface from its rows as
// they pass, top to bottom.
class SurfaceTracer {
 public:
  virtual ~SurfaceTracer() = default;
  // The rows of `strip` (the grid's whole width), `values` the water surface
  // of the wet cells and kGridNoData elsewhere. Strips come in order, each
  // once; rows outside the tracer's window are passed over. Throws MapError.
  virtual void AddRows(const Strip& strip, const float* values) = 0;
  // Traces the rest and writes the lines. Throws MapError.
  virtual void Finish() = 0;
};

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
  // Adds the flood zones `zones` (most frequent first): zone k (from 1) is
  // the cells of value k of the closed grid of zone numbers `grid`, all of
  // which lie in `window` of it. Not while Add runs. Throws MapError.
  virtual void AddZones(const std::vector<FloodZone>& zones, const std::string& grid,
                        const GridWindow& window, const ProgressStep& progress) = 0;
  // A tracer of `lines` of the profile of `row` on `grid`, over `window` of
  // it (the cells that may be wet); it writes as the rows pass, from any
  // thread, one call at a time. REQUIRES: no Add, AddZones or Close until
  // it is finished (MakeShape may run). Throws MapError.
  virtual std::unique_ptr<SurfaceTracer> TraceSurface(const SummaryRow& row,
                                                      const SurfaceLines& lines,
                                                      const GridGeometry& grid,
                                                      const GridWindow& window) = 0;
  // Writes the floodplains to the end. Throws MapError.
  virtual void Close() = 0;
};
