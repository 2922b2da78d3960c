// A FeatureOutput that keeps what it gets, for tests of the layers without
// GDAL: the layers created and every feature, its texts copied.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "mapping/layers/Feature.h"

struct RecordedFeature {
  std::vector<Coordinate> points;
  std::vector<size_t> part_ends;
  // NULL, integer, real or text, in field order.
  std::vector<std::variant<std::monostate, int64_t, double, std::string>> values;
};

class RecordingOutput : public FeatureOutput {
 public:
  void CreateLayers(const std::vector<LayerSpec>& layers, const Header* header) override {
    layer_specs = layers;
    header_line = header ? header->line : 0;
    features.assign(layers.size(), {});
    ++create_calls;
  }
  void Write(Layer layer, const Feature& feature) override {
    RecordedFeature& recorded = features[layer].emplace_back();
    recorded.points = feature.points;
    recorded.part_ends = feature.part_ends;
    for (const FieldValue& value : feature.values) {
      if (const auto* text = std::get_if<std::string_view>(&value)) {
        recorded.values.emplace_back(std::string(*text));
      } else if (const auto* integer = std::get_if<int64_t>(&value)) {
        recorded.values.emplace_back(*integer);
      } else if (const auto* real = std::get_if<double>(&value)) {
        recorded.values.emplace_back(*real);
      } else {
        recorded.values.emplace_back();
      }
    }
  }

  // The index of field `name` in `layer`, or -1.
  int Field(Layer layer, const std::string& name) const {
    for (size_t i = 0; i < layer_specs[layer].fields.size(); ++i) {
      if (layer_specs[layer].fields[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }

  std::vector<LayerSpec> layer_specs;
  std::vector<std::vector<RecordedFeature>> features;
  long header_line = 0;
  int create_calls = 0;
};
