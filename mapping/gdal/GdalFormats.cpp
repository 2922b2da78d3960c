#include "mapping/gdal/GdalFormats.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <sstream>

#include "mapping/core/MapError.h"
#include "mapping/core/OutputTarget.h"
#include "mapping/gdal/GdalAccess.h"

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

const char* Item(GDALDriver* driver, const char* name) { return driver->GetMetadataItem(name); }

// The extensions of a driver's files, lower-case: DMD_EXTENSIONS, or
// DMD_EXTENSION for a driver that gives only that.
std::vector<std::string> Extensions(GDALDriver* driver) {
  std::vector<std::string> extensions;
  const char* list = Item(driver, GDAL_DMD_EXTENSIONS);
  if (list == nullptr || *list == '\0') list = Item(driver, GDAL_DMD_EXTENSION);
  std::istringstream words(list ? list : "");
  for (std::string word; words >> word;) extensions.push_back(Lower(word));
  return extensions;
}

// The extension of each layer's file in a folder: DMD_EXTENSION, else the
// longest of DMD_EXTENSIONS ("geojson" rather than "json").
std::string LayerFileExtension(GDALDriver* driver) {
  const char* single = Item(driver, GDAL_DMD_EXTENSION);
  if (single && *single) return single;
  std::string best;
  for (const std::string& extension : Extensions(driver)) {
    if (extension.size() > best.size()) best = extension;
  }
  return best;
}

bool CreatesVectorFiles(GDALDriver* driver) {
  return Item(driver, GDAL_DCAP_VECTOR) != nullptr && Item(driver, GDAL_DCAP_CREATE) != nullptr;
}

// The layers of the probe: each with a number and a text field and one feature.
constexpr struct {
  OGRwkbGeometryType type;
  const char* wkt;
} kProbeLayers[] = {
    {wkbPoint, "POINT (500000 4000000)"},
    {wkbLineString, "LINESTRING (500000 4000000,500100 4000100)"},
    {wkbMultiPolygon,
     "MULTIPOLYGON (((500000 4000000,500100 4000000,500100 4000100,500000 4000000)))"},
};

// Writes probe layer `i` into `dataset`; returns what failed, or "".
std::string TryWritingLayer(GDALDataset* dataset, size_t i, OGRSpatialReference& srs) {
  const std::string name = "probe" + std::to_string(i);
  OGRLayer* layer = dataset->CreateLayer(name.c_str(), &srs, kProbeLayers[i].type, nullptr);
  OGRFieldDefn number("number", OFTReal), text("text", OFTString);
  if (layer == nullptr || layer->CreateField(&number) != OGRERR_NONE ||
      layer->CreateField(&text) != OGRERR_NONE) {
    return "cannot create a layer of " + std::string(OGRGeometryTypeToName(kProbeLayers[i].type)) +
           "s with fields";
  }
  OGRFeature feature(layer->GetLayerDefn());
  feature.SetField("number", 1.5);
  feature.SetField("text", "a");
  OGRGeometry* geometry = nullptr;
  OGRGeometryFactory::createFromWkt(kProbeLayers[i].wkt, &srs, &geometry);
  feature.SetGeometryDirectly(geometry);
  if (layer->CreateFeature(&feature) != OGRERR_NONE) return "cannot write a feature";
  return "";
}

