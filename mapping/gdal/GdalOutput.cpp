#include "mapping/gdal/GdalOutput.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <malloc.h>
#include <ogrsf_frmts.h>
#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>

#include "common/FileDescriptor.h"
#include "mapping/core/MapError.h"
#include "mapping/core/OutputFile.h"
#include "mapping/core/Warnings.h"
#include "mapping/gdal/GdalAccess.h"
#include "mapping/gdal/GdalFeatureGeometry.h"
#include "mapping/gdal/GdalLayerStyles.h"
#include "mapping/gdal/GdalWriteCheck.h"
#include "mapping/gdal/GpkgIndexes.h"
#include "mapping/geometry/CrsRules.h"
#include "mapping/layers/LayerStyles.h"

namespace {

// Features per GeoPackage transaction: large enough that commits cost
// nothing, small enough that the journal stays small.
constexpr size_t kBatchSize = 100000;

const std::vector<std::string> kNoOptions;

// "NAME=VALUE" options as GDAL takes them.
CPLStringList OptionList(const std::vector<std::string>& options) {
  CPLStringList list;
  for (const std::string& option : options) list.AddString(option.c_str());
  return list;
}

// True when `options` ("NAME=VALUE") set `name`, in any case.
bool HasOption(const std::vector<std::string>& options, const std::string& name) {
  for (const std::string& option : options) {
    if (option.size() > name.size() && option[name.size()] == '=' &&
        strncasecmp(option.c_str(), name.c_str(), name.size()) == 0) {
      return true;
    }
  }
  return false;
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
  RtreeEntries* index = nullptr;  // when its spatial index is written here
  ~LayerOut() { OGRFeature::DestroyFeature(feature); }
};

GdalOutput::GdalOutput(OutputFormat format, std::string path, std::string display_name,
                       SpatialReference crs, Warnings& warnings, std::string source)
    : format_(std::move(format)),
      path_(std::move(path)),
      display_name_(std::move(display_name)),
      crs_(std::move(crs)),
      warnings_(warnings),
      source_(std::move(source)),
      error_scope_(std::make_unique<ErrorScope>(this)) {
  RegisterDriversFor(format_.driver);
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
    // The spatial indexes are written here unless the user chose otherwise.
    if (format_.driver == "GPKG" && !HasOption(format_.layer_options, "SPATIAL_INDEX")) {
      indexes_ = std::make_unique<GpkgIndexes>(path_, display_name_, warnings_);
    }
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
  relay_.reset();  // before what its thread writes to
  layers_.clear();
  for (GDALDataset* dataset : datasets_) GDALClose(dataset);
  TakeWriteFailure(WrittenFolder());  // the output is gone: so are its failures
  RemoveStage();
}

std::string GdalOutput::WrittenFolder() const {
  if (format_.folder) return path_;
  const std::string folder = std::filesystem::path(path_).parent_path().string();
  return folder.empty() ? "." : folder;
}

void GdalOutput::RemoveStage() {
  if (stage_path_.empty()) return;
  std::error_code error;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    std::filesystem::remove(stage_path_ + suffix, error);
  }
  stage_path_.clear();
}

void GdalOutput::Fail(const std::string& what) {
  throw MapError(display_name_, 0, what + (last_error_.empty() ? "" : ": " + last_error_));
}

GDALDataset* GdalOutput::CreateDataset(const std::string& path, const std::string& driver_name) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_name.c_str());
  last_error_.clear();
  CPLStringList options =
      OptionList(driver_name == format_.driver ? format_.dataset_options : kNoOptions);
  std::optional<GpkgBulkLoad> bulk;
  if (driver_name == "GPKG") bulk.emplace();
  // SQLite reports every write that fails; the other drivers' files are
  // written through the check (GdalWriteCheck.h).
  const bool sqlite = driver_name == "GPKG" || driver_name == "SQLite";
  const std::string opened = sqlite ? path : WriteCheckedPath(path);
  GDALDataset* dataset = driver->Create(opened.c_str(), 0, 0, 0, GDT_Unknown, options.List());
  if (dataset == nullptr) Fail("cannot create it with GDAL's " + driver_name + " driver");
  return dataset;
}

void GdalOutput::PickCrs(const Header* header, const DriverTraits& traits) {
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
  if (traits.no_crs == DriverTraits::NoCrs::kImpossible) {
    throw MapError(source_, line,
                   "the layers have no coordinate system (" + reason + "), and GDAL's " +
                       format_.driver +
                       " driver reads coordinates without one as longitudes and latitudes; give "
                       "the system of the export's coordinates with --crs (an EPSG code, WKT or "
                       "a PROJ string), or write another format");
  }
  if (traits.no_crs == DriverTraits::NoCrs::kUndefinedCartesian) no_crs_ = UndefinedCartesianCrs();
  warnings_.Add(source_, line,
                "the layers get no coordinate system: " + reason + "; " + request.Hint());
}

