// The flood-map run's backend on GDAL: terrain models GDAL opens,
// coordinate systems and transformations through OGR and PROJ, GeoTIFF grids
// and a GeoPackage of floodplains.
#pragma once

#include "mapping/flood/FloodBackend.h"

class Warnings;

class GdalFloodBackend : public FloodBackend {
 public:
  // Registers GDAL's drivers and bounds its block cache. `warnings` (must
  // remain live) gets GDAL's warnings.
  explicit GdalFloodBackend(Warnings& warnings);

  std::unique_ptr<TerrainSource> OpenTerrain(const std::string& path) override;
  std::unique_ptr<MapCrs> CrsFromUserInput(const std::string& text, std::string* error) override;
  std::unique_ptr<MapCrs> CrsFromRequest(const CrsRequest& request, std::string* error) override;
  PointMap Transformation(const MapCrs& from, const MapCrs& to) override;
  std::unique_ptr<GridStore> Grids(const std::string& crs_wkt) override;
  std::unique_ptr<FloodplainSink> Floodplain(const std::string& path, const std::string& name,
                                             const std::string& crs_wkt,
                                             const FloodUnits& units) override;

 private:
  Warnings& warnings_;
};
