#include "mapping/gdal/GdalLayerFormat.h"

#include "mapping/core/MapError.h"
#include "mapping/core/Warnings.h"
#include "mapping/gdal/GdalOutput.h"

GdalLayerFormat::GdalLayerFormat(OutputFormat format, const std::optional<std::string>& crs,
                                 std::vector<std::string> warnings)
    : format_(std::move(format)), warnings_(std::move(warnings)) {
  if (crs) {
    std::string error;
    crs_ = CrsFromUserInput(*crs, &error);
    if (!crs_) throw MapError("--crs '" + *crs + "': " + error);
  }
}

std::unique_ptr<LayerOutput> GdalLayerFormat::Open(const std::string& path,
                                                   const std::string& display_name,
                                                   Warnings& warnings, const std::string& source) {
  for (const std::string& warning : warnings_) warnings.Add(display_name, 0, warning);
  return std::make_unique<GdalOutput>(format_, path, display_name, std::move(crs_), warnings,
                                      source);
}
