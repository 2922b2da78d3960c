#include "mapping/gdal/GdalOutput.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <fcntl.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>

#include "mapping/core/MapError.h"
#include "mapping/core/Warnings.h"
#include "mapping/geometry/CrsRules.h"
#include "mapping/layers/LayerStyles.h"

namespace {

// Features per GeoPackage transaction: large enough that commits cost
// nothing, small enough that the journal stays small.
constexpr size_t kBatchSize = 100000;

OGRwkbGeometryType OgrGeometryType(GeometryType type) {
  switch (type) {
    case GeometryType::kNone:
      return wkbNone;
    case GeometryType::kPoint:
      return wkbPoint;
    case GeometryType::kPointZ:
      return wkbPoint25D;
    case GeometryType::kLineString:
      return wkbLineString;
    case GeometryType::kLineStringZ:
      return wkbLineString25D;
    case GeometryType::kLineStringM:
      return wkbLineStringM;
    case GeometryType::kPolygon:
      return wkbPolygon;
    case GeometryType::kMultiPolygon:
      return wkbMultiPolygon;
  }
  return wkbUnknown;
}

// Drivers are registered once; for a GeoPackage only its own, since every
// driver registered costs memory (some 8 MB for all of them).
void RegisterGdal(const std::string& driver) {
  static bool all_registered = false;
  if (driver == "GPKG") {
    RegisterOGRGeoPackage();
  } else if (!all_registered) {
    GDALAllRegister();
    all_registered = true;
  }
}

// The extension of a driver's files: DMD_EXTENSION, else the longest of
// DMD_EXTENSIONS ("geojson" rather than "json").
std::string DriverExtension(GDALDriver* driver) {
  const char* single = driver->GetMetadataItem(GDAL_DMD_EXTENSION);
  if (single && *single) return single;
  std::string best;
  const char* list = driver->GetMetadataItem(GDAL_DMD_EXTENSIONS);
  std::istringstream words(list ? list : "");
  for (std::string word; words >> word;) {
    if (word.size() > best.size()) best = word;
  }
  return best;
}

// SQLite's settings for a GeoPackage while it is created: it is the hidden
// partial output, removed when the run fails, so a journal and a disk flush
// at every commit protect nothing (a run killed half-way leaves only the
// partial file). Neither setting is stored in the file: opened again, it is
// an ordinary GeoPackage. A setting the user gave (the environment or
// --config) holds.
class BulkLoadSettings {
 public:
  BulkLoadSettings() {
    for (const char* name : {"OGR_SQLITE_JOURNAL", "OGR_SQLITE_SYNCHRONOUS"}) {
      if (CPLGetConfigOption(name, nullptr) != nullptr) continue;
      CPLSetThreadLocalConfigOption(name, "OFF");
      set_.push_back(name);
    }
  }
  ~BulkLoadSettings() {
    for (const char* name : set_) CPLSetThreadLocalConfigOption(name, nullptr);
  }
  BulkLoadSettings(const BulkLoadSettings&) = delete;
  BulkLoadSettings& operator=(const BulkLoadSettings&) = delete;

 private:
  std::vector<const char*> set_;
};

// Flushes the file `path` to the disk, once, before it is renamed into place:
// without SQLite's flushes at each commit, this keeps a power failure from
// leaving a half-written file under the output's name. Returns false, with
// errno, when that fails.
bool FlushToDisk(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return flushed;
}

}  // namespace

// GDAL reports through a handler per thread: warnings become ours, failures
// are kept for the error that the failing call raises.
struct GdalOutput::ErrorScope {
  explicit ErrorScope(GdalOutput* output) { CPLPushErrorHandlerEx(Handler, output); }
  ~ErrorScope() { CPLPopErrorHandler(); }
  static void CPL_STDCALL Handler(CPLErr level, CPLErrorNum, const char* message) {
    auto* output = static_cast<GdalOutput*>(CPLGetErrorHandlerUserData());
    std::string text = message ? message : "";
    if (level == CE_Warning) {
      output->warnings_.Add(output->display_name_, 0, "GDAL: " + text);
    } else if (level >= CE_Failure) {
      output->last_error_ = text;
    }
  }
};

struct GdalOutput::LayerOut {
  OGRLayer* layer = nullptr;
  OGRFeature* feature = nullptr;
  GeometryType geometry = GeometryType::kNone;
  std::vector<FieldType> fields;
  GDALDataset* dataset = nullptr;
  ~LayerOut() { OGRFeature::DestroyFeature(feature); }
};

