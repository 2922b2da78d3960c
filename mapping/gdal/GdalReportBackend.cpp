/*
 * Reads grids and GeoPackage layers into plain structures that map sheets can be drawn from.
 * ReadGrid gives a grid's placement, classes, range and system, ReadValues resamples its cells
 * onto a box of the sheet, and ReadLayer turns features into lists of points with their fields as
 * text. ReadLayer's `onto` takes WKT such as SystemOf puts into a grid's system, which brings
 * layers and grids together. Each call opens its file anew and closes it on return, so no dataset
 * is shared between calls.
 */
#include "mapping/gdal/GdalReportBackend.h"

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <memory>

#include "mapping/core/MapError.h"
#include "mapping/gdal/GdalAccess.h"
#include "mapping/gdal/GdalConfig.h"
#include "mapping/gdal/GdalErrors.h"

namespace {

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

// `errors` must be the caller's scope, already in place, since Reason reports what GDAL raised
// during the open. A dataset without bands is refused too, so callers may take band 1 unchecked.
Dataset OpenGrid(const std::string& path, GdalErrorScope& errors, const std::string& name) {
  Dataset dataset(
      OpenGdalInput(path, GdalInput::kGrid, false, GDAL_OF_RASTER | GDAL_OF_VERBOSE_ERROR));
  if (!dataset || dataset->GetRasterCount() < 1) {
    throw MapError(name, 0, errors.Reason("cannot read it as a grid"));
  }
  return dataset;
}

// Without a system every member keeps its default. The id needs both parts, "EPSG" and "2272"
// giving "EPSG:2272", and stays empty otherwise.
MapSystem SystemOf(const OGRSpatialReference* srs) {
  MapSystem system;
  if (srs == nullptr || srs->IsEmpty()) return system;
  if (const char* name = srs->GetName()) system.name = name;
  const char* authority = srs->GetAuthorityName(nullptr);
  const char* code = srs->GetAuthorityCode(nullptr);
  if (authority && code) system.id = std::string(authority) + ":" + code;
  system.geographic = srs->IsGeographic();
  // `metres` is set only for a system that is not geographic: it is the length of one unit, 0.3048
  // for the international foot. Degrees have no fixed length, so there it keeps its default.
  if (system.geographic) {
    system.unit = "degree";
  } else {
    const char* unit = nullptr;
    system.metres = srs->GetLinearUnits(&unit);
    if (unit) system.unit = unit;
  }
  char* wkt = nullptr;
  const char* options[] = {"FORMAT=WKT2_2019", nullptr};
  if (srs->exportToWkt(&wkt, options) == OGRERR_NONE && wkt) system.wkt = wkt;
  CPLFree(wkt);
  return system;
}

// The named classes of a paletted band: their category names, else the
// CLASS_<value> items vadrel-map's class grids keep.
std::vector<GridClass> ClassesOf(GDALRasterBand& band) {
  // Values without a name are left out, so a palette with no names at all gives no classes, as
  // does a band without a colour table.
  std::vector<GridClass> classes;
  const GDALColorTable* colours = band.GetColorTable();
  if (colours == nullptr) return classes;
  int has_nodata = 0;
  const double nodata = band.GetNoDataValue(&has_nodata);
  char** names = band.GetCategoryNames();
  for (int value = 0; value < colours->GetColorEntryCount(); ++value) {
    if (has_nodata && value == nodata) continue;
    std::string name;
    // An empty category name does not end the search: the CLASS_ item is tried next, for value 3
    // CLASS_3.
    if (names && value < CSLCount(names)) name = names[value];
    if (name.empty()) {
      const char* item = band.GetMetadataItem(("CLASS_" + std::to_string(value)).c_str());
      if (item) name = item;
    }
    if (name.empty()) continue;
    const GDALColorEntry* entry = colours->GetColorEntry(value);
    classes.push_back({value, name, {uint8_t(entry->c1), uint8_t(entry->c2), uint8_t(entry->c3)}});
  }
  return classes;
}

// Flattens a geometry into open or closed runs of points by calling itself on its members. Outer
// rings and holes land in the same list with nothing to tell them apart: two polygons, one with a
// hole, give three parts. Points add nothing.
void AddParts(const OGRGeometry* geometry, std::vector<std::vector<XY>>& parts) {
  if (geometry == nullptr) return;
  const OGRwkbGeometryType type = wkbFlatten(geometry->getGeometryType());
  // Covers the multi types as well, which OGR derives from the collection.
  if (OGR_GT_IsSubClassOf(type, wkbGeometryCollection)) {
    for (const OGRGeometry* part : *geometry->toGeometryCollection()) AddParts(part, parts);
    return;
  }
  if (OGR_GT_IsCurve(type) || OGR_GT_IsSurface(type)) {
    if (geometry->hasCurveGeometry()) {
      std::unique_ptr<OGRGeometry> linear(geometry->getLinearGeometry());
      // Arcs are replaced by short straight segments first. The second test stops the recursion
      // from going on for ever should the result still hold a curve.
      if (linear && !linear->hasCurveGeometry()) AddParts(linear.get(), parts);
      return;
    }
  }
  if (type == wkbPolygon) {
    for (const OGRLinearRing* ring : *geometry->toPolygon()) AddParts(ring, parts);
    return;
  }
  if (type == wkbLineString || type == wkbLinearRing) {
    std::vector<XY> points;
    for (const OGRPoint& p : *geometry->toLineString()) points.push_back({p.getX(), p.getY()});
    // A single point draws no line, so such a run is dropped.
    if (points.size() >= 2) parts.push_back(std::move(points));
  }
}

}  // namespace

