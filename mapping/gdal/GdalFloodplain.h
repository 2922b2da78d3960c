// The floodplain polygons of a flood-map run: a GeoPackage with the layer
// `floodplain`, one MultiPolygon per profile (its wet cells, polygonised by
// GDAL from a finished depth grid) with the columns of summary.csv:
// profile_id, alias, description, depth_file, area_m2, volume_m3,
// max_depth_m, mean_depth_m (or in feet: FloodSummary's ColumnsIn),
// dem_coverage_pct and complete (a boolean), then the run's product columns
// (velocities, hazard areas, annual chance: ProductColumnNames), NULL where
// summary.csv leaves a cell empty (not known); and its default style for
// QGIS in the table layer_styles (a colour per profile, the largest drawn
// first).
//
// When the run makes them, two more layers, each with its default style:
// `flood_zones`, one MultiPolygon per zone (FloodZones.h) with zone (its
// name, "1 % annual chance"), chance_min_pct, chance_max_pct (NULL for the
// most frequent zone, which is open above) and its area (area_m2 or as the
// summary names it); and `wse_lines`, the lines of one profile's water
// surface elevation traced by GDAL's contour generator, one LineString per
// line with elevation, unit (NULL when not known), profile_id and profile
// (its description), labelled with the elevation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mapping/core/TerminalProgress.h"
#include "mapping/flood/FloodSummary.h"
#include "mapping/flood/FloodplainSink.h"
#include "mapping/geometry/GridGeometry.h"

class GDALDataset;
class OGRFeature;
class OGRLayer;
class OGRMultiPolygon;
class Warnings;

class GdalFloodplain : public FloodplainSink {
 public:
  // Creates the GeoPackage `path` in the coordinate system `crs_wkt` (may be
  // empty), its fields named for `units` and `products`; `name` names it in
  // messages. Throws MapError.
  GdalFloodplain(const std::string& path, const std::string& name, const std::string& crs_wkt,
                 const FloodUnits& units, const ProductColumns& products, Warnings& warnings);
  ~GdalFloodplain() override;
  GdalFloodplain(const GdalFloodplain&) = delete;
  GdalFloodplain& operator=(const GdalFloodplain&) = delete;

  // FloodplainSink::MakeShape: the MultiPolygon of the wet cells of the
  // GeoTIFF `grid`, polygonised by GDAL.
  std::unique_ptr<Shape> MakeShape(const std::string& grid, const GridWindow& window,
                                   const ProgressStep& progress) override;
  // FloodplainSink::Add: the feature of `row` with that MultiPolygon.
  using FloodplainSink::Add;
  void Add(const SummaryRow& row, const ProductNumbers& products,
           std::unique_ptr<Shape> shape) override;
  // The layer flood_zones, polygonised from the grid of zone numbers.
  void AddZones(const std::vector<FloodZone>& zones, const std::string& grid,
                const GridWindow& window, const ProgressStep& progress) override;
  // The layer wse_lines, traced by GDAL_CG_FeedLine row by row.
  std::unique_ptr<SurfaceTracer> TraceSurface(const SummaryRow& row, const SurfaceLines& lines,
                                              const GridGeometry& grid,
                                              const GridWindow& window) override;
  void Close() override;

 private:
  // The pieces of cells of `window` of the grid file `grid` that hold a
  // value (with `by_value`, one MultiPolygon per value 1..pieces.size(),
  // else all in pieces[0]), placed on the map.
  void Polygonise(const std::string& grid, const GridWindow& window, const ProgressStep& progress,
                  bool by_value, std::vector<std::unique_ptr<OGRMultiPolygon>>& pieces) const;
  // A new layer of this GeoPackage. Throws MapError.
  OGRLayer* CreateLayer(const std::string& layer, int geometry_type);

  // Sets the product fields of `feature` from `row` and `numbers`.
  void SetProducts(OGRFeature& feature, const SummaryRow& row, const ProductNumbers& numbers) const;

  std::string name_;
  SummaryColumns columns_;
  ProductColumns products_;
  std::vector<std::string> product_fields_;  // ProductColumnNames, in order
  Warnings& warnings_;
  GDALDataset* dataset_ = nullptr;
  OGRLayer* layer_ = nullptr;
  std::string crs_wkt_;
  std::vector<std::string> zone_names_;  // of the zones written
  OGRLayer* wse_lines_ = nullptr;        // once made
  // profile_id, alias, description and depth_file of each profile added.
  std::vector<std::vector<std::string>> profiles_;
};
