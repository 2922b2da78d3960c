#include "mapping/gdal/GdalFloodMap.h"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>

#include "mapping/core/MapError.h"
#include "mapping/core/Warnings.h"
#include "mapping/gdal/GdalAccess.h"
#include "mapping/gdal/GdalErrors.h"

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Up to five names, then how many more.
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size() && i < 5; ++i) text += (i ? ", " : "") + Quoted(names[i]);
  if (names.size() > 5) text += " and " + std::to_string(names.size() - 5) + " more";
  return text;
}

// GDAL's placeholders for "no system" (a GeoPackage's srs_id -1 and 0) name
// none.
bool NamesNoSystem(const OGRSpatialReference* srs) {
  if (srs == nullptr) return true;
  const std::string name = srs->GetName() ? srs->GetName() : "";
  return name == "Undefined geographic SRS" || name == "Undefined Cartesian SRS";
}

SpatialReference Traditional(const OGRSpatialReference& srs) {
  SpatialReference copy(srs.Clone());
  copy->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return copy;
}

std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

struct TransformDeleter {
  void operator()(OGRCoordinateTransformation* t) const {
    OGRCoordinateTransformation::DestroyCT(t);
  }
};

// The way from `from` to `to`. Throws MapError naming `path`.
std::unique_ptr<OGRCoordinateTransformation, TransformDeleter> Transformation(
    const OGRSpatialReference& from, const OGRSpatialReference& to, const std::string& path,
    GdalErrorScope& errors) {
  std::unique_ptr<OGRCoordinateTransformation, TransformDeleter> transform(
      OGRCreateCoordinateTransformation(&from, &to));
  if (!transform) {
    throw MapError(path, 0,
                   errors.Reason("GDAL knows no way from its coordinate system " + CrsName(from) +
                                 " to " + CrsName(to)));
  }
  return transform;
}

}  // namespace

GdalFloodMap::GdalFloodMap(const std::string& path, const PolygonSelection& selection,
                           const TerrainLimits& limits, Warnings& warnings)
    : path_(path), warnings_(warnings), allow_remote_(limits.allow_remote) {
  GdalErrorScope errors(&warnings_, path_);
  GDALDataset* dataset =
      OpenGdalInput(path_, GdalInput::kFloodMap, allow_remote_, GDAL_OF_RASTER | GDAL_OF_VECTOR);
  if (dataset == nullptr) {
    throw MapError(
        path_, 0,
        errors.Reason("GDAL reads neither a grid nor polygons from it (not a flood map)"));
  }
  try {
    if (dataset->GetRasterCount() > 0) {
      // Before anything else is asked of it: a small VRT may declare a huge
      // grid.
      CheckComparisonCells(path_, static_cast<uint64_t>(dataset->GetRasterXSize()),
                           static_cast<uint64_t>(dataset->GetRasterYSize()), limits.max_cells);
      GDALRasterBand* band = dataset->GetRasterBand(1);
      depth_unit_ = band->GetUnitType();
      int has_nodata = 0;
      band->GetNoDataValue(&has_nodata);
      declares_nodata_ = has_nodata != 0;
      GDALClose(dataset);
      dataset = nullptr;
      dem_ = std::make_unique<GdalDem>(path_, limits, warnings_, true);
    } else if (dataset->GetLayerCount() > 0) {
      OpenPolygons(dataset, selection);
    } else {
      throw MapError(path_, 0, "holds neither a grid nor a vector layer (not a flood map)");
    }
  } catch (...) {
    if (dataset) GDALClose(dataset);
    throw;
  }
  if (dataset) GDALClose(dataset);
}

GdalFloodMap::~GdalFloodMap() {
  if (warped_) GDALClose(warped_);
  if (source_) GDALClose(source_);
}

void GdalFloodMap::OpenPolygons(GDALDataset* dataset, const PolygonSelection& selection) {
  OGRLayer* layer = ChooseLayer(dataset, selection);
  layer_name_ = layer->GetName();
  if (!NamesNoSystem(layer->GetSpatialRef())) {
    polygon_crs_ = std::make_unique<GdalMapCrs>(Traditional(*layer->GetSpatialRef()));
  }
  ReadPolygons(layer, selection);
}