// Writes a point, a line and a multi-polygon layer with `driver` in memory (a
// file per layer for a driver of one layer per file). Returns GDAL's reason
// when that fails.
std::string TryWritingLayers(GDALDriver* driver) {
  const std::string folder = "/vsimem/vadrel-map-format-probe";
  const std::string extension = LayerFileExtension(driver);
  const bool one_file = Item(driver, GDAL_DCAP_MULTIPLE_VECTOR_LAYERS) != nullptr;
  OGRSpatialReference utm;
  utm.importFromEPSG(32615);
  utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  VSIMkdir(folder.c_str(), 0755);
  CPLPushErrorHandler(CPLQuietErrorHandler);
  CPLErrorReset();
  std::string failure;
  GDALDataset* dataset = nullptr;
  for (size_t i = 0; i < std::size(kProbeLayers) && failure.empty(); ++i) {
    if (dataset == nullptr) {
      const std::string path =
          folder + "/probe" + std::to_string(i) + (extension.empty() ? "" : "." + extension);
      dataset = driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
      if (dataset == nullptr) {
        failure = "cannot create a file";
        break;
      }
    }
    failure = TryWritingLayer(dataset, i, utm);
    if (!one_file || !failure.empty()) {
      GDALClose(dataset);
      dataset = nullptr;
    }
  }
  if (dataset != nullptr) GDALClose(dataset);
  if (!failure.empty() && *CPLGetLastErrorMsg() != '\0') {
    std::string message = CPLGetLastErrorMsg();
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) {
      message.pop_back();
    }
    failure += " (" + message + ")";
  }
  CPLPopErrorHandler();
  VSIRmdirRecursive(folder.c_str());
  return failure;
}

// Why `driver` cannot write the layers, or "" when it can.
std::string WhyNotLayers(GDALDriver* driver) {
  if (Item(driver, GDAL_DCAP_CREATE) == nullptr) return "cannot create files";
  if (Item(driver, GDAL_DMD_CONNECTION_PREFIX) != nullptr ||
      Item(driver, GDAL_DCAP_VIRTUALIO) == nullptr) {
    return "writes to a database or a service, not to files";
  }
  if (Item(driver, GDAL_DCAP_CREATE_LAYER) == nullptr) return "cannot create layers";
  if (Item(driver, GDAL_DCAP_CREATE_FIELD) == nullptr) return "cannot create fields";
  // The default format is known to write them.
  if (std::string(driver->GetDescription()) == "GPKG") return "";
  return TryWritingLayers(driver);
}

OutputFormat FormatOf(GDALDriver* driver) {
  OutputFormat format;
  format.driver = driver->GetDescription();
  format.folder = Item(driver, GDAL_DCAP_MULTIPLE_VECTOR_LAYERS) == nullptr;
  format.extension = LayerFileExtension(driver);
  return format;
}

// `name` without the slashes that end it, and its last element, lower-case.
std::string LeafName(std::string name) {
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const size_t slash = name.rfind('/');
  return Lower(slash == std::string::npos ? name : name.substr(slash + 1));
}

// The extension of `leaf` that ends it, of a driver that creates vector files.
struct ExtensionOwners {
  std::string extension;             // "" when none
  std::vector<GDALDriver*> drivers;  // in GDAL's order
};

ExtensionOwners OwnersOf(const std::string& leaf) {
  ExtensionOwners owners;
  GDALDriverManager* manager = GetGDALDriverManager();
  for (int i = 0; i < manager->GetDriverCount(); ++i) {
    GDALDriver* driver = manager->GetDriver(i);
    if (!CreatesVectorFiles(driver)) continue;
    for (const std::string& extension : Extensions(driver)) {
      if (leaf.size() <= extension.size() + 1 || !leaf.ends_with("." + extension)) continue;
      if (extension.size() > owners.extension.size()) {
        owners.extension = extension;
        owners.drivers.clear();
      }
      if (extension == owners.extension) owners.drivers.push_back(driver);
      break;
    }
  }
  return owners;
}

bool Owns(const ExtensionOwners& owners, GDALDriver* driver) {
  return std::find(owners.drivers.begin(), owners.drivers.end(), driver) != owners.drivers.end();
}

std::string Names(const std::vector<GDALDriver*>& drivers) {
  std::string names;
  for (GDALDriver* driver : drivers) {
    names += (names.empty() ? "" : ", ") + std::string(driver->GetDescription());
  }
  return names;
}

// The name of `driver` as --format takes it on a command line.
std::string FormatArgument(GDALDriver* driver) {
  const std::string name = driver->GetDescription();
  return name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
}

