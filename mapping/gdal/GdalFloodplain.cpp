#include "mapping/gdal/GdalFloodplain.h"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "mapping/core/MapError.h"
#include "mapping/gdal/GdalErrors.h"
#include "mapping/gdal/GdalGrid.h"
#include "mapping/gdal/GdalLayerStyles.h"
#include "mapping/project/FloodProject.h"
#include "mapping/project/ProjectPlan.h"

namespace {

// GDALPolygonize places its polygons by the geotransform of the source
// band's dataset, and a mask band has none: polygonised from a mask, the
// rings come in cell coordinates and are placed here.
void PlaceOnMap(OGRGeometry* geometry, const double* t) {
  auto place = [t](OGRLinearRing* ring) {
    for (int i = 0; i < ring->getNumPoints(); ++i) {
      const double col = ring->getX(i), row = ring->getY(i);
      ring->setPoint(i, t[0] + col * t[1] + row * t[2], t[3] + col * t[4] + row * t[5]);
    }
  };
  if (auto* polygon = dynamic_cast<OGRPolygon*>(geometry)) {
    for (OGRLinearRing* ring : *polygon) place(ring);
  }
}

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

}  // namespace

GdalFloodplain::GdalFloodplain(const std::string& path, const std::string& name,
                               const std::string& crs_wkt, const FloodUnits& units,
                               const ProductColumns& products, Warnings& warnings)
    : name_(name),
      columns_(ColumnsIn(units)),
      products_(products),
      product_fields_(ProductColumnNames(products, units)),
      warnings_(warnings),
      crs_wkt_(crs_wkt) {
  GdalErrorScope errors(&warnings_, name_);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
  if (driver == nullptr) throw MapError("GDAL has no GPKG driver");
  dataset_ = driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (dataset_ == nullptr) throw MapError(name_, 0, errors.Reason("cannot create it"));
  OGRSpatialReference srs;
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const bool has_crs = !crs_wkt.empty() && srs.importFromWkt(crs_wkt.c_str()) == OGRERR_NONE;
  layer_ = dataset_->CreateLayer("floodplain", has_crs ? &srs : nullptr, wkbMultiPolygon, nullptr);
  if (layer_ == nullptr) throw MapError(name_, 0, errors.Reason("cannot create layer floodplain"));
  const struct {
    std::string name;
    OGRFieldType type;
    OGRFieldSubType subtype;
  } fields[] = {{"profile_id", OFTString, OFSTNone},
                {"alias", OFTString, OFSTNone},
                {"description", OFTString, OFSTNone},
                {"depth_file", OFTString, OFSTNone},
                {columns_.area, OFTReal, OFSTNone},
                {columns_.volume, OFTReal, OFSTNone},
                {columns_.max_depth, OFTReal, OFSTNone},
                {columns_.mean_depth, OFTReal, OFSTNone},
                {SummaryColumns::kCoverage, OFTReal, OFSTNone},
                {SummaryColumns::kComplete, OFTInteger, OFSTBoolean}};
  auto create = [&](const std::string& field, OGRFieldType type, OGRFieldSubType subtype) {
    OGRFieldDefn definition(field.c_str(), type);
    definition.SetSubType(subtype);
    if (layer_->CreateField(&definition) != OGRERR_NONE) {
      throw MapError(name_, 0, errors.Reason("cannot create field " + field));
    }
  };
  for (const auto& field : fields) create(field.name, field.type, field.subtype);
  for (const std::string& field : product_fields_) create(field, OFTReal, OFSTNone);
}

