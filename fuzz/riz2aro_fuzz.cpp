// vadrel-map's reader of the RIZ2ARO document, fed any bytes as a document,
// with the map layers built from what it reads.
//
// The first byte chooses the size of the pieces the bytes are pushed in (1 to
// 255, or 0 for all at once), so that the push parser meets every cut through
// a tag, an entity or a multi-byte character. The reader may refuse a
// document with a MapError: that is how it refuses input. Every feature that
// reaches the output must have finite plane coordinates (a position that is
// no number is skipped, never put at 0,0 or NaN). Any other outcome (a
// crash, another exception, a sanitizer report) is a fault.
#include <libxml/parser.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "mapping/core/MapError.h"
#include "mapping/core/Warnings.h"
#include "mapping/input/Riz2aroReader.h"
#include "mapping/layers/Feature.h"
#include "mapping/layers/LayerBuilder.h"

namespace {

class CheckingOutput : public FeatureOutput {
 public:
  void CreateLayers(const std::vector<LayerSpec>& layers, const Header*) override {
    if (created_) Fail("the layers were created twice");
    created_ = true;
    field_counts_.clear();
    for (const LayerSpec& layer : layers) field_counts_.push_back(layer.fields.size());
  }
  void Write(Layer layer, const Feature& feature) override {
    if (!created_) Fail("a feature before the layers");
    if (static_cast<size_t>(layer) >= field_counts_.size()) Fail("a feature of an unknown layer");
    if (feature.values.size() != field_counts_[layer]) Fail("a feature with a wrong field count");
    for (const Coordinate& point : feature.points) {
      if (!std::isfinite(point.x) || !std::isfinite(point.y))
        Fail("a coordinate that is no number");
    }
    size_t previous = 0;
    for (size_t end : feature.part_ends) {
      if (end < previous || end > feature.points.size()) Fail("a part that ends out of place");
      previous = end;
    }
  }

 private:
  [[noreturn]] static void Fail(const char* what) {
    std::fprintf(stderr, "riz2aro_fuzz: %s\n", what);
    std::abort();
  }

  bool created_ = false;
  std::vector<size_t> field_counts_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xmlInitParser();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] == 0 ? size : data[0];
  const std::string_view document(reinterpret_cast<const char*>(data + 1), size - 1);

  std::ostringstream messages;
  Warnings warnings(messages);
  CheckingOutput output;
  LayerBuilder layers(output, warnings, "fuzz.xml");
  try {
    Riz2aroReader reader("fuzz.xml", layers);
    for (size_t at = 0; at < document.size(); at += piece) reader.Push(document.substr(at, piece));
    reader.Finish();
    layers.Finish();
  } catch (const MapError&) {
  }
  return 0;
}
