#include "mapping/gdal/GdalFloodplain.h"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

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
// band's dataset, and a mask band has none: the rings come in cell
// coordinates and are placed here.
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
      warnings_(warnings) {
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
                                const ProgressStep& progress, OGRMultiPolygon& wet) const {
  GdalErrorScope errors(&warnings_, name_);
  Dataset whole(GDALDataset::Open(grid.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr,
                                  nullptr));
  if (!whole) throw MapError(name_, 0, errors.Reason("cannot read the depth grid"));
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
    throw MapError(name_, 0, errors.Reason("cannot read the depth grid"));
  }
  // The mask of the depth band is 255 where a cell is wet, 0 elsewhere: as
  // both source and mask it gives one polygon per piece of wet cells.
  GDALRasterBand* mask = raster->GetRasterBand(1)->GetMaskBand();
  GDALDriver* memory_driver = GetGDALDriverManager()->GetDriverByName("Memory");
  Dataset memory(memory_driver ? memory_driver->Create("", 0, 0, 0, GDT_Unknown, nullptr)
                               : nullptr);
  OGRLayer* pieces = memory ? memory->CreateLayer("pieces", nullptr, wkbPolygon, nullptr) : nullptr;
  if (pieces == nullptr || GDALPolygonize(mask, mask, pieces, -1, nullptr, GdalProgress,
                                          const_cast<ProgressStep*>(&progress)) != CE_None) {
    throw MapError(name_, 0, errors.Reason("cannot polygonise the wet cells"));
  }
  pieces->ResetReading();
  for (auto& piece : *pieces) {
    if (OGRGeometry* geometry = piece->StealGeometry()) {
      PlaceOnMap(geometry, transform);
      wet.addGeometryDirectly(geometry);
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
  auto shape = std::make_unique<Polygons>();
  Polygonise(grid, window, progress, *shape->wet);
  return shape;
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

void GdalFloodplain::Close() {
  GdalErrorScope errors(&warnings_, name_);
  // The style QGIS applies when it opens the layer: as in the run's project.
  const FloodplainStyle style = StyleOfFloodplains(
      {"profile_id", "alias", "description", "depth_file", columns_.area}, profiles_);
  std::string failure;
  if (!WriteLayerStyles(*dataset_, {{"floodplain", FloodplainStyleQml(style)}}, &failure)) {
    throw MapError(name_, 0, errors.Reason(failure));
  }
  GDALDataset* dataset = dataset_;
  dataset_ = nullptr;
  GDALClose(dataset);
  if (errors.Failed()) {
    throw MapError(name_, 0, errors.Reason("cannot finish writing it"));
  }
}