void GdalFloodplain::SetProducts(OGRFeature& feature, const SummaryRow& row,
                                 const ProductNumbers& numbers) const {
  // The values in the order of product_fields_; empty: NULL.
  std::vector<std::optional<double>> values;
  if (products_.velocity) {
    const bool known = numbers.VelocityKnown();
    values.push_back(known ? std::optional(numbers.velocity->max) : std::nullopt);
    values.push_back(known ? std::optional(numbers.velocity->mean) : std::nullopt);
  }
  for (size_t k = 0; k < products_.hazard_labels.size(); ++k) {
    values.push_back(
        numbers.HazardKnown()
            ? std::optional(k < numbers.hazard_area.size() ? numbers.hazard_area[k] : 0.0)
            : std::nullopt);
  }
  if (products_.chance) values.push_back(row.chance);
  for (size_t i = 0; i < values.size() && i < product_fields_.size(); ++i) {
    const int index = feature.GetFieldIndex(product_fields_[i].c_str());
    if (values[i]) {
      feature.SetField(index, *values[i]);
    } else {
      feature.SetFieldNull(index);
    }
  }
}

GdalFloodplain::~GdalFloodplain() {
  if (dataset_) GDALClose(dataset_);
}

void GdalFloodplain::Polygonise(const std::string& grid, const GridWindow& window,
                                const ProgressStep& progress, bool by_value,
                                std::vector<std::unique_ptr<OGRMultiPolygon>>& found) const {
  GdalErrorScope errors(&warnings_, name_);
  Dataset whole(GDALDataset::Open(grid.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr,
                                  nullptr));
  if (!whole) throw MapError(name_, 0, errors.Reason("cannot read the grid to polygonise"));
  // Only the window is polygonised (a virtual raster of it): the rest of a
  // large terrain model is dry.
  const std::string srcwin[] = {std::to_string(window.col0), std::to_string(window.row0),
                                std::to_string(window.cols), std::to_string(window.rows)};
  const char* arguments[] = {"-of",
                             "VRT",
                             "-srcwin",
                             srcwin[0].c_str(),
                             srcwin[1].c_str(),
                             srcwin[2].c_str(),
                             srcwin[3].c_str(),
                             nullptr};
  GDALTranslateOptions* options = GDALTranslateOptionsNew(const_cast<char**>(arguments), nullptr);
  Dataset raster(options ? GDALDataset::FromHandle(GDALTranslate("", whole.get(), options, nullptr))
                         : nullptr);
  GDALTranslateOptionsFree(options);
  double transform[6];
  if (!raster || raster->GetGeoTransform(transform) != CE_None) {
    throw MapError(name_, 0, errors.Reason("cannot read the grid to polygonise"));
  }
  // The band's mask is 255 where a cell holds a value, 0 elsewhere: as both
  // source and mask it gives one polygon per piece of such cells; with the
  // band as source, one per piece of one value, the value in field 0.
  GDALRasterBand* band = raster->GetRasterBand(1);
  GDALRasterBand* mask = band->GetMaskBand();
  GDALDriver* memory_driver = GetGDALDriverManager()->GetDriverByName("Memory");
  Dataset memory(memory_driver ? memory_driver->Create("", 0, 0, 0, GDT_Unknown, nullptr)
                               : nullptr);
  OGRLayer* pieces = memory ? memory->CreateLayer("pieces", nullptr, wkbPolygon, nullptr) : nullptr;
  OGRFieldDefn value("value", OFTInteger);
  if (pieces == nullptr || pieces->CreateField(&value) != OGRERR_NONE ||
      GDALPolygonize(by_value ? band : mask, mask, pieces, by_value ? 0 : -1, nullptr, GdalProgress,
                     const_cast<ProgressStep*>(&progress)) != CE_None) {
    throw MapError(name_, 0, errors.Reason("cannot polygonise the grid"));
  }
  pieces->ResetReading();
  for (auto& piece : *pieces) {
    const size_t k = by_value ? static_cast<size_t>(piece->GetFieldAsInteger(0)) - 1 : 0;
    if (k >= found.size()) continue;
    if (OGRGeometry* geometry = piece->StealGeometry()) {
      if (!by_value) PlaceOnMap(geometry, transform);
      found[k]->addGeometryDirectly(geometry);
    }
  }
}

namespace {

struct Polygons : FloodplainSink::Shape {
  std::unique_ptr<OGRMultiPolygon> wet = std::make_unique<OGRMultiPolygon>();
};

}  // namespace

