// Which cells of a terrain model hold ground: not masked, not NaN, not the
// raster's no-data value.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

struct CellValidity {
  bool has_nodata = false;
  float nodata = 0;

  bool Valid(float value, bool masked) const {
    return !masked && !std::isnan(value) && !(has_nodata && value == nodata);
  }
  // Sets valid[i] for the `count` cells of `values`. With `has_mask`,
  // valid[i] holds the mask on entry (0: masked).
  void Mark(const float* values, size_t count, bool has_mask, uint8_t* valid) const {
    for (size_t i = 0; i < count; ++i) valid[i] = Valid(values[i], has_mask && valid[i] == 0);
  }
};