MapGrid GdalReportBackend::ReadGrid(const std::string& path, const std::string& name) {
  GdalErrorScope errors(&warnings_, name);
  Dataset dataset = OpenGrid(path, errors, name);
  GDALRasterBand& band = *dataset->GetRasterBand(1);
  MapGrid grid;
  grid.grid.width = dataset->GetRasterXSize();
  grid.grid.height = dataset->GetRasterYSize();
  // A grid that cannot be placed is an error here, because both its position and its cell size
  // come from the transform.
  if (dataset->GetGeoTransform(grid.grid.transform.data()) != CE_None) {
    throw MapError(name, 0, "has no georeferencing: it cannot be put on a map");
  }
  grid.description = band.GetDescription();
  grid.unit = band.GetUnitType();
  grid.classes = ClassesOf(band);
  grid.system = SystemOf(dataset->GetSpatialRef());
  // The range from the overviews where there are any: enough for a legend.
  double range[2] = {0, 0};
  // TRUE accepts an approximate range, so single cells may lie outside min and max. On failure
  // both keep their defaults.
  if (band.ComputeRasterMinMax(TRUE, range) == CE_None) {
    grid.min = range[0];
    grid.max = range[1];
  }
  errors.Clear();  // a grid without a value has no range
  return grid;
}

// Returns cols × rows values, row by row from the top, with NaN where the grid has no data. For
// `classes` the most common value is taken, since an average of classes 1 and 3 would give 2, a
// class that may not be there at all.
std::vector<float> GdalReportBackend::ReadValues(const std::string& path, const std::string& name,
                                                 const MapBox& box, int cols, int rows,
                                                 bool classes) {
  GdalErrorScope errors(&warnings_, name);
  const GdalThreadsHere decoding(threads_);
  Dataset source = OpenGrid(path, errors, name);
  // Warped onto the sheet's cells in memory: GDAL picks the overview level,
  // leaves no data beyond the grid's edges and averages only cells with data.
  const std::string te[] = {std::to_string(box.min_x), std::to_string(box.min_y),
                            std::to_string(box.max_x), std::to_string(box.max_y)};
  // These strings must outlive `argv`, which only points into them. The size given here is also
  // what the read below relies on.
  const std::string ts[] = {std::to_string(cols), std::to_string(rows)};
  // clang-format off
  const char* argv[] = {
      "-of", "MEM", "-ot", "Float32",
      "-te", te[0].c_str(), te[1].c_str(), te[2].c_str(), te[3].c_str(),
      "-ts", ts[0].c_str(), ts[1].c_str(),
      "-r", classes ? "mode" : "average",
      "-dstnodata", "nan", "-wo", "INIT_DEST=NO_DATA",
      // Chunks of 32 MB: the terrain model's read stays well inside a run's
      // memory, at the same speed.
      "-wm", "32",
      nullptr};
  // clang-format on
  GDALWarpAppOptions* options = GDALWarpAppOptionsNew(const_cast<char**>(argv), nullptr);
  if (options == nullptr) throw MapError(name, 0, errors.Reason("cannot read it onto the map"));
  GDALDatasetH sources[] = {GDALDataset::ToHandle(source.get())};
  int usage = 0;
  Dataset warped(GDALDataset::FromHandle(GDALWarp("", nullptr, 1, sources, options, &usage)));
  // Freed before the result is tested, so that a failed warp does not leak the options.
  GDALWarpAppOptionsFree(options);
  if (!warped) throw MapError(name, 0, errors.Reason("cannot read it onto the map"));
  // The cast comes before the product: 50000 by 50000 cells would overflow an int.
  std::vector<float> values(static_cast<size_t>(cols) * rows);
  if (warped->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, cols, rows, values.data(), cols, rows,
                                         GDT_Float32, 0, 0, nullptr) != CE_None) {
    throw MapError(name, 0, errors.Reason("cannot read it onto the map"));
  }
  return values;
}

