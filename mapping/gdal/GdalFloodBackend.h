// The flood-map run's backend on GDAL: terrain models GDAL opens,
// coordinate systems and transformations through OGR and PROJ, GeoTIFF grids
// and a GeoPackage of floodplains.
#pragma once

#include <string>
#include <vector>

#include "mapping/flood/FloodBackend.h"
#include "mapping/gdal/GdalDem.h"

class Warnings;

class GdalFloodBackend : public FloodBackend {
 public:
  // Registers GDAL's drivers and bounds its block cache; opens terrain
  // models within `limits` (network access off unless they allow it) and
  // writes the finished grids with `grid_options` ("NAME=VALUE", replacing
  // the defaults of their names) on `threads` threads (GdalGridStore).
  // `warnings` (must remain live) gets GDAL's warnings.
  explicit GdalFloodBackend(Warnings& warnings, const TerrainLimits& limits = {},
                            std::vector<std::string> grid_options = {}, int threads = 1);

  std::unique_ptr<TerrainSource> OpenTerrain(const std::string& path) override;
  std::unique_ptr<MapCrs> CrsFromUserInput(const std::string& text, std::string* error) override;
  std::unique_ptr<MapCrs> CrsFromRequest(const CrsRequest& request, std::string* error) override;
  PointMap Transformation(const MapCrs& from, const MapCrs& to) override;
  std::unique_ptr<GridStore> Grids(const std::string& crs_wkt) override;
  std::unique_ptr<FloodplainSink> Floodplain(const std::string& path, const std::string& name,
                                             const std::string& crs_wkt, const FloodUnits& units,
                                             const ProductColumns& products) override;
  void Project(const ProjectRequest& request) override;
  void Report(const ReportRequest& request) override;

 private:
  Warnings& warnings_;
  TerrainLimits limits_;
  std::vector<std::string> grid_options_;
  int threads_;
};