std::unique_ptr<FloodplainSink::Shape> GdalFloodplain::MakeShape(const std::string& grid,
                                                                 const GridWindow& window,
                                                                 const ProgressStep& progress) {
  std::vector<std::unique_ptr<OGRMultiPolygon>> wet;
  wet.push_back(std::make_unique<OGRMultiPolygon>());
  Polygonise(grid, window, progress, false, wet);
  auto shape = std::make_unique<Polygons>();
  shape->wet = std::move(wet[0]);
  return shape;
}

OGRLayer* GdalFloodplain::CreateLayer(const std::string& name, int geometry_type) {
  GdalErrorScope errors(&warnings_, name_);
  OGRSpatialReference srs;
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const bool has_crs = !crs_wkt_.empty() && srs.importFromWkt(crs_wkt_.c_str()) == OGRERR_NONE;
  OGRLayer* layer = dataset_->CreateLayer(name.c_str(), has_crs ? &srs : nullptr,
                                          static_cast<OGRwkbGeometryType>(geometry_type), nullptr);
  if (layer == nullptr) throw MapError(name_, 0, errors.Reason("cannot create layer " + name));
  return layer;
}

void GdalFloodplain::Add(const SummaryRow& row, const ProductNumbers& products,
                         std::unique_ptr<Shape> shape) {
  GdalErrorScope errors(&warnings_, name_);
  OGRFeature feature(layer_->GetLayerDefn());
  // Nothing wet: no geometry (an empty one is not stored consistently).
  if (row.stats.wet_cells > 0 && shape) {
    feature.SetGeometryDirectly(static_cast<Polygons&>(*shape).wet.release());
  }
  feature.SetField("profile_id", row.profile_id.c_str());
  feature.SetField("alias", row.alias.c_str());
  feature.SetField("description", row.description.c_str());
  feature.SetField("depth_file", row.depth_file.c_str());
  feature.SetField(columns_.area.c_str(), row.stats.area);
  feature.SetField(columns_.volume.c_str(), row.stats.volume);
  feature.SetField(columns_.max_depth.c_str(), row.stats.max_depth);
  if (row.stats.wet_cells) {
    feature.SetField(columns_.mean_depth.c_str(), row.stats.MeanDepth());
  } else {
    feature.SetFieldNull(feature.GetFieldIndex(columns_.mean_depth.c_str()));
  }
  if (row.coverage) {
    feature.SetField(SummaryColumns::kCoverage, 100 * *row.coverage);
  } else {
    feature.SetFieldNull(feature.GetFieldIndex(SummaryColumns::kCoverage));
  }
  feature.SetField(SummaryColumns::kComplete, row.Complete() ? 1 : 0);
  SetProducts(feature, row, products);
  if (layer_->CreateFeature(&feature) != OGRERR_NONE) {
    throw MapError(name_, 0, errors.Reason("cannot write the floodplain of " + row.alias));
  }
  profiles_.push_back({row.profile_id, row.alias, row.description, row.depth_file});
}

void GdalFloodplain::AddZones(const std::vector<FloodZone>& zones, const std::string& grid,
                              const GridWindow& window, const ProgressStep& progress) {
  GdalErrorScope errors(&warnings_, name_);
  OGRLayer* layer = CreateLayer("flood_zones", wkbMultiPolygon);
  const struct {
    std::string name;
    OGRFieldType type;
  } fields[] = {{"zone", OFTString},
                {"chance_min_pct", OFTReal},
                {"chance_max_pct", OFTReal},
                {columns_.area, OFTReal}};
  for (const auto& field : fields) {
    OGRFieldDefn definition(field.name.c_str(), field.type);
    if (layer->CreateField(&definition) != OGRERR_NONE) {
      throw MapError(name_, 0, errors.Reason("cannot create field " + field.name));
    }
  }
  std::vector<std::unique_ptr<OGRMultiPolygon>> pieces;
  for (size_t k = 0; k < zones.size(); ++k) pieces.push_back(std::make_unique<OGRMultiPolygon>());
  if (window.cols > 0 && window.rows > 0) Polygonise(grid, window, progress, true, pieces);
  for (size_t k = 0; k < zones.size(); ++k) {
    OGRFeature feature(layer->GetLayerDefn());
    // A zone without a cell has no geometry, as a dry floodplain has none.
    if (zones[k].cells > 0) feature.SetGeometryDirectly(pieces[k].release());
    feature.SetField("zone", zones[k].name.c_str());
    feature.SetField("chance_min_pct", zones[k].chance);
    if (zones[k].below) {
      feature.SetField("chance_max_pct", *zones[k].below);
    } else {
      feature.SetFieldNull(feature.GetFieldIndex("chance_max_pct"));
    }
    feature.SetField(columns_.area.c_str(), zones[k].area);
    if (layer->CreateFeature(&feature) != OGRERR_NONE) {
      throw MapError(name_, 0, errors.Reason("cannot write the zone " + zones[k].name));
    }
    zone_names_.push_back(zones[k].name);
  }
}

