// A flood map of a comparison read through GDAL (ComparisonBackend.h): a
// depth grid (any raster GDAL reads, its first band; wet where a cell holds a
// number above 0) or polygons (a vector layer; wet inside them). Either is
// read on the grid of the comparison, strip by strip: a grid on another grid
// or in another coordinate system through GDAL's warper (nearest cell),
// polygons rasterised by cell centres.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mapping/compare/ComparisonBackend.h"
#include "mapping/gdal/GdalCrs.h"
#include "mapping/gdal/GdalDem.h"
#include "mapping/geometry/GridGeometry.h"

class GDALDataset;
class OGRGeometry;
class OGRLayer;
class OGRSpatialReference;
class Warnings;

class GdalFloodMap : public FloodMapSource {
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
  ~GdalFloodMap() override;
  GdalFloodMap(const GdalFloodMap&) = delete;
  GdalFloodMap& operator=(const GdalFloodMap&) = delete;

  const std::string& Path() const override { return path_; }
  bool IsGrid() const override { return dem_ != nullptr; }
  const GridGeometry& Grid() const override { return dem_->Grid(); }
  // The band's unit type (a depth grid's "m" or "ft"); empty for polygons.
  const std::string& DepthUnit() const override { return depth_unit_; }
  bool HasProfiles() const override { return has_profiles_; }
  const std::string& LayerName() const override { return layer_name_; }
  // A GdalMapCrs; null when the map names none.
  const MapCrs* Crs() const override;

  // Throws MapError when `crs` is not a GdalMapCrs or GDAL knows no way
  // between the two systems.
  void UseSystem(const MapCrs* crs) override;
  MapExtent Extent() const override { return extent_; }
  // Throws MapError when GDAL cannot resample the grid onto `grid`.
  void UseGrid(const GridGeometry& grid) override;
  // A grid's values are NaN where it has no data: masked, its no-data value,
  // NaN, +-inf, at or beyond +-1e38, beyond its extent.
  void ReadRows(int row0, int rows, float* values) override;
  MapDataCount DataCount() const override;

 private:
  const OGRSpatialReference* Srs() const;
  void OpenPolygons(GDALDataset* dataset, const PolygonSelection& selection);
  // The spatial layer the selection takes. Throws MapError.
  OGRLayer* ChooseLayer(GDALDataset* dataset, const PolygonSelection& selection) const;
  void ReadPolygons(OGRLayer* layer, const PolygonSelection& selection);
  // Throws MapError when the selection's profile is not among `profiles`, or
  // none is given and there are several.
  void CheckProfileChoice(const PolygonSelection& selection,
                          const std::vector<std::string>& profiles, bool matched) const;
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
  std::unique_ptr<GdalMapCrs> polygon_crs_;  // null: none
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