void GdalOutput::CreateLayers(const std::vector<LayerSpec>& layer_specs, const Header* header) {
  const DriverTraits traits = DriverTraits::Probe(format_);
  PickCrs(header, traits);
  if (crs_ && !DriverTraits::KeepsCrs(format_, *crs_)) {
    throw MapError(display_name_, 0,
                   "GDAL's " + format_.driver + " driver cannot record the coordinate system " +
                       crs_description_ +
                       " and would have its coordinates read as longitudes and latitudes; give "
                       "the system as an EPSG code with --crs, or write another format");
  }
  // FlatGeobuf drops features without geometry: such layers go to CSV files.
  const bool tables_as_csv = format_.folder && format_.driver == "FlatGeobuf";
  if (tables_as_csv) {
    warnings_.Add(display_name_, 0,
                  "FlatGeobuf holds no features without geometry: the layers without geometry "
                  "are written as CSV files beside the others");
  }
  WarnOfLostMeasures(layer_specs);
  std::vector<RenamedField> renamed;
  for (const LayerSpec& layer_spec : layer_specs) {
    CreateLayer(layer_spec, tables_as_csv, traits.field_name_limit, &renamed);
  }
  if (!renamed.empty()) WriteFieldNames(renamed, traits.field_name_limit);
  if (indexes_) {
    last_error_.clear();
    indexes_->Prepare(*datasets_.front());
  }
  if (!format_.folder && datasets_.front()->TestCapability(ODsCTransactions)) {
    if (datasets_.front()->StartTransaction() != OGRERR_NONE) Fail("cannot start a transaction");
    in_transaction_ = true;
  }
  if (format_.driver == "GPKG") WriteStyles(layer_specs);
  // From here on the features are written on a thread of their own, with
  // GDAL's messages there handled as here.
  relay_ = std::make_unique<FeatureRelay>(
      [this](Layer layer, const Feature& feature) { WriteNow(layer, feature); },
      [this] { CPLPushErrorHandlerEx(ErrorScope::Handler, this); },
      [] { CPLPopErrorHandler(); });
}

void GdalOutput::CreateLayer(const LayerSpec& layer_spec, bool tables_as_csv, size_t name_limit,
                             std::vector<RenamedField>* renamed) {
  auto out = std::make_unique<LayerOut>();
  if (format_.folder) {
    const bool csv = tables_as_csv && layer_spec.geometry == GeometryType::kNone;
    datasets_.push_back(CreateDataset(FolderFile(layer_spec.name, csv ? "csv" : format_.extension),
                                      csv ? "CSV" : format_.driver));
  }
  out->dataset = datasets_.back();
  out->geometry = layer_spec.geometry;
  last_error_.clear();
  OGRSpatialReference* srs = layer_spec.geometry == GeometryType::kNone ? nullptr
                             : crs_                                     ? crs_.get()
                                                                        : no_crs_.get();
  const bool own = stage_path_.empty() && out->dataset->GetDriver() != nullptr &&
                   format_.driver == out->dataset->GetDriver()->GetDescription();
  CPLStringList options = OptionList(own ? format_.layer_options : kNoOptions);
  // A staged layer is read once, in order: it needs no spatial index.
  const bool index_here = indexes_ != nullptr || !stage_path_.empty();
  if (index_here && layer_spec.geometry != GeometryType::kNone) {
    options.AddString("SPATIAL_INDEX=NO");
  }
  out->layer = out->dataset->CreateLayer(layer_spec.name.c_str(), srs,
                                         OgrGeometryType(layer_spec.geometry), options.List());
  if (out->layer == nullptr) Fail("cannot create layer " + layer_spec.name);
  if (indexes_ && layer_spec.geometry != GeometryType::kNone) {
    out->index = &indexes_->Add(layer_spec.name, out->layer->GetGeometryColumn());
  }
  const std::vector<std::string> names = FieldNamesWithin(layer_spec, name_limit);
  for (size_t i = 0; i < layer_spec.fields.size(); ++i) {
    const FieldSpec& field = layer_spec.fields[i];
    OGRFieldType type = field.type == FieldType::kReal     ? OFTReal
                        : field.type == FieldType::kString ? OFTString
                                                           : OFTInteger64;
    OGRFieldDefn definition(names[i].c_str(), type);
    if (field.type == FieldType::kBoolean) {
      definition.SetType(OFTInteger);
      definition.SetSubType(OFSTBoolean);
    }
    if (out->layer->CreateField(&definition) != OGRERR_NONE) {
      Fail("cannot create field " + field.name + " of layer " + layer_spec.name);
    }
    if (names[i] != field.name) renamed->push_back({layer_spec.name, names[i], field.name});
    out->fields.push_back(field.type);
  }
  out->feature = OGRFeature::CreateFeature(out->layer->GetLayerDefn());
  layers_.push_back(std::move(out));
}

std::string GdalOutput::FolderFile(const std::string& name, const std::string& extension) const {
  return (std::filesystem::path(path_) / (name + (extension.empty() ? "" : "." + extension)))
      .string();
}

