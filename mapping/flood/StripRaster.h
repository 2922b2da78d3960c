// Drawing the water surface onto a strip of whole grid rows, the unit in
// which vadrel-map walks a terrain model: triangles (their plane sampled at
// cell centres), the inside of bounds rings (even-odd) and the cells under
// a line. Coordinates are grid coordinates (GridGeometry).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mapping/flood/WaterSurface.h"
#include "mapping/geometry/GridGeometry.h"

// Which items (triangles, edges, segments) reach into each strip, so that
// a strip looks only at its own: strip k holds rows [first_row + k *
// strip_rows, ... + strip_rows).
class StripIndex {
 public:
  StripIndex(int first_row, int strip_rows, int strip_count);
  // Files item `item`, which spans the grid's y from `ymin` to `ymax`.
  void Add(uint32_t item, double ymin, double ymax);
  std::span<const uint32_t> Items(int strip) const { return strips_[strip]; }

 private:
  int first_row_, strip_rows_;
  std::vector<std::vector<uint32_t>> strips_;
};

// Told of each cell whose water surface a triangle sets (FillTriangle), so
// that what else the surface carries follows the same triangle.
class RaisedCells {
 public:
  virtual ~RaisedCells() = default;
  // Cell `index` of the strip (row-major), its centre at `centre`.
  virtual void Raised(size_t index, XY centre) = 0;
};

// Writes the triangle's surface at the centre of every cell of `strip` that
// it covers (edges included), keeping the higher of it and the value already
// there (NaN: none yet): the surface of its piece when it is half of one,
// else the plane through its corners. Degenerate triangles draw nothing.
// `raised` (may be null) hears of every cell whose value it set.
void FillTriangle(const SurfaceTriangle& triangle, const Strip& strip, float* wse,
                  RaisedCells* raised = nullptr);

// The edges of `rings`, each ring closed.
std::vector<Segment> RingEdges(const std::vector<std::vector<XY>>& rings);

// Sets NaN at every cell of `strip` whose centre lies outside the rings whose
// edges are `edges` (even-odd: a ring inside another is a hole). `edges`
// must hold every edge that reaches into the strip.
void ClearOutsideRings(std::span<const Segment> edges, std::span<const uint32_t> in_strip,
                       const Strip& strip, float* wse);

// Sets `bit` in `flags` at every cell of `strip` that the segment passes
// through or touches (its closed square meets the segment).
void MarkSegment(const Segment& segment, const Strip& strip, uint8_t* flags, uint8_t bit);