namespace {

// One profile's water-surface lines, traced by GDAL's contour generator
// from the rows of its window as they pass; each line written as a feature
// as soon as GDAL closes it, in one transaction.
class GdalSurfaceTracer : public SurfaceTracer {
 public:
  GdalSurfaceTracer(GDALDataset& dataset, OGRLayer& layer, const std::string& name,
                    const SummaryRow& row, const SurfaceLines& lines, const GridGeometry& grid,
                    const GridWindow& window, Warnings& warnings)
      : dataset_(dataset),
        layer_(layer),
        name_(name),
        row_(row),
        lines_(lines),
        grid_(grid),
        window_(window),
        warnings_(warnings),
        line_(std::max(window.cols, 1)) {
    GdalErrorScope errors(&warnings_, name_);
    generator_ = GDAL_CG_Create(std::max(window.cols, 1), std::max(window.rows, 1), TRUE,
                                kGridNoData, lines.interval, 0, &GdalSurfaceTracer::Write, this);
    if (generator_ == nullptr) {
      throw MapError(name_, 0, errors.Reason("cannot trace the water-surface lines"));
    }
    if (dataset_.StartTransaction() != OGRERR_NONE) {
      throw MapError(name_, 0, errors.Reason("cannot write the water-surface lines"));
    }
    in_transaction_ = true;
  }
  ~GdalSurfaceTracer() override {
    if (generator_) GDAL_CG_Destroy(generator_);
    if (in_transaction_) dataset_.RollbackTransaction();
  }
  GdalSurfaceTracer(const GdalSurfaceTracer&) = delete;
  GdalSurfaceTracer& operator=(const GdalSurfaceTracer&) = delete;

  void AddRows(const Strip& strip, const float* values) override {
    for (int r = strip.row0; r < strip.row0 + strip.rows; ++r) {
      if (r < window_.row0 + fed_) continue;
      while (window_.row0 + fed_ < r && fed_ < window_.rows) FeedDry();
      if (fed_ >= window_.rows) return;
      const float* row = values + static_cast<size_t>(r - strip.row0) * strip.width;
      for (int c = 0; c < window_.cols; ++c) line_[c] = row[window_.col0 + c];
      Feed();
    }
  }

  void Finish() override {
    while (fed_ < std::max(window_.rows, 1)) FeedDry();
    GdalErrorScope errors(&warnings_, name_);
    // The generator writes the lines it still holds as it goes.
    GDAL_CG_Destroy(generator_);
    generator_ = nullptr;
    if (!failure_.empty()) throw MapError(name_, 0, failure_);
    in_transaction_ = false;
    if (dataset_.CommitTransaction() != OGRERR_NONE) {
      throw MapError(name_, 0, errors.Reason("cannot write the water-surface lines"));
    }
  }

 private:
  void FeedDry() {
    std::fill(line_.begin(), line_.end(), double{kGridNoData});
    Feed();
  }
  void Feed() {
    GdalErrorScope errors(&warnings_, name_);
    if (GDAL_CG_FeedLine(generator_, line_.data()) != CE_None) {
      throw MapError(
          name_, 0,
          failure_.empty() ? errors.Reason("cannot trace the water-surface lines") : failure_);
    }
    ++fed_;
  }