void GdalOutput::WarnOfLostMeasures(const std::vector<LayerSpec>& layer_specs) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(format_.driver.c_str());
  if (driver->GetMetadataItem(GDAL_DCAP_MEASURED_GEOMETRIES) != nullptr) return;
  for (const LayerSpec& layer_spec : layer_specs) {
    if (layer_spec.geometry != GeometryType::kLineStringM) continue;
    warnings_.Add(display_name_, 0,
                  "GDAL's " + format_.driver + " driver keeps no M values: the stations of " +
                      layer_spec.name +
                      " (the M of each vertex) are not written; a GeoPackage, FlatGeobuf or "
                      "shapefiles keep them");
  }
}

// The full names of the fields written under a short name, in a table of
// their own: a CSV file beside the layers of a folder, else a table of the
// output. One warning says where, instead of one of GDAL's per field.
void GdalOutput::WriteFieldNames(const std::vector<RenamedField>& renamed, size_t name_limit) {
  const std::string table(kFieldNamesTable);
  std::string where = "its table " + table;
  if (format_.folder) {
    datasets_.push_back(CreateDataset(FolderFile(table, "csv"), "CSV"));
    where = table + ".csv beside the layers";
  }
  last_error_.clear();
  OGRLayer* layer = datasets_.back()->CreateLayer(table.c_str(), nullptr, wkbNone, nullptr);
  if (layer == nullptr) Fail("cannot create the table " + table);
  for (const char* name : {"layer", "field", "full_name"}) {
    OGRFieldDefn definition(name, OFTString);
    if (layer->CreateField(&definition) != OGRERR_NONE) Fail("cannot create the table " + table);
  }
  for (const RenamedField& field : renamed) {
    OGRFeature* row = OGRFeature::CreateFeature(layer->GetLayerDefn());
    row->SetField("layer", field.layer.c_str());
    row->SetField("field", field.name.c_str());
    row->SetField("full_name", field.full_name.c_str());
    const OGRErr result = layer->CreateFeature(row);
    OGRFeature::DestroyFeature(row);
    if (result != OGRERR_NONE) Fail("cannot write the table " + table);
  }
  warnings_.Add(display_name_, 0,
                "GDAL's " + format_.driver + " driver keeps field names of at most " +
                    std::to_string(name_limit) + " characters: " + std::to_string(renamed.size()) +
                    " fields have shorter names, listed with their full names in " + where);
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

void GdalOutput::Write(Layer layer, const Feature& feature) { relay_->Write(layer, feature); }

void GdalOutput::WriteNow(Layer layer, const Feature& feature) {
  LayerOut& out = *layers_[layer];
  OGRFeature* ogr = out.feature;
  ogr->SetFID(OGRNullFID);
  if (out.geometry != GeometryType::kNone) {
    ogr->SetGeometryDirectly(feature.points.empty() ? nullptr
                                                    : OgrGeometryOf(out.geometry, feature));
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
  if (out.index != nullptr && !feature.points.empty()) {
    GpkgIndexes::AddFeature(*out.index, ogr->GetFID(), feature.points);
  }
  if (++batch_ >= kBatchSize) CommitBatch(true);
}

void GdalOutput::WriteStyles(const std::vector<LayerSpec>& layer_specs) {
  std::vector<LayerStyleRow> rows;
  for (const LayerSpec& layer_spec : layer_specs) {
    std::string qml = LayerStyleQml(layer_spec);
    if (!qml.empty()) rows.push_back({layer_spec.name, std::move(qml)});
  }
  last_error_.clear();
  std::string failure;
  if (!WriteLayerStyles(*datasets_.front(), rows, &failure)) Fail(failure);
}

void GdalOutput::CopyStagedLayers() {
  GDALDataset* stage = datasets_.front();
  GDALDataset* target = CreateDataset(path_, format_.driver);
  datasets_.push_back(target);
  for (int i = 0; i < stage->GetLayerCount(); ++i) {
    OGRLayer* layer = stage->GetLayer(i);
    last_error_.clear();
    CPLStringList options = OptionList(format_.layer_options);
    if (target->CopyLayer(layer, layer->GetName(), options.List()) == nullptr) {
      Fail(std::string("cannot write layer ") + layer->GetName());
    }
  }
}

void GdalOutput::Close() {
  if (relay_) {
    relay_->Finish();
    relay_.reset();
  }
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
  if (const int err = TakeWriteFailure(WrittenFolder())) {
    last_error_ = WriteFailure(err);
    Fail("cannot finish writing");
  }
  // Gone before the output is committed: nothing but the output and what its
  // driver wrote beside it is left in its folder.
  RemoveStage();
  if (indexes_ && !indexes_->Empty()) {
    // What GDAL and SQLite held, freed on two threads' heaps, goes back to
    // the system before the indexes take theirs: the run's peak stays that
    // of writing the features.
    malloc_trim(0);
    indexes_->Write();
  }
  // Without SQLite's flushes at each commit, one flush before the file is
  // renamed into place keeps a power failure from leaving a half-written
  // file under the output's name.
  if (format_.driver == "GPKG") {
    if (const int err = SyncToDisk(path_)) {
      last_error_ = std::strerror(err);
      Fail("cannot finish writing");
    }
  }
}

bool GdalOutput::CrsIsGeographic() const { return crs_ && crs_->IsGeographic(); }
