// Which cells of a terrain model hold ground: not masked, not NaN, not the
// raster's no-data value, and not at or beyond +-1e38 (float rasters
// without a declared no-data value often fill their gaps with -3.4e38, the
// lowest float, or +-infinity: no ground is that high or that deep).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

struct CellValidity {
  // A cell whose magnitude reaches this holds no ground.
  static constexpr float kGroundLimit = 1e38f;

  bool has_nodata = false;
  float nodata = 0;

  bool Valid(float value, bool masked) const {
    return !masked && !Undeclared(value) && !(has_nodata && value == nodata);
  }
  // True for NaN, infinities and values at or beyond +-kGroundLimit: no
  // data by their value alone, whatever the raster declares.
  static bool Undeclared(float value) { return !(std::fabs(value) < kGroundLimit); }

  // Sets valid[i] for the `count` cells of `values`. With `has_mask`,
  // valid[i] holds the mask on entry (0: masked). Returns how many cells,
  // neither masked nor the no-data value, are no data by their value alone.
  size_t Mark(const float* values, size_t count, bool has_mask, uint8_t* valid) const {
    size_t undeclared = 0;
    for (size_t i = 0; i < count; ++i) {
      const bool masked = has_mask && valid[i] == 0;
      const bool flagged = masked || (has_nodata && values[i] == nodata);
      undeclared += !flagged && Undeclared(values[i]);
      valid[i] = Valid(values[i], masked);
    }
    return undeclared;
  }
};
