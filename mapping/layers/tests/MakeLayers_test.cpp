#include "mapping/layers/MakeLayers.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/ProgramName.h"
#include "mapping/core/MapError.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/layers/tests/RecordingOutput.h"
#include "mapping/tests/TestFolder.h"

namespace {

const std::string kData = TEST_DATA_DIR;

// Records the features and, on Close, leaves a file where GDAL would write.
class RecordingLayerOutput : public LayerOutput {
 public:
  RecordingLayerOutput(std::string path, bool geographic)
      : path_(std::move(path)), geographic_(geographic) {}
  void CreateLayers(const std::vector<LayerSpec>& layers, const Header* header) override {
    recorded_.CreateLayers(layers, header);
  }
  void Write(Layer layer, const Feature& feature) override { recorded_.Write(layer, feature); }
  void Close() override { WriteFile(path_, "layers"); }
  std::string CrsDescription() const override { return geographic_ ? "EPSG:4326" : "none"; }
  bool CrsIsGeographic() const override { return geographic_; }

 private:
  RecordingOutput recorded_;
  std::string path_;
  bool geographic_;
};

class RecordingFormat : public LayerFormat {
 public:
  explicit RecordingFormat(bool geographic) : geographic_(geographic) {}
  bool WritesFolder() const override { return false; }
  std::unique_ptr<LayerOutput> Open(const std::string& path, const std::string&, Warnings&,
                                    const std::string&) override {
    return std::make_unique<RecordingLayerOutput>(path, geographic_);
  }

 private:
  bool geographic_;
};

// A geographic system is kept only where the coordinates can be degrees; a
// refusal leaves no output.
TEST(MakeLayers, AGeographicSystemMustFitTheCoordinates) {
  SetProgramName("vadrel-map");
  const std::string dir = MakeTestFolder("make-layers");
  // An end point in longitude and latitude, near Houston.
  WriteFile(dir + "/degrees.sdf",
            "BEGIN STREAM NETWORK:\r\n  ENDPOINT: -95.4, 29.7, 0, 1\r\nEND STREAM NETWORK:\r\n");
  const struct {
    std::string input;
    bool geographic;
    std::string error;  // "" when written
  } cases[] = {
      {kData + "/river_small.sdf", false, ""},
      {dir + "/degrees.sdf", true, ""},
      {kData + "/river_small.sdf", true,
       kData +
           "/river_small.sdf: the coordinate system EPSG:4326 is geographic, but the coordinates "
           "are x 1100.00 to 1390.00, y 2000.00 to 2400.00: beyond 360 degrees of longitude and "
           "90 of latitude, so no longitudes and latitudes; give with --crs the projected system "
           "they are in (the model's state plane or UTM zone, say)"},
  };
  for (const auto& c : cases) {
    std::ostringstream stream;
    Warnings warnings(stream);
    RecordingFormat format(c.geographic);
    LayersOptions options;
    options.input = c.input;
    options.output = dir + "/out.layers";
    options.overwrite = true;
    try {
      TerminalProgress progress(stream, false);
      LayersResult result = MakeLayers(options, format, warnings, progress);
      EXPECT_EQ(c.error, "");
      EXPECT_EQ(result.counts[kEndpoints], c.geographic ? 1u : 2u);
      EXPECT_EQ(result.layer_specs.size(), static_cast<size_t>(kLayerCount));
      EXPECT_EQ(ReadFile(options.output), "layers");
    } catch (const MapError& error) {
      EXPECT_EQ(error.what(), c.error);
      EXPECT_FALSE(std::filesystem::exists(options.output));
    }
    std::filesystem::remove(options.output);
    EXPECT_EQ(Listing(dir), "degrees.sdf ") << c.error;
  }
}

}  // namespace