OGRLayer* GdalFloodMap::ChooseLayer(GDALDataset* dataset, const PolygonSelection& selection) const {
  // Tables without geometry (QGIS's layer_styles, attribute tables) sit
  // beside the map's layers in a GeoPackage: only spatial layers count.
  auto spatial = [](OGRLayer* layer) { return layer->GetLayerDefn()->GetGeomFieldCount() > 0; };
  std::vector<std::string> layers, tables;
  for (OGRLayer* layer : dataset->GetLayers()) {
    (spatial(layer) ? layers : tables).push_back(layer->GetName());
  }
  if (selection.layer) {
    OGRLayer* layer = dataset->GetLayerByName(selection.layer->c_str());
    if (layer == nullptr) {
      throw MapError(path_, 0,
                     "has no layer " + Quoted(*selection.layer) +
                         "; its spatial layers: " + (layers.empty() ? "none" : Listed(layers)));
    }
    if (!spatial(layer)) {
      throw MapError(path_, 0,
                     "its layer " + Quoted(*selection.layer) +
                         " is a table without geometry; its spatial layers: " +
                         (layers.empty() ? "none" : Listed(layers)));
    }
    return layer;
  }
  if (layers.size() == 1) return dataset->GetLayerByName(layers[0].c_str());
  if (layers.empty()) {
    throw MapError(path_, 0,
                   "holds no spatial layer, only tables without geometry (" + Listed(tables) +
                       "): not a flood map");
  }
  const std::string own =
      selection.which.empty() ? "" : " (this map alone: --layer-" + selection.which + " NAME)";
  throw MapError(path_, 0,
                 "holds " + std::to_string(layers.size()) + " spatial layers (" + Listed(layers) +
                     "): give --layer NAME" + own);
}

void GdalFloodMap::ReadPolygons(OGRLayer* layer, const PolygonSelection& selection) {
  // A floodplain layer holds one feature per profile: one of them is taken.
  OGRFeatureDefn* fields = layer->GetLayerDefn();
  const int id = fields->GetFieldIndex("profile_id");
  const int names[] = {id, fields->GetFieldIndex("alias"), fields->GetFieldIndex("description")};
  std::vector<std::string> profiles;
  bool matched = false;
  uint64_t skipped = 0;
  layer->ResetReading();
  for (auto& feature : *layer) {
    if (id >= 0) {
      profiles.push_back(feature->GetFieldAsString(id));
      if (selection.profile) {
        bool match = false;
        for (int field : names) {
          match |= field >= 0 && *selection.profile == feature->GetFieldAsString(field);
        }
        if (!match) continue;
        matched = true;
      }
    }
    const OGRGeometry* geometry = feature->GetGeometryRef();
    if (geometry == nullptr || geometry->IsEmpty()) continue;
    const OGRwkbGeometryType type = wkbFlatten(geometry->getGeometryType());
    if (!OGR_GT_IsSubClassOf(type, wkbCurvePolygon) &&
        !OGR_GT_IsSubClassOf(type, wkbMultiSurface)) {
      ++skipped;
      continue;
    }
    // Curves as straight segments: the rasteriser takes those.
    polygons_.emplace_back(geometry->hasCurveGeometry() ? geometry->getLinearGeometry()
                                                        : geometry->clone());
  }
  if (skipped) {
    warnings_.Add(path_, 0,
                  std::to_string(skipped) + " features of layer " + Quoted(layer_name_) +
                      " are not polygons and are left out");
  }
  if (id < 0) return;
  has_profiles_ = true;
  CheckProfileChoice(selection, profiles, matched);
}

void GdalFloodMap::CheckProfileChoice(const PolygonSelection& selection,
                                      const std::vector<std::string>& profiles,
                                      bool matched) const {
  const std::string layer = Quoted(layer_name_);
  if (selection.profile && !matched) {
    throw MapError(path_, 0,
                   "layer " + layer + " has no profile " + Quoted(*selection.profile) +
                       " (alias, description or ID); its profiles: " + Listed(profiles));
  }
  if (!selection.profile && std::set<std::string>(profiles.begin(), profiles.end()).size() > 1) {
    throw MapError(path_, 0,
                   "layer " + layer + " holds the floodplains of " +
                       std::to_string(profiles.size()) + " profiles (" + Listed(profiles) +
                       "): give --profile NAME" +
                       (selection.which.empty()
                            ? ""
                            : " (this map alone: --profile-" + selection.which + " NAME)"));
  }
}

const MapCrs* GdalFloodMap::Crs() const {
  if (dem_) return dem_->Crs();
  return polygon_crs_.get();
}

