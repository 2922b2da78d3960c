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
  // `warnings` (GDAL's warnings, naming the file) must remain live; a grid's
  // blocks are decoded on `threads` of GDAL's threads while it is read.
  // Any thread may read at the same time as others.
  GdalReportBackend(Warnings& warnings, int threads) : warnings_(warnings), threads_(threads) {}

  MapGrid ReadGrid(const std::string& path, const std::string& name) override;
  std::vector<float> ReadValues(const std::string& path, const std::string& name, const MapBox& box,
                                int cols, int rows, bool classes) override;
  std::optional<MapLayer> ReadLayer(const std::string& path, const std::string& name,
                                    const std::string& layer, const std::string& onto) override;

 private:
  Warnings& warnings_;
  int threads_;
};