// Whether a file named with `driver`'s own `extension` holds all the layers:
// a driver of several layers per file; or shapefiles, whose ".shp" ogr2ogr
// makes a folder of (one shapefile per layer).
bool HoldsTheLayers(GDALDriver* driver, const std::string& extension) {
  return Item(driver, GDAL_DCAP_MULTIPLE_VECTOR_LAYERS) != nullptr ||
         (std::string(driver->GetDescription()) == "ESRI Shapefile" && extension == "shp");
}

[[noreturn]] void ThrowOneLayerPerFile(GDALDriver* driver, const std::string& extension,
                                       const std::string& output) {
  throw MapError(output, 0,
                 "GDAL's " + std::string(driver->GetDescription()) +
                     " driver holds one layer per file, and ." + extension +
                     " names one file: give a name without extension for a folder with a file "
                     "per layer (with --format " +
                     FormatArgument(driver) + "), or write a format that holds them all (.gpkg)");
}

// The driver an extension tells, without --format: the first that writes the
// layers and holds them under such a name. Throws MapError when there is none.
GDALDriver* DriverOfExtension(const ExtensionOwners& owners, const std::string& leaf,
                              const std::string& output, std::vector<std::string>& warnings) {
  const std::string hint =
      ": name a GeoPackage (.gpkg), or give the format with --format (--formats lists those "
      "that write the layers)";
  if (owners.drivers.empty()) {
    throw MapError(
        output, 0,
        "GDAL has no vector driver whose files end in ." + leaf.substr(leaf.rfind('.') + 1) + hint);
  }
  std::vector<GDALDriver*> writers;
  std::string refusals;
  for (GDALDriver* driver : owners.drivers) {
    const std::string why = WhyNotLayers(driver);
    if (why.empty()) {
      writers.push_back(driver);
    } else {
      refusals +=
          (refusals.empty() ? "" : "; ") + std::string(driver->GetDescription()) + " " + why;
    }
  }
  if (writers.empty()) {
    throw MapError(output, 0,
                   "GDAL's driver of ." + owners.extension + " files cannot write the layers (" +
                       refusals + ")" + hint);
  }
  auto fits = std::find_if(writers.begin(), writers.end(), [&](GDALDriver* driver) {
    return HoldsTheLayers(driver, owners.extension);
  });
  if (fits == writers.end()) ThrowOneLayerPerFile(writers[0], owners.extension, output);
  if (writers.size() > 1) {
    warnings.push_back("several GDAL drivers write ." + owners.extension + " files (" +
                       Names(writers) + "): " + (*fits)->GetDescription() +
                       " is used; --format chooses another");
  }
  return *fits;
}

// GDAL's files in memory, private to this process, for the probes.
constexpr const char* kProbeFolder = "/vsimem/vadrel-map-probe";
constexpr double kProbeX = 2000000, kProbeY = 400000;

std::string ProbePath(const OutputFormat& format) {
  return std::string(kProbeFolder) + "/probe" +
         (format.extension.empty() ? "" : "." + format.extension);
}

// An empty probe folder while it lives, GDAL's messages kept quiet.
class QuietProbeFolder {
 public:
  QuietProbeFolder() {
    VSIMkdir(kProbeFolder, 0755);
    CPLPushErrorHandler(CPLQuietErrorHandler);
  }
  ~QuietProbeFolder() {
    CPLPopErrorHandler();
    VSIRmdirRecursive(kProbeFolder);
  }
  QuietProbeFolder(const QuietProbeFolder&) = delete;
  QuietProbeFolder& operator=(const QuietProbeFolder&) = delete;
  // Empties the folder for the next probe.
  void Empty() {
    VSIRmdirRecursive(kProbeFolder);
    VSIMkdir(kProbeFolder, 0755);
  }
};

// Writes a point far from any longitude and latitude with `srs` into a new
// layer of `driver` at `path`; false when the driver cannot.
bool WriteProbePoint(GDALDriver* driver, const std::string& path, const OGRSpatialReference* srs) {
  GDALDataset* dataset = driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (dataset == nullptr) return false;
  OGRLayer* layer =
      dataset->CreateLayer("probe", const_cast<OGRSpatialReference*>(srs), wkbPoint, nullptr);
  if (layer != nullptr) {
    OGRFeature* feature = OGRFeature::CreateFeature(layer->GetLayerDefn());
    feature->SetGeometryDirectly(new OGRPoint(kProbeX, kProbeY));
    if (layer->CreateFeature(feature) != OGRERR_NONE) layer = nullptr;
    OGRFeature::DestroyFeature(feature);
  }
  GDALClose(dataset);
  return layer != nullptr;
}

