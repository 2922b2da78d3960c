// What a comparison of two flood maps needs from outside the plain code: the
// maps read on the grid of the comparison (a grid resampled onto it, polygons
// rasterised on it), the areas of its cells, and the agreement grid written.
// mapping/gdal implements it; the tests have maps in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "mapping/compare/FloodComparison.h"
#include "mapping/geometry/CellAreas.h"
#include "mapping/geometry/GridGeometry.h"
#include "mapping/geometry/MapCrs.h"

struct ProgressStep;

// Which polygons of a vector map count: the layer, when the map holds
// several spatial layers (tables without geometry, such as QGIS's
// layer_styles, do not count), and the profile, when its layer has the
// columns of a floodplain layer (profile_id, alias, description).
struct PolygonSelection {
  std::optional<std::string> layer, profile;
  // "a" or "b": the map's own options (--layer-a, --profile-a) are named in
  // the hints of its errors; empty: none.
  std::string which;
};

// One flood map: a depth grid (wet where a cell holds a number above 0) or
// polygons (wet inside them), read on the grid of the comparison strip by
// strip.
class FloodMapSource {
 public:
  virtual ~FloodMapSource() = default;

  // The map's file, as messages name it.
  virtual const std::string& Path() const = 0;
  virtual bool IsGrid() const = 0;
  // The map's own grid. REQUIRES: IsGrid().
  virtual const GridGeometry& Grid() const = 0;
  // A depth grid's unit ("m", "ft"); empty for polygons or when it says none.
  virtual const std::string& DepthUnit() const = 0;
  // True when the map is polygons of a floodplain layer, chosen by profile.
  virtual bool HasProfiles() const = 0;
  // The layer the polygons come from; empty for a grid.
  virtual const std::string& LayerName() const = 0;
  // The map's coordinate system; null when it names none.
  virtual const MapCrs* Crs() const = 0;

  // Takes the map into the system `crs` (null: none); when either it or the
  // map has none they are taken to be the same. Throws MapError when there is
  // no way between the two.
  virtual void UseSystem(const MapCrs* crs) = 0;
  // The map's extent in the system of UseSystem (REQUIRES: it was called);
  // empty for polygons that hold no area.
  virtual MapExtent Extent() const = 0;
  // Reads the map on `grid` from now on, in the system of UseSystem. Throws
  // MapError when the map cannot be resampled onto it.
  virtual void UseGrid(const GridGeometry& grid) = 0;
  // Rows [row0, row0 + rows) of the grid of UseGrid, its whole width: a
  // grid's values (NaN where it holds no data), polygons as 1 inside and 0
  // outside (by cell centres). Throws MapError.
  virtual void ReadRows(int row0, int rows, float* values) = 0;
  // What the rows read so far held (a grid's; all zero for polygons).
  virtual MapDataCount DataCount() const = 0;
};

// The agreement grid while it is written: Byte classes (kAgreementClasses) in
// strips of whole rows on a working file, then the finished grid.
class AgreementGrid {
 public:
  virtual ~AgreementGrid() = default;
  // Rows [row0, row0 + rows) of classes, the grid's whole width. Throws
  // MapError naming the output.
  virtual void WriteRows(int row0, int rows, const uint8_t* classes) = 0;
  // Once every row is written: the finished grid at `path`, with its
  // overviews, reporting to `progress`; the working file goes. Throws
  // MapError naming the output.
  virtual void Finish(const std::string& path, const ProgressStep& progress) = 0;
};

class ComparisonBackend {
 public:
  virtual ~ComparisonBackend() = default;

  // Opens the flood map `path`, taking the polygons of `selection`, refusing a
  // grid of more than `max_cells` cells (CheckComparisonCells) before any
  // cell is read. Throws MapError naming it (not a flood map, unclear
  // polygons, no georeferencing, ...).
  virtual std::unique_ptr<FloodMapSource> OpenMap(const std::string& path,
                                                  const PolygonSelection& selection,
                                                  uint64_t max_cells) = 0;
  // The areas of the cells of `grid` in `crs` (null: none): map units
  // squared, square metres on the ellipsoid for degrees.
  virtual CellAreas CellAreasOn(const GridGeometry& grid, const MapCrs* crs) = 0;
  // "m2", "ft2" or "units2": the unit of those areas, named as the flood
  // summary's columns end.
  virtual std::string AreaUnit(const MapCrs* crs) = 0;
  // Starts the agreement grid on `grid` in `crs` in the working file
  // `working`, strips of `strip_rows` rows; `name` names the output in
  // messages. Throws MapError.
  virtual std::unique_ptr<AgreementGrid> CreateAgreement(const std::string& working,
                                                         const std::string& name,
                                                         const GridGeometry& grid,
                                                         const MapCrs* crs, int strip_rows) = 0;
};