  // GDAL's points are in the window's cell coordinates (a cell's centre at
  // half a cell in).
  static CPLErr Write(double level, int points, double* x, double* y, void* data) {
    auto* self = static_cast<GdalSurfaceTracer*>(data);
    auto line = std::make_unique<OGRLineString>();
    line->setNumPoints(points);
    for (int i = 0; i < points; ++i) {
      const XY at = self->grid_.ToMap({self->window_.col0 + x[i], self->window_.row0 + y[i]});
      line->setPoint(i, at.x, at.y);
    }
    OGRFeature feature(self->layer_.GetLayerDefn());
    feature.SetGeometryDirectly(line.release());
    feature.SetField("elevation", self->Elevation(level));
    if (self->lines_.unit.empty()) {
      feature.SetFieldNull(feature.GetFieldIndex("unit"));
    } else {
      feature.SetField("unit", self->lines_.unit.c_str());
    }
    feature.SetField("profile_id", self->row_.profile_id.c_str());
    feature.SetField("profile", self->row_.description.c_str());
    if (self->layer_.CreateFeature(&feature) != OGRERR_NONE) {
      if (self->failure_.empty()) self->failure_ = "cannot write the water-surface lines";
      return CE_Failure;
    }
    return CE_None;
  }

  // The level as a whole multiple of the interval, written as people would
  // (10.3, not 10.300000000000001).
  double Elevation(double level) const {
    char text[40];
    std::snprintf(text, sizeof text, "%.12g",
                  std::round(level / lines_.interval) * lines_.interval);
    return std::strtod(text, nullptr);
  }

  GDALDataset& dataset_;
  OGRLayer& layer_;
  std::string name_;
  SummaryRow row_;
  SurfaceLines lines_;
  GridGeometry grid_;
  GridWindow window_;
  Warnings& warnings_;
  std::vector<double> line_;
  GDALContourGeneratorH generator_ = nullptr;
  int fed_ = 0;
  bool in_transaction_ = false;
  std::string failure_;
};

}  // namespace

std::unique_ptr<SurfaceTracer> GdalFloodplain::TraceSurface(const SummaryRow& row,
                                                            const SurfaceLines& lines,
                                                            const GridGeometry& grid,
                                                            const GridWindow& window) {
  GdalErrorScope errors(&warnings_, name_);
  OGRLayer* layer = wse_lines_;
  if (layer == nullptr) {
    layer = wse_lines_ = CreateLayer("wse_lines", wkbLineString);
    for (const auto& [field, type] :
         {std::pair{"elevation", OFTReal}, std::pair{"unit", OFTString},
          std::pair{"profile_id", OFTString}, std::pair{"profile", OFTString}}) {
      OGRFieldDefn definition(field, type);
      if (layer->CreateField(&definition) != OGRERR_NONE) {
        throw MapError(name_, 0, errors.Reason(std::string("cannot create field ") + field));
      }
    }
  }
  return std::make_unique<GdalSurfaceTracer>(*dataset_, *layer, name_, row, lines, grid, window,
                                             warnings_);
}

void GdalFloodplain::Close() {
  GdalErrorScope errors(&warnings_, name_);
  // The style QGIS applies when it opens the layer: as in the run's project.
  const FloodplainStyle style = StyleOfFloodplains(
      {"profile_id", "alias", "description", "depth_file", columns_.area}, profiles_);
  std::vector<LayerStyleRow> styles = {{"floodplain", FloodplainStyleQml(style)}};
  if (!zone_names_.empty()) {
    styles.push_back({"flood_zones", FloodplainStyleQml(StyleOfZones(zone_names_))});
  }
  if (wse_lines_) {
    styles.push_back({"wse_lines", LineStyleQml(StyleOfSurfaceLines())});
  }
  std::string failure;
  if (!WriteLayerStyles(*dataset_, styles, &failure)) {
    throw MapError(name_, 0, errors.Reason(failure));
  }
  GDALDataset* dataset = dataset_;
  dataset_ = nullptr;
  GDALClose(dataset);
  if (errors.Failed()) {
    throw MapError(name_, 0, errors.Reason("cannot finish writing it"));
  }
}