// What GDAL reads back as the system of a layer written by `driver` with
// `srs`; `*read` is false when the driver could not write or read it in
// memory. `*kept`, when given, says whether the point came back as it was
// written (not transformed).
SpatialReference ReadBackCrs(GDALDriver* driver, const std::string& path,
                             const OGRSpatialReference* srs, bool* read, bool* kept = nullptr) {
  *read = false;
  if (!WriteProbePoint(driver, path, srs)) return nullptr;
  // Read as any reader would: by whichever driver recognises the file.
  GDALDataset* dataset =
      GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  if (dataset == nullptr || dataset->GetLayerCount() == 0) {
    GDALClose(dataset);
    return nullptr;
  }
  *read = true;
  OGRLayer* read_layer = dataset->GetLayer(0);
  if (kept != nullptr) {
    OGRFeature* feature = read_layer->GetNextFeature();
    const OGRGeometry* geometry = feature ? feature->GetGeometryRef() : nullptr;
    const auto* point = geometry && wkbFlatten(geometry->getGeometryType()) == wkbPoint
                            ? geometry->toPoint()
                            : nullptr;
    *kept = point && point->getX() == kProbeX && point->getY() == kProbeY;
    OGRFeature::DestroyFeature(feature);
  }
  const OGRSpatialReference* got = read_layer->GetSpatialRef();
  SpatialReference copy(got ? got->Clone() : nullptr);
  GDALClose(dataset);
  return copy;
}

// The driver's longest field name: a long name is created in memory and the
// length of the name the driver made of it returned (0: no limit found).
size_t FieldNameLimit(GDALDriver* driver, const std::string& path) {
  GDALDataset* dataset = driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (dataset == nullptr) return 0;
  const std::string name = "a_field_name_longer_than_any_driver_cuts_it";
  size_t limit = 0;
  OGRLayer* layer = dataset->CreateLayer("probe", nullptr, wkbPoint, nullptr);
  OGRFieldDefn definition(name.c_str(), OFTReal);
  if (layer != nullptr && layer->CreateField(&definition) == OGRERR_NONE &&
      layer->GetLayerDefn()->GetFieldCount() == 1) {
    const size_t got = std::strlen(layer->GetLayerDefn()->GetFieldDefn(0)->GetNameRef());
    if (got < name.size()) limit = got;
  }
  GDALClose(dataset);
  return limit;
}

DriverTraits::NoCrs ProbeNoCrs(GDALDriver* driver, const std::string& path,
                               QuietProbeFolder& folder) {
  bool read = false;
  SpatialReference got = ReadBackCrs(driver, path, nullptr, &read);
  if (!read || !got || !got->IsGeographic()) return DriverTraits::NoCrs::kNull;
  folder.Empty();
  got = ReadBackCrs(driver, path, UndefinedCartesianCrs().get(), &read);
  if (read && got && !got->IsGeographic() && !got->IsProjected()) {
    return DriverTraits::NoCrs::kUndefinedCartesian;
  }
  return DriverTraits::NoCrs::kImpossible;
}

}  // namespace

void RegisterDriversFor(const std::string& driver) {
  static bool all_registered = false;
  if (driver == "GPKG") {
    RegisterOGRGeoPackage();
  } else if (!all_registered) {
    RegisterGdalDrivers();  // through the gate: no network drivers unless allowed
    all_registered = true;
  }
}