// Gives nullopt only when the GeoPackage has no layer of that name; a layer with nothing to draw
// comes back with no features.
std::optional<MapLayer> GdalReportBackend::ReadLayer(const std::string& path,
                                                     const std::string& name,
                                                     const std::string& layer_name,
                                                     const std::string& onto) {
  GdalErrorScope errors(&warnings_, name);
  Dataset dataset(
      OpenGdalInput(path, GdalInput::kGeoPackage, false, GDAL_OF_VECTOR | GDAL_OF_VERBOSE_ERROR));
  if (!dataset) throw MapError(name, 0, errors.Reason("cannot read it as a GeoPackage"));
  OGRLayer* layer = dataset->GetLayerByName(layer_name.c_str());
  // Drops what the open and the lookup may have raised, so that the test after the loop speaks of
  // reading the features alone.
  errors.Clear();
  if (layer == nullptr) return std::nullopt;
  MapLayer found;
  found.name = layer_name;
  found.polygons = OGR_GT_IsSurface(wkbFlatten(layer->GetGeomType())) ||
                   OGR_GT_IsSubClassOf(wkbFlatten(layer->GetGeomType()), wkbMultiSurface);
  // Onto the grids' system, when the layer is in another.
  std::unique_ptr<OGRCoordinateTransformation> transform;
  const OGRSpatialReference* from = layer->GetSpatialRef();
  OGRSpatialReference to;
  // If either system is missing, `onto` cannot be parsed or both are the same, no transformation
  // is made and the coordinates are taken as they stand.
  if (from && !onto.empty() && to.importFromWkt(onto.c_str()) == OGRERR_NONE &&
      !from->IsSame(&to)) {
    OGRSpatialReference source(*from);
    // Fixes the order to x, then y, on both sides. Under EPSG:4326's own axis order latitude would
    // come first and the map would be transposed. The copy is needed because the layer's system is
    // const.
    source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    to.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    transform.reset(OGRCreateCoordinateTransformation(&source, &to));
    if (!transform) {
      throw MapError(name, 0, errors.Reason("cannot put its layer " + layer_name + " on the maps"));
    }
  }
  OGRFeatureDefn* definition = layer->GetLayerDefn();
  layer->ResetReading();
  for (auto& feature : *layer) {
    MapFeature out;
    OGRGeometry* geometry = feature->GetGeometryRef();
    if (geometry && transform && geometry->transform(transform.get()) != OGRERR_NONE) continue;
    AddParts(geometry, out.parts);
    // A feature without a line or ring is left out together with its fields.
    if (out.parts.empty()) continue;
    for (int i = 0; i < definition->GetFieldCount(); ++i) {
      out.fields[definition->GetFieldDefn(i)->GetNameRef()] =
          feature->IsFieldSetAndNotNull(i) ? feature->GetFieldAsString(i) : "";
    }
    found.features.push_back(std::move(out));
  }
  // The loop ends in the same way at the last feature and at a failed read, so only the recorded
  // errors show that the layer was cut short.
  if (errors.Failed())
    throw MapError(name, 0, errors.Reason("cannot read its layer " + layer_name));
  return found;
}