const OGRSpatialReference* GdalFloodMap::Srs() const {
  const auto* crs = dynamic_cast<const GdalMapCrs*>(Crs());
  return crs ? &crs->Srs() : nullptr;
}

void GdalFloodMap::UseSystem(const MapCrs* crs) {
  const auto* gdal_crs = dynamic_cast<const GdalMapCrs*>(crs);
  if (crs != nullptr && gdal_crs == nullptr) {
    throw MapError(path_, 0, "a coordinate system that GDAL did not build");
  }
  const OGRSpatialReference* srs = gdal_crs ? &gdal_crs->Srs() : nullptr;
  GdalErrorScope errors(&warnings_, path_);
  const OGRSpatialReference* own = Srs();
  target_srs_.reset();
  if (own && srs && !SameCrs(*own, *srs)) target_srs_ = Traditional(*srs);
  if (dem_) {
    extent_ = ExtentOf(dem_->Grid());
    if (!target_srs_) return;
    auto transform = Transformation(*own, *target_srs_, path_, errors);
    MapExtent out;
    if (!transform->TransformBounds(extent_.xmin, extent_.ymin, extent_.xmax, extent_.ymax,
                                    &out.xmin, &out.ymin, &out.xmax, &out.ymax, 21)) {
      throw MapError(
          path_, 0,
          errors.Reason("its extent cannot be transformed into " + CrsName(*target_srs_)));
    }
    extent_ = out;
    return;
  }
  if (target_srs_) {
    auto transform = Transformation(*own, *target_srs_, path_, errors);
    for (auto& polygon : polygons_) {
      if (polygon->transform(transform.get()) != OGRERR_NONE) {
        throw MapError(
            path_, 0,
            errors.Reason("a polygon cannot be transformed into " + CrsName(*target_srs_)));
      }
    }
  }
  extent_ = {};
  envelopes_.clear();
  for (const auto& polygon : polygons_) {
    OGREnvelope envelope;
    polygon->getEnvelope(&envelope);
    envelopes_.push_back({envelope.MinX, envelope.MinY, envelope.MaxX, envelope.MaxY});
    extent_ = extent_.Union(envelopes_.back());
  }
}

void GdalFloodMap::UseGrid(const GridGeometry& grid) {
  grid_ = grid;
  if (!dem_) return;
  const GridGeometry& own = dem_->Grid();
  same_grid_ = !target_srs_ && own.width == grid.width && own.height == grid.height &&
               own.transform == grid.transform;
  if (same_grid_) return;
  const auto& t = grid.transform;
  if (t[2] != 0 || t[4] != 0 || !(t[1] > 0) || !(t[5] < 0)) {
    throw MapError(path_, 0,
                   "cannot be resampled onto the grid of the comparison: that grid is rotated or "
                   "not north-up");
  }
  GdalErrorScope errors(&warnings_, path_);
  source_ = OpenCheckedGdalInput(path_, GdalInput::kGrid, allow_remote_, GDAL_OF_RASTER);
  if (source_ == nullptr) throw MapError(path_, 0, errors.Reason("cannot open it again"));
  const MapExtent extent = ExtentOf(grid);
  // An alpha band says where the map has a cell (not beyond it, not its
  // no-data value, not masked): NaN and infinities come through as values,
  // so they are counted apart from the rest of the no data.
  std::vector<std::string> arguments = {"-of",
                                        "VRT",
                                        "-ot",
                                        "Float32",
                                        "-r",
                                        "near",
                                        "-dstalpha",
                                        "-te",
                                        Number(extent.xmin),
                                        Number(extent.ymin),
                                        Number(extent.xmax),
                                        Number(extent.ymax),
                                        "-ts",
                                        std::to_string(grid.width),
                                        std::to_string(grid.height)};
  if (target_srs_) {
    arguments.push_back("-t_srs");
    arguments.push_back(CrsWkt(target_srs_.get()));
  }
  std::vector<char*> list;
  for (std::string& argument : arguments) list.push_back(argument.data());
  list.push_back(nullptr);
  GDALWarpAppOptions* options = GDALWarpAppOptionsNew(list.data(), nullptr);
  GDALDatasetH source = source_;
  int usage_error = 0;
  warped_ = options
                ? GDALDataset::FromHandle(GDALWarp("", nullptr, 1, &source, options, &usage_error))
                : nullptr;
  GDALWarpAppOptionsFree(options);
  if (warped_ == nullptr) {
    throw MapError(path_, 0, errors.Reason("cannot be resampled onto the grid of the comparison"));
  }
}

