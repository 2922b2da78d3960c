// What a flood-map run needs from outside the plain code: the terrain model,
// coordinate systems and transformations, the grid store and the floodplain
// sink, the project and the report. GdalFloodBackend provides them through
// GDAL.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mapping/flood/FloodplainSink.h"
#include "mapping/flood/GridStore.h"
#include "mapping/flood/ProjectRequest.h"
#include "mapping/flood/ReportRequest.h"
#include "mapping/flood/TerrainSource.h"
#include "mapping/flood/WaterSurface.h"
#include "mapping/geometry/CrsRules.h"
#include "mapping/geometry/MapCrs.h"

class FloodBackend {
 public:
  virtual ~FloodBackend() = default;

  // Opens the terrain model `path`. Throws MapError ("PATH: ...").
  virtual std::unique_ptr<TerrainSource> OpenTerrain(const std::string& path) = 0;
  // The system that `text` names ("EPSG:26915", WKT, a PROJ string). Null,
  // and the reason in `*error`, when it names none.
  virtual std::unique_ptr<MapCrs> CrsFromUserInput(const std::string& text, std::string* error) = 0;
  // The system of `request` (CrsRules). Null, and the reason in `*error`,
  // when none can be built or the request is for none.
  virtual std::unique_ptr<MapCrs> CrsFromRequest(const CrsRequest& request, std::string* error) = 0;
  // Points from `from` into `to` (the map may throw MapError for a point
  // that cannot be transformed). Throws MapError when there is no way.
  virtual PointMap Transformation(const MapCrs& from, const MapCrs& to) = 0;
  // Where the grids go, in the system `crs_wkt` (may be empty).
  virtual std::unique_ptr<GridStore> Grids(const std::string& crs_wkt) = 0;
  // Creates the floodplain output `path` in the system `crs_wkt` (may be
  // empty), its fields those of summary.csv: named in `units` (ColumnsIn),
  // then those of `products` (ProductColumnNames); `name` names it in
  // messages. Throws MapError.
  virtual std::unique_ptr<FloodplainSink> Floodplain(const std::string& path,
                                                     const std::string& name,
                                                     const std::string& crs_wkt,
                                                     const FloodUnits& units,
                                                     const ProductColumns& products) = 0;
  // Writes the project of `request`. Throws MapError.
  virtual void Project(const ProjectRequest& request) = 0;
  // Writes the report of `request` (its grids and layers read back as the
  // report stage asks). Throws MapError.
  virtual void Report(const ReportRequest& request) = 0;
};