OutputFormat FindOutputFormat(const std::string& driver_name) {
  const std::string name = driver_name.empty() ? "GPKG" : driver_name;
  RegisterDriversFor(name);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(name.c_str());
  if (driver == nullptr || Item(driver, GDAL_DCAP_VECTOR) == nullptr) {
    throw MapError("--format: GDAL has no vector driver named '" + name +
                   "' (ogrinfo --formats lists them)");
  }
  const std::string why = WhyNotLayers(driver);
  if (why == "cannot create files") {
    throw MapError("--format: GDAL's driver '" + name + "' cannot create files");
  }
  if (!why.empty()) {
    throw MapError("--format: GDAL's driver '" + name + "' cannot write the layers: it " + why +
                   " (--formats lists those that can)");
  }
  return FormatOf(driver);
}

FormatChoice ChooseOutputFormat(const std::string& driver_name, const std::string& output) {
  FormatChoice choice;
  const std::string leaf = OutputTarget::NamesStandardOutput(output) ? "" : LeafName(output);
  const size_t dot = leaf.rfind('.');
  const bool has_extension = dot != std::string::npos && dot > 0 && dot + 1 < leaf.size();
  // The default format's own names need no other driver.
  if (driver_name.empty() && (!has_extension || leaf.ends_with(".gpkg"))) {
    choice.format = FindOutputFormat("GPKG");
    return choice;
  }
  RegisterDriversFor("");
  const ExtensionOwners owners = has_extension ? OwnersOf(leaf) : ExtensionOwners{};
  GDALDriver* driver = nullptr;
  if (!driver_name.empty()) {
    choice.format = FindOutputFormat(driver_name);
    driver = GetGDALDriverManager()->GetDriverByName(choice.format.driver.c_str());
    if (!owners.drivers.empty() && !Owns(owners, driver)) {
      choice.warnings.push_back("." + owners.extension + " is the extension of " +
                                Names(owners.drivers) + " files, but --format names " +
                                choice.format.driver + ": the layers are written as " +
                                choice.format.driver + " under this name, as --format says");
    }
  } else {
    driver = DriverOfExtension(owners, leaf, output, choice.warnings);
    choice.format = FormatOf(driver);
  }
  if (Owns(owners, driver) && !HoldsTheLayers(driver, owners.extension)) {
    ThrowOneLayerPerFile(driver, owners.extension, output);
  }
  return choice;
}

std::vector<std::string> WritableVectorFormats() {
  RegisterDriversFor("");
  std::vector<std::string> lines;
  GDALDriverManager* manager = GetGDALDriverManager();
  for (int i = 0; i < manager->GetDriverCount(); ++i) {
    GDALDriver* driver = manager->GetDriver(i);
    if (!CreatesVectorFiles(driver) || !WhyNotLayers(driver).empty()) continue;
    const char* long_name = Item(driver, GDAL_DMD_LONGNAME);
    lines.push_back(std::string(driver->GetDescription()) + ": " + (long_name ? long_name : ""));
  }
  return lines;
}

SpatialReference UndefinedCartesianCrs() {
  SpatialReference srs(new OGRSpatialReference());
  srs->SetLocalCS("Undefined Cartesian SRS");
  return srs;
}

bool DriverTraits::KeepsCrs(const OutputFormat& format, const OGRSpatialReference& crs) {
  if (format.driver == "GPKG" || crs.IsGeographic()) return true;
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(format.driver.c_str());
  QuietProbeFolder folder;
  bool read = false, kept = false;
  SpatialReference got = ReadBackCrs(driver, ProbePath(format), &crs, &read, &kept);
  return !(read && kept && got && got->IsGeographic());
}

DriverTraits DriverTraits::Probe(const OutputFormat& format) {
  // The default format is known, and a probe of it costs as much as a small
  // model's layers: names of any length, no system said as srs_id -1 (what a
  // probe finds; the tests read it back).
  if (format.driver == "GPKG") return {NoCrs::kUndefinedCartesian, 0};
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(format.driver.c_str());
  const std::string path = ProbePath(format);
  QuietProbeFolder folder;
  DriverTraits traits;
  traits.no_crs = ProbeNoCrs(driver, path, folder);
  folder.Empty();
  traits.field_name_limit = FieldNameLimit(driver, path);
  return traits;
}