OutputFormat FindOutputFormat(const std::string& driver_name) {
  OutputFormat format;
  format.driver = driver_name.empty() ? "GPKG" : driver_name;
  RegisterGdal(format.driver);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(format.driver.c_str());
  if (driver == nullptr || driver->GetMetadataItem(GDAL_DCAP_VECTOR) == nullptr) {
    throw MapError("--format: GDAL has no vector driver named '" + format.driver +
                   "' (ogrinfo --formats lists them)");
  }
  if (driver->GetMetadataItem(GDAL_DCAP_CREATE) == nullptr) {
    throw MapError("--format: GDAL's driver '" + format.driver + "' cannot create files");
  }
  format.folder = driver->GetMetadataItem(GDAL_DCAP_MULTIPLE_VECTOR_LAYERS) == nullptr;
  format.extension = DriverExtension(driver);
  return format;
}

GdalOutput::GdalOutput(OutputFormat format, std::string path, std::string display_name,
                       SpatialReference crs, Warnings& warnings, std::string source)
    : format_(std::move(format)),
      path_(std::move(path)),
      display_name_(std::move(display_name)),
      crs_(std::move(crs)),
      warnings_(warnings),
      source_(std::move(source)),
      error_scope_(std::make_unique<ErrorScope>(this)) {
  RegisterGdal(format_.driver);
  if (crs_) crs_description_ = CrsName(*crs_) + " (from --crs)";
  if (format_.folder) {
    std::error_code error;
    if (!std::filesystem::create_directory(path_, error)) {
      throw MapError(display_name_, 0, "cannot create the folder: " + error.message());
    }
    return;
  }
  GDALDataset* dataset = CreateDataset(path_, format_.driver);
  if (dataset->TestCapability(ODsCRandomLayerWrite)) {
    datasets_.push_back(dataset);
    return;
  }
  // The layers are written one after the other at the end, from a stage.
  GDALClose(dataset);
  std::error_code error;
  std::filesystem::remove_all(path_, error);
  stage_path_ = path_ + ".stage.gpkg";
  std::filesystem::remove(stage_path_, error);
  datasets_.push_back(CreateDataset(stage_path_, "GPKG"));
}

GdalOutput::~GdalOutput() {
  layers_.clear();
  for (GDALDataset* dataset : datasets_) GDALClose(dataset);
  if (!stage_path_.empty()) {
    std::error_code error;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
      std::filesystem::remove(stage_path_ + suffix, error);
    }
  }
}

void GdalOutput::Fail(const std::string& what) {
  throw MapError(display_name_, 0, what + (last_error_.empty() ? "" : ": " + last_error_));
}

GDALDataset* GdalOutput::CreateDataset(const std::string& path, const std::string& driver_name) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_name.c_str());
  last_error_.clear();
  std::optional<BulkLoadSettings> bulk;
  if (driver_name == "GPKG") bulk.emplace();
  GDALDataset* dataset = driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (dataset == nullptr) Fail("cannot create it with GDAL's " + driver_name + " driver");
  return dataset;
}

void GdalOutput::PickCrs(const Header* header) {
  if (crs_) return;
  std::string reason;
  long line = 0;
  CrsRequest request;
  if (header == nullptr) {
    reason = "the export has no header";
  } else {
    line = header->line;
    request = CrsFromHeader(header->map_projection, header->projection_zone, header->datum,
                            header->map_units);
    crs_ = CrsFromRequest(request, &reason);
    if (crs_) {
      crs_description_ = CrsName(*crs_) + " (from the header: " + request.Describe() + ")";
      return;
    }
  }
  crs_description_ = "none";
  warnings_.Add(source_, line,
                "the layers get no coordinate system: " + reason + "; " + request.Hint());
}

