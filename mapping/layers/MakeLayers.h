// The map layers of one export, the work of "vadrel-map layers" beyond its
// command line: read the export, build the layers, write them through a
// LayerFormat under a partial name and put them in place when complete.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "mapping/layers/LayerOutput.h"
#include "mapping/layers/LayerSchema.h"

class TerminalProgress;
class Warnings;

struct LayersOptions {
  std::string input;   // an export file or its RIZ2ARO document
  std::string output;  // a file, or a folder for a format of a file per layer
  // Read by whoever makes the LayerFormat: the format's name (--format;
  // empty: the GeoPackage unless the output's name says otherwise) and the
  // coordinate system given on the command line.
  std::string format;
  std::optional<std::string> crs;
  bool overwrite = false;  // replace an existing output
  // The driver's creation options ("NAME=VALUE"): -dsco, -lco.
  std::vector<std::string> dataset_options, layer_options;
};

struct LayersResult {
  std::vector<LayerSpec> layer_specs;  // the layers as written
  std::array<size_t, kLayerCount> counts{};
  std::string crs_description;  // see LayerOutput::CrsDescription
};

// Writes the layers of `options.input` through `format`. Throws MapError (or
// the converter's RunTimeError) on a failure and then leaves no output: also
// when the layers' system is geographic and their coordinates cannot be
// degrees (DegreeCheck.h). Warnings go to `warnings` (live during the call),
// and `progress` shows the share of the input read, then "finishing" while
// the format completes its files (a GeoPackage's spatial indexes).
LayersResult MakeLayers(const LayersOptions& options, LayerFormat& format, Warnings& warnings,
                        TerminalProgress& progress);

// The names of the files a folder of layers may hold, without extension: the
// layers in the order they are written, then the side table of field names.
std::vector<std::string> LayerFileNames();