void GdalFloodMap::ReadRows(int row0, int rows, float* values) {
  const size_t cells = static_cast<size_t>(rows) * grid_.width;
  if (!dem_) {
    RasterisePolygons(row0, rows, values);
    return;
  }
  if (same_grid_) {
    valid_.resize(cells);
    dem_->ReadRows(row0, rows, 0, grid_.width, grid_.width, values, valid_.data());
    uint64_t with_data = 0;
    for (size_t i = 0; i < cells; ++i) {
      with_data += valid_[i];
      if (!valid_[i]) values[i] = std::numeric_limits<float>::quiet_NaN();
    }
    count_.cells += cells;
    count_.with_data += with_data;
  } else {
    ReadWarpedRows(row0, rows, values);
  }
}

MapDataCount GdalFloodMap::DataCount() const {
  MapDataCount count = count_;
  if (same_grid_) count.undeclared = dem_->UndeclaredNoData();
  if (declares_nodata_) count.undeclared = 0;
  return count;
}

void GdalFloodMap::ReadWarpedRows(int row0, int rows, float* values) {
  const size_t cells = static_cast<size_t>(rows) * grid_.width;
  warped_rows_.resize(2 * cells);
  GdalErrorScope errors(&warnings_, path_);
  int bands[] = {1, 2};
  const GSpacing pixel = sizeof(float), line = pixel * grid_.width;
  if (warped_->RasterIO(GF_Read, 0, row0, grid_.width, rows, warped_rows_.data(), grid_.width, rows,
                        GDT_Float32, 2, bands, pixel, line, line * rows, nullptr) != CE_None) {
    throw MapError(path_, 0,
                   errors.Reason("cannot read rows " + std::to_string(row0) + " to " +
                                 std::to_string(row0 + rows - 1) + " on the comparison's grid"));
  }
  const float* alpha = warped_rows_.data() + cells;
  uint64_t with_data = 0, undeclared = 0;
  for (size_t i = 0; i < cells; ++i) {
    const float value = warped_rows_[i];
    const bool covered = alpha[i] > 0;
    const bool odd = CellValidity::Undeclared(value);
    undeclared += covered && odd;
    const bool valid = covered && !odd;
    with_data += valid;
    values[i] = valid ? value : std::numeric_limits<float>::quiet_NaN();
  }
  count_.cells += cells;
  count_.with_data += with_data;
  count_.undeclared += undeclared;
}

void GdalFloodMap::RasterisePolygons(int row0, int rows, float* values) {
  const size_t cells = static_cast<size_t>(rows) * grid_.width;
  std::fill(values, values + cells, 0.0f);
  GridGeometry strip = grid_;
  strip.height = rows;
  strip.transform[0] += row0 * grid_.transform[2];
  strip.transform[3] += row0 * grid_.transform[5];
  const MapExtent extent = ExtentOf(strip);
  std::vector<OGRGeometryH> here;
  for (size_t i = 0; i < polygons_.size(); ++i) {
    if (envelopes_[i].xmin <= extent.xmax && extent.xmin <= envelopes_[i].xmax &&
        envelopes_[i].ymin <= extent.ymax && extent.ymin <= envelopes_[i].ymax) {
      here.push_back(OGRGeometry::ToHandle(polygons_[i].get()));
    }
  }
  if (here.empty()) return;
  GdalErrorScope errors(&warnings_, path_);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDataset* memory =
      driver ? driver->Create("", grid_.width, rows, 1, GDT_Float32, nullptr) : nullptr;
  if (memory == nullptr) throw MapError(path_, 0, errors.Reason("cannot rasterise its polygons"));
  const int band = 1;
  const std::vector<double> burn(here.size(), 1.0);
  // Cell centres decide (no ALL_TOUCHED): a cell is wet when its centre is
  // inside a polygon.
  CPLErr result = memory->SetGeoTransform(strip.transform.data());
  if (result == CE_None) {
    result = GDALRasterizeGeometries(memory, 1, &band, static_cast<int>(here.size()), here.data(),
                                     nullptr, nullptr, burn.data(), nullptr, nullptr, nullptr);
  }
  if (result == CE_None) {
    result = memory->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, grid_.width, rows, values,
                                                grid_.width, rows, GDT_Float32, 0, 0, nullptr);
  }
  GDALClose(memory);
  if (result != CE_None) throw MapError(path_, 0, errors.Reason("cannot rasterise its polygons"));
}