void GdalOutput::CreateLayers(const std::vector<LayerSpec>& layer_specs, const Header* header) {
  PickCrs(header);
  // FlatGeobuf drops features without geometry: such layers go to CSV files.
  const bool tables_as_csv = format_.folder && format_.driver == "FlatGeobuf";
  if (tables_as_csv) {
    warnings_.Add(display_name_, 0,
                  "FlatGeobuf holds no features without geometry: the layers without geometry "
                  "are written as CSV files beside the others");
  }
  for (const LayerSpec& layer_spec : layer_specs) {
    auto out = std::make_unique<LayerOut>();
    if (format_.folder) {
      const bool csv = tables_as_csv && layer_spec.geometry == GeometryType::kNone;
      const std::string& extension = csv ? "csv" : format_.extension;
      std::string file = (std::filesystem::path(path_) /
                          (layer_spec.name + (extension.empty() ? "" : "." + extension)))
                             .string();
      datasets_.push_back(CreateDataset(file, csv ? "CSV" : format_.driver));
    }
    out->dataset = datasets_.back();
    out->geometry = layer_spec.geometry;
    last_error_.clear();
    OGRSpatialReference* srs = layer_spec.geometry == GeometryType::kNone ? nullptr : crs_.get();
    out->layer = out->dataset->CreateLayer(layer_spec.name.c_str(), srs,
                                           OgrGeometryType(layer_spec.geometry), nullptr);
    if (out->layer == nullptr) Fail("cannot create layer " + layer_spec.name);
    for (const FieldSpec& field : layer_spec.fields) {
      OGRFieldType type = field.type == FieldType::kReal     ? OFTReal
                          : field.type == FieldType::kString ? OFTString
                                                             : OFTInteger64;
      OGRFieldDefn definition(field.name.c_str(), type);
      if (field.type == FieldType::kBoolean) {
        definition.SetType(OFTInteger);
        definition.SetSubType(OFSTBoolean);
      }
      if (out->layer->CreateField(&definition) != OGRERR_NONE) {
        Fail("cannot create field " + field.name + " of layer " + layer_spec.name);
      }
      out->fields.push_back(field.type);
    }
    out->feature = OGRFeature::CreateFeature(out->layer->GetLayerDefn());
    layers_.push_back(std::move(out));
  }
  if (!format_.folder && datasets_.front()->TestCapability(ODsCTransactions)) {
    if (datasets_.front()->StartTransaction() != OGRERR_NONE) Fail("cannot start a transaction");
    in_transaction_ = true;
  }
  if (format_.driver == "GPKG") WriteStyles(layer_specs);
}

void GdalOutput::CommitBatch(bool start_next) {
  if (!in_transaction_) return;
  last_error_.clear();
  in_transaction_ = false;
  if (datasets_.front()->CommitTransaction() != OGRERR_NONE) Fail("cannot write the features");
  if (start_next) {
    if (datasets_.front()->StartTransaction() != OGRERR_NONE) Fail("cannot start a transaction");
    in_transaction_ = true;
  }
  batch_ = 0;
}

OGRGeometry* GdalOutput::BuildGeometry(LayerOut& out, const Feature& feature) {
  const std::vector<Coordinate>& points = feature.points;
  auto ring_of = [&](size_t begin, size_t end) {
    auto* ring = new OGRLinearRing();
    ring->setNumPoints(static_cast<int>(end - begin));
    for (size_t i = begin; i < end; ++i) {
      ring->setPoint(static_cast<int>(i - begin), points[i].x, points[i].y);
    }
    return ring;
  };
  switch (out.geometry) {
    case GeometryType::kNone:
      return nullptr;
    case GeometryType::kPoint:
      return new OGRPoint(points[0].x, points[0].y);
    case GeometryType::kPointZ:
      return new OGRPoint(points[0].x, points[0].y, points[0].z);
    case GeometryType::kLineString:
    case GeometryType::kLineStringZ:
    case GeometryType::kLineStringM: {
      auto* line = new OGRLineString();
      line->setNumPoints(static_cast<int>(points.size()));
      for (size_t i = 0; i < points.size(); ++i) {
        const Coordinate& c = points[i];
        if (out.geometry == GeometryType::kLineStringZ) {
          line->setPoint(static_cast<int>(i), c.x, c.y, c.z);
        } else if (out.geometry == GeometryType::kLineStringM) {
          line->setPointM(static_cast<int>(i), c.x, c.y, c.m);
        } else {
          line->setPoint(static_cast<int>(i), c.x, c.y);
        }
      }
      return line;
    }
    case GeometryType::kPolygon: {
      auto* polygon = new OGRPolygon();
      polygon->addRingDirectly(ring_of(0, points.size()));
      return polygon;
    }
    case GeometryType::kMultiPolygon: {
      auto* multi = new OGRMultiPolygon();
      size_t begin = 0;
      for (size_t end : feature.part_ends) {
        auto* polygon = new OGRPolygon();
        polygon->addRingDirectly(ring_of(begin, end));
        multi->addGeometryDirectly(polygon);
        begin = end;
      }
      return multi;
    }
  }
  return nullptr;
}

