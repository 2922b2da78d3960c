// A flood map read through GDAL for a comparison: a depth grid (any raster
// GDAL reads, its first band; wet where a cell holds a number above 0) or
// polygons (a vector layer; wet inside them). Either is read on the grid of
// the comparison, strip by strip: a grid on another grid or in another
// coordinate system through GDAL's warper (nearest cell), polygons
// rasterised by cell centres.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mapping/flood/FloodComparison.h"
#include "mapping/gdal/GdalCrs.h"
#include "mapping/gdal/GdalDem.h"
#include "mapping/geometry/GridGeometry.h"

class GDALDataset;
class OGRGeometry;
class OGRSpatialReference;
class Warnings;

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

class GdalFloodMap {
 public:
  // Opens `path`. Throws MapError naming it when it does not exist, is not
  // a local file, the check of it and its sources refuses it
  // (GdalSourceCheck.h), GDAL reads neither a raster nor a spatial layer
  // from it through the drivers of a flood map (GdalAccess.h), a grid has no
  // georeferencing or is beyond `limits` (more cells than limits.max_cells:
  // CheckComparisonCells), or the polygons to take are not clear (several
  // spatial layers without --layer, several profiles without --profile, a
  // layer or profile that is not there).
  GdalFloodMap(const std::string& path, const PolygonSelection& selection,
               const TerrainLimits& limits, Warnings& warnings);
  ~GdalFloodMap();
  GdalFloodMap(const GdalFloodMap&) = delete;
  GdalFloodMap& operator=(const GdalFloodMap&) = delete;

  const std::string& Path() const { return path_; }
  bool IsGrid() const { return dem_ != nullptr; }
  // REQUIRES: IsGrid().
  const GridGeometry& Grid() const { return dem_->Grid(); }
  // The band's unit type (a depth grid's "m" or "ft"); empty for polygons.
  const std::string& DepthUnit() const { return depth_unit_; }
  // True when the map is polygons of a floodplain layer, chosen by profile.
  bool HasProfiles() const { return has_profiles_; }
  // The layer the polygons come from; empty for a grid.
  const std::string& LayerName() const { return layer_name_; }
  // The map's coordinate system; null when it names none.
  const OGRSpatialReference* Srs() const;

  // Takes the map into the coordinate system `srs` (null: none); when
  // either it or the map has no system they are taken to be the same.
  // Throws MapError when GDAL knows no way between the two systems.
  void UseSystem(const OGRSpatialReference* srs);
  // The map's extent in the system of UseSystem (REQUIRES: it was called);
  // empty for polygons that hold no area.
  MapExtent Extent() const { return extent_; }
  // Reads the map on `grid`, in the system of UseSystem (REQUIRES: it was
  // called). Throws MapError when GDAL cannot resample the grid onto it.
  void UseGrid(const GridGeometry& grid);
  // Rows [row0, row0 + rows) of the grid of UseGrid, its whole width: a
  // grid's values (NaN where it has no data: masked, its no-data value,
  // NaN, +-inf, at or beyond +-1e38, beyond its extent), polygons as 1
  // inside and 0 outside. Throws MapError.
  void ReadRows(int row0, int rows, float* values);
  // What the rows read so far held (a grid's; all zero for polygons).
  MapDataCount DataCount() const;

 private:
  void OpenPolygons(GDALDataset* dataset, const PolygonSelection& selection);
  void RasterisePolygons(int row0, int rows, float* values);
  void ReadWarpedRows(int row0, int rows, float* values);

  std::string path_;
  Warnings& warnings_;
  bool allow_remote_;              // of the limits
  std::unique_ptr<GdalDem> dem_;   // a grid
  GDALDataset* warped_ = nullptr;  // a grid read on another grid
  GDALDataset* source_ = nullptr;  // what warped_ reads
  std::vector<std::unique_ptr<OGRGeometry>> polygons_;
  std::vector<MapExtent> envelopes_;  // of each polygon
  SpatialReference polygon_srs_;      // null: none
  SpatialReference target_srs_;       // of UseSystem, when the map is taken into it
  std::string depth_unit_;
  std::string layer_name_;
  GridGeometry grid_;  // of UseGrid
  bool same_grid_ = false;
  bool has_profiles_ = false;
  bool declares_nodata_ = false;  // its band has a no-data value
  MapExtent extent_;
  std::vector<uint8_t> valid_;
  std::vector<float> warped_rows_;  // the warped values, then their alpha
  MapDataCount count_;
};
