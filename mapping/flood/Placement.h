// Where the export lies on the terrain model: the coordinate systems of the
// two (the export's from --crs or its header), the transformation between
// them, the outputs' system, the checks that coordinates given as degrees
// can be degrees and that the model overlaps the terrain, and the model's
// lines and ground points on the grid.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mapping/flood/FloodMapper.h"
#include "mapping/flood/FloodModel.h"
#include "mapping/flood/TerrainCheck.h"
#include "mapping/flood/WaterSurface.h"
#include "mapping/geometry/GridGeometry.h"
#include "mapping/geometry/MapCrs.h"

class FloodBackend;
class TerrainSource;
class Warnings;

// How the export's coordinates reach the terrain model's grid.
struct Placement {
  PointMap transform;  // empty: the same system
  const GridGeometry* grid = nullptr;
  std::string crs_wkt;  // of the outputs
  // The unit of the grid's coordinates: the terrain model's, or the
  // export's when the terrain model names no system.
  CrsUnit grid_unit;

  XY ToMap(XY point) const { return transform ? transform(point) : point; }
  XY ToGrid(XY point) const { return grid->ToGrid(ToMap(point)); }
};

// What the placement reads of the run's options.
struct PlacementInput {
  std::string source;              // the export, as messages name it
  std::optional<std::string> crs;  // --crs
};

// The placement of `model` on `terrain`. Throws MapError when --crs names
// no system, when a geographic system holds coordinates that cannot be
// degrees (RefuseImpossibleDegrees), or when there is no way between the
// systems; warns when a system is missing or only one is known.
Placement PlaceModel(const PlacementInput& input, const FloodModel& model,
                     const TerrainSource& terrain, FloodBackend& backend, Warnings& warnings);

// Stops the run when no cut line reaches the terrain model, and warns when
// the cross sections reach beyond it.
void CheckOverlap(const FloodModel& model, const Placement& placement, const TerrainSource& terrain,
                  Warnings& warnings, const std::string& source);

// The reaches' center lines and the cut lines on the grid, for the previews.
PreviewLines LinesOnGrid(const FloodModel& model, const Placement& placement);

// The points of the export's ground lines on the grid, for TerrainCheck.
std::vector<GroundSample> GroundSamples(const FloodModel& model, const Placement& placement);

// The name of the unit the grid's cell sides are measured in, for the
// previews' scale bars: metres for a grid in degrees (cell sides are then
// measured on the ellipsoid), empty when the grid's unit is not known.
std::string LengthUnitName(const CrsUnit& unit);
