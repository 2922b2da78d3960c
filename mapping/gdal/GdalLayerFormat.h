// The layers' format through GDAL, as the layers command builds it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mapping/gdal/GdalCrs.h"
#include "mapping/gdal/GdalFormats.h"
#include "mapping/layers/LayerOutput.h"

// The layers through GDAL (LayerOutput.h's LayerFormat) in `format`
// (GdalFormats.h: the driver and its creation options), in the system of
// --crs, checked when it is made (MapError on a system GDAL cannot build): a
// GdalOutput per run.
class GdalLayerFormat : public LayerFormat {
 public:
  // `warnings` (about the output, ChooseOutputFormat's) are told when it is
  // opened, once it is known to be writable.
  GdalLayerFormat(OutputFormat format, const std::optional<std::string>& crs,
                  std::vector<std::string> warnings = {});
  bool WritesFolder() const override { return format_.folder; }
  // One output: the system of --crs moves into it.
  std::unique_ptr<LayerOutput> Open(const std::string& path, const std::string& display_name,
                                    Warnings& warnings, const std::string& source) override;

 private:
  OutputFormat format_;
  SpatialReference crs_;
  std::vector<std::string> warnings_;
};
