// A feature on its way to a layer, in plain data: coordinates and field
// values in the order of the layer's fields (LayerSchema.h). The output
// turns it into a feature of its format; tests read it as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "mapping/layers/LayerSchema.h"

struct Coordinate {
  double x = 0, y = 0, z = 0, m = 0;
};

// NULL, an integer (booleans are 0 and 1), a real or a text. A text views
// memory that stays valid only during the Write call that carries it.
using FieldValue = std::variant<std::monostate, int64_t, double, std::string_view>;

struct Feature {
  // All vertices in order. A polygon is one closed ring; the parts of a
  // multipolygon (one ring each) end where `part_ends` says.
  std::vector<Coordinate> points;
  std::vector<size_t> part_ends;
  std::vector<FieldValue> values;

  // No geometry and `field_count` NULL values; keeps the capacity.
  void Reset(size_t field_count) {
    points.clear();
    part_ends.clear();
    values.assign(field_count, FieldValue());
  }
};

// Where the features go.
class FeatureOutput {
 public:
  virtual ~FeatureOutput() = default;
  // Called once, before the first feature. `header` is the document's first
  // header (for the coordinate system), or null when it has none.
  virtual void CreateLayers(const std::vector<LayerSpec>& layers, const Header* header) = 0;
  virtual void Write(Layer layer, const Feature& feature) = 0;
};
