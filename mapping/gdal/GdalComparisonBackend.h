// The comparison's backend on GDAL (ComparisonBackend.h): flood maps that
// GDAL reads (GdalFloodMap), cell areas in their coordinate systems, and the
// agreement grid as a cloud-optimised GeoTIFF, written in strips to a working
// GeoTIFF first, its overviews taking the most common class.
#pragma once

#include <string>
#include <vector>

#include "mapping/compare/ComparisonBackend.h"

class Warnings;

class GdalComparisonBackend : public ComparisonBackend {
 public:
  // Registers GDAL's drivers and bounds its block cache; opens maps with
  // network access off unless `allow_remote`, and writes the finished
  // agreement grid with `grid_options` ("NAME=VALUE", GDAL's COG driver),
  // compressed on `threads` of GDAL's threads unless they say otherwise.
  // `warnings` (must remain live) gets GDAL's warnings.
  GdalComparisonBackend(Warnings& warnings, bool allow_remote,
                        std::vector<std::string> grid_options = {}, int threads = 1);

  std::unique_ptr<FloodMapSource> OpenMap(const std::string& path,
                                          const PolygonSelection& selection,
                                          uint64_t max_cells) override;
  CellAreas CellAreasOn(const GridGeometry& grid, const MapCrs* crs) override;
  std::string AreaUnit(const MapCrs* crs) override;
  std::unique_ptr<AgreementGrid> CreateAgreement(const std::string& working,
                                                 const std::string& name, const GridGeometry& grid,
                                                 const MapCrs* crs, int strip_rows) override;

 private:
  Warnings& warnings_;
  bool allow_remote_;
  std::vector<std::string> grid_options_;
  int threads_;
};
