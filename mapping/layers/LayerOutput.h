// Where MakeLayers writes the layers, as interfaces: a LayerFormat opens a
// LayerOutput at the path the run picks. mapping/gdal implements them; tests
// record the features instead.
#pragma once

#include <memory>
#include <string>

#include "mapping/layers/Feature.h"

class Warnings;

class LayerOutput : public FeatureOutput {
 public:
  // Writes what is left and closes every file. Throws MapError when anything
  // could not be written.
  virtual void Close() = 0;
  // After CreateLayers: the layers' coordinate system and where it came from
  // ("EPSG:2272 (from --crs)"), or "none".
  virtual std::string CrsDescription() const = 0;
  // After CreateLayers: true when that system is geographic, so that the
  // coordinates are read as longitudes and latitudes.
  virtual bool CrsIsGeographic() const = 0;
};

class LayerFormat {
 public:
  virtual ~LayerFormat() = default;
  // True when the layers go into a folder, a file per layer.
  virtual bool WritesFolder() const = 0;
  // An output writing to `path` (a file, or a folder to create), named
  // `display_name` in messages. `warnings` (live while the output is) gets
  // the output's warnings; `source` names the input in them.
  virtual std::unique_ptr<LayerOutput> Open(const std::string& path,
                                            const std::string& display_name, Warnings& warnings,
                                            const std::string& source) = 0;
};
