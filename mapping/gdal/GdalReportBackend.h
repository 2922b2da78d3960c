// The report's backend through GDAL: grids read for what their files say
// (band, palette, coordinate system) and warped onto a sheet's cells
// (averaged, or the most common class, from their overviews where they are
// fine enough), and layers of GeoPackages read onto the grids' system.
// Every file is checked as an input before it is opened (GdalSourceCheck).
#pragma once

#include <string>

#include "mapping/report/ReportBackend.h"

class Warnings;

class GdalReportBackend : public ReportBackend {
 public:
  // `warnings` (GDAL's warnings, naming the file) must remain live.
  explicit GdalReportBackend(Warnings& warnings) : warnings_(warnings) {}

  MapGrid ReadGrid(const std::string& path, const std::string& name) override;
  std::vector<float> ReadValues(const std::string& path, const std::string& name, const MapBox& box,
                                int cols, int rows, bool classes) override;
  std::optional<MapLayer> ReadLayer(const std::string& path, const std::string& name,
                                    const std::string& layer, const std::string& onto) override;

 private:
  Warnings& warnings_;
};