void GdalOutput::Write(Layer layer, const Feature& feature) {
  LayerOut& out = *layers_[layer];
  OGRFeature* ogr = out.feature;
  ogr->SetFID(OGRNullFID);
  if (out.geometry != GeometryType::kNone) {
    ogr->SetGeometryDirectly(feature.points.empty() ? nullptr : BuildGeometry(out, feature));
  }
  std::string text;
  for (size_t i = 0; i < feature.values.size(); ++i) {
    const int field = static_cast<int>(i);
    const FieldValue& value = feature.values[i];
    if (std::holds_alternative<std::monostate>(value)) {
      ogr->SetFieldNull(field);
    } else if (const auto* integer = std::get_if<int64_t>(&value)) {
      ogr->SetField(field, static_cast<GIntBig>(*integer));
    } else if (const auto* real = std::get_if<double>(&value)) {
      ogr->SetField(field, *real);
    } else {
      text.assign(std::get<std::string_view>(value));
      ogr->SetField(field, text.c_str());
    }
  }
  last_error_.clear();
  if (out.layer->CreateFeature(ogr) != OGRERR_NONE) {
    Fail(std::string("cannot write a feature of layer ") + out.layer->GetName());
  }
  if (++batch_ >= kBatchSize) CommitBatch(true);
}

void GdalOutput::WriteStyles(const std::vector<LayerSpec>& layer_specs) {
  // QGIS's own table for styles kept in the data source, written through OGR
  // (a layer without geometry), so the GeoPackage stays valid.
  char** options = CSLSetNameValue(nullptr, "FID", "id");
  last_error_.clear();
  OGRLayer* styles = datasets_.front()->CreateLayer("layer_styles", nullptr, wkbNone, options);
  CSLDestroy(options);
  if (styles == nullptr) Fail("cannot create the layer_styles table");
  const struct {
    const char* name;
    OGRFieldType type;
    int width;
  } fields[] = {
      {"f_table_catalog", OFTString, 256},
      {"f_table_schema", OFTString, 256},
      {"f_table_name", OFTString, 256},
      {"f_geometry_column", OFTString, 256},
      {"styleName", OFTString, 30},
      {"styleQML", OFTString, 0},
      {"styleSLD", OFTString, 0},
      {"useAsDefault", OFTInteger, 0},
      {"description", OFTString, 0},
      {"owner", OFTString, 30},
      {"ui", OFTString, 30},
      {"update_time", OFTDateTime, 0},
  };
  for (const auto& field : fields) {
    OGRFieldDefn definition(field.name, field.type);
    definition.SetWidth(field.width);
    if (std::string(field.name) == "useAsDefault") definition.SetSubType(OFSTBoolean);
    if (std::string(field.name) == "update_time") definition.SetDefault("CURRENT_TIMESTAMP");
    if (styles->CreateField(&definition) != OGRERR_NONE)
      Fail("cannot create the layer_styles table");
  }
  for (const LayerSpec& layer_spec : layer_specs) {
    std::string qml = LayerStyleQml(layer_spec);
    if (qml.empty()) continue;
    OGRFeature* row = OGRFeature::CreateFeature(styles->GetLayerDefn());
    row->SetField("f_table_catalog", "");
    row->SetField("f_table_schema", "");
    row->SetField("f_table_name", layer_spec.name.c_str());
    row->SetField("f_geometry_column", "geom");
    row->SetField("styleName", layer_spec.name.c_str());
    row->SetField("styleQML", qml.c_str());
    row->SetField("styleSLD", "");
    row->SetField("useAsDefault", 1);
    row->SetField("description", "vadrel-map default style");
    row->SetField("owner", "");
    OGRErr result = styles->CreateFeature(row);
    OGRFeature::DestroyFeature(row);
    if (result != OGRERR_NONE) Fail("cannot write the style of layer " + layer_spec.name);
  }
}

void GdalOutput::CopyStagedLayers() {
  GDALDataset* stage = datasets_.front();
  GDALDataset* target = CreateDataset(path_, format_.driver);
  datasets_.push_back(target);
  for (int i = 0; i < stage->GetLayerCount(); ++i) {
    OGRLayer* layer = stage->GetLayer(i);
    last_error_.clear();
    if (target->CopyLayer(layer, layer->GetName()) == nullptr) {
      Fail(std::string("cannot write layer ") + layer->GetName());
    }
  }
}

void GdalOutput::Close() {
  CommitBatch(false);
  layers_.clear();
  if (!stage_path_.empty()) CopyStagedLayers();
  for (GDALDataset*& dataset : datasets_) {
    last_error_.clear();
    // Closing writes what the driver still holds: the spatial index of a
    // GeoPackage, a FlatGeobuf's index, the end of a GeoJSON file.
    GDALClose(dataset);
    dataset = nullptr;
    if (!last_error_.empty()) Fail("cannot finish writing");
  }
  datasets_.clear();
  if (format_.driver == "GPKG" && !FlushToDisk(path_)) {
    last_error_ = std::strerror(errno);
    Fail("cannot finish writing");
  }
}
