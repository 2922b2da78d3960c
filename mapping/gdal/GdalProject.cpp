#include "mapping/gdal/GdalProject.h"

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

#include "mapping/core/MapError.h"
#include "mapping/core/OutputFile.h"
#include "mapping/core/Warnings.h"
#include "mapping/gdal/GdalAccess.h"
#include "mapping/gdal/GdalConfig.h"
#include "mapping/gdal/GdalErrors.h"
#include "mapping/project/FloodProject.h"
#include "mapping/project/ProjectPlan.h"
#include "mapping/project/XmlText.h"

namespace {

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

// A grid through the drivers of grids, a vector through GeoPackage's: each
// checked with its sources first, as every input (GdalSourceCheck.h).
// Throws MapError naming `path` when the check refuses it.
Dataset OpenReadOnly(const std::string& path, unsigned kind) {
  const GdalInput input = kind == GDAL_OF_RASTER ? GdalInput::kGrid : GdalInput::kGeoPackage;
  return Dataset(OpenGdalInput(path, input, false, kind | GDAL_OF_VERBOSE_ERROR));
}

// The system as WKT2 (what QGIS reads best); empty for none.
std::string CrsWkt(const OGRSpatialReference* srs) {
  if (srs == nullptr || srs->IsEmpty()) return {};
  char* wkt = nullptr;
  const char* options[] = {"FORMAT=WKT2_2019", nullptr};
  std::string text;
  if (srs->exportToWkt(&wkt, options) == OGRERR_NONE && wkt) text = wkt;
  CPLFree(wkt);
  return text;
}

ProjectExtent GridExtent(GDALDataset& dataset) {
  ProjectExtent extent;
  double t[6];
  if (dataset.GetGeoTransform(t) != CE_None) return extent;
  const double w = dataset.GetRasterXSize(), h = dataset.GetRasterYSize();
  for (const auto& [col, row] : {std::pair{0.0, 0.0}, {w, 0.0}, {0.0, h}, {w, h}}) {
    const double x = t[0] + col * t[1] + row * t[2], y = t[3] + col * t[4] + row * t[5];
    extent.Add({x, y, x, y, true});
  }
  return extent;
}

// The name of `value` in a paletted band: its category name, else its
// CLASS_<value> metadata item (how vadrel-map's class grids keep their names
// inside the GeoTIFF); empty: none.
std::string ClassName(GDALRasterBand& band, int value) {
  char** names = band.GetCategoryNames();
  if (names && value < CSLCount(names) && names[value][0] != '\0') return names[value];
  const char* item = band.GetMetadataItem(("CLASS_" + std::to_string(value)).c_str());
  return item ? item : "";
}

// The classes of a paletted grid: the colour of each value that has a name
// (ClassName), or when none has, of each value in [min, max].
std::vector<PaletteEntry> Palette(GDALRasterBand& band, double min, double max) {
  std::vector<PaletteEntry> palette;
  const GDALColorTable* colours = band.GetColorTable();
  if (colours == nullptr) return palette;
  int has_nodata = 0;
  const double nodata = band.GetNoDataValue(&has_nodata);
  bool any_named = false;
  for (int value = 0; value < colours->GetColorEntryCount() && !any_named; ++value) {
    any_named = !(has_nodata && value == nodata) && !ClassName(band, value).empty();
  }
  for (int value = 0; value < colours->GetColorEntryCount(); ++value) {
    if (has_nodata && value == nodata) continue;
    const std::string name = ClassName(band, value);
    if (any_named ? name.empty() : (value < min || value > max)) continue;
    const GDALColorEntry* entry = colours->GetColorEntry(value);
    PaletteEntry out;
    out.value = value;
    out.red = uint8_t(entry->c1), out.green = uint8_t(entry->c2), out.blue = uint8_t(entry->c3);
    out.alpha = uint8_t(entry->c4);
    out.label = name.empty() ? "class " + std::to_string(value) : name;
    palette.push_back(out);
  }
  return palette;
}

FoundGrid ReadGrid(const std::string& name, const std::string& path, Product role,
                   const std::string& stem, Warnings& warnings) {
  GdalErrorScope errors(&warnings, name);
  Dataset dataset = OpenReadOnly(path, GDAL_OF_RASTER);
  if (!dataset || dataset->GetRasterCount() < 1) {
    throw MapError(name, 0, errors.Reason("cannot read it as a grid"));
  }
  GDALRasterBand& band = *dataset->GetRasterBand(1);
  FoundGrid grid;
  grid.role = role;
  grid.file = name;
  grid.stem = stem;
  grid.description = band.GetDescription();
  grid.unit = band.GetUnitType();
  grid.crs_wkt = CrsWkt(dataset->GetSpatialRef());
  grid.extent = GridExtent(*dataset);
  // The range from the overviews where there are any: enough for a legend,
  // and nothing is stored beside the grid.
  double range[2] = {0, 0};
  if (band.ComputeRasterMinMax(TRUE, range) == CE_None) {
    grid.min = range[0], grid.max = range[1];
  }
  errors.Clear();  // a grid without a wet cell has no range
  if (RowOf(role).style.look == ProjectStyle::Look::kClasses) grid.palette = Palette(band, grid.min, grid.max);
  return grid;
}

std::string GeometryName(OGRwkbGeometryType type) {
  switch (wkbFlatten(type)) {
    case wkbPoint:
    case wkbMultiPoint:
      return "Point";
    case wkbLineString:
    case wkbMultiLineString:
    case wkbCircularString:
    case wkbCompoundCurve:
    case wkbMultiCurve:
      return "Line";
    case wkbPolygon:
    case wkbMultiPolygon:
    case wkbCurvePolygon:
    case wkbMultiSurface:
      return "Polygon";
    default:
      return "";
  }
}

FoundVector ReadVector(OGRLayer& layer, const std::string& source, bool with_rows) {
  FoundVector vector;
  vector.source = source;
  vector.layer = layer.GetName();
  vector.geometry = GeometryName(layer.GetGeomType());
  vector.crs_wkt = CrsWkt(layer.GetSpatialRef());
  OGREnvelope envelope;
  if (layer.GetExtent(&envelope, TRUE) == OGRERR_NONE) {
    vector.extent = {envelope.MinX, envelope.MinY, envelope.MaxX, envelope.MaxY, true};
  }
  OGRFeatureDefn* definition = layer.GetLayerDefn();
  for (int i = 0; i < definition->GetFieldCount(); ++i) {
    vector.fields.emplace_back(definition->GetFieldDefn(i)->GetNameRef());
  }
  if (!with_rows) return vector;
  layer.ResetReading();
  for (auto& feature : layer) {
    std::vector<std::string> row;
    for (int i = 0; i < definition->GetFieldCount(); ++i) {
      row.emplace_back(feature->IsFieldSetAndNotNull(i) ? feature->GetFieldAsString(i) : "");
    }
    vector.rows.push_back(std::move(row));
  }
  return vector;
}

// The floodplain layer of a floodplain.gpkg (its layer floodplain, then the
// layers of the product table's rows it holds) or a floodplains.gpkg (its
// layer floodplains, else its first polygon layer).
std::vector<FoundVector> ReadFloodplains(const std::string& name, const std::string& path,
                                         bool merged, Warnings& warnings) {
  GdalErrorScope errors(&warnings, name);
  Dataset dataset = OpenReadOnly(path, GDAL_OF_VECTOR);
  if (!dataset) throw MapError(name, 0, errors.Reason("cannot read it as a GeoPackage"));
  OGRLayer* layer = dataset->GetLayerByName(merged ? "floodplains" : "floodplain");
  for (int i = 0; merged && layer == nullptr && i < dataset->GetLayerCount(); ++i) {
    OGRLayer* candidate = dataset->GetLayer(i);
    if (GeometryName(candidate->GetGeomType()) == "Polygon") layer = candidate;
  }
  if (layer == nullptr) {
    throw MapError(name, 0,
                   merged ? "has no polygon layer of floodplains" : "has no layer floodplain");
  }
  std::vector<FoundVector> found{ReadVector(*layer, "./" + name, true)};
  found[0].role = merged ? Product::kMergedFloodplains : Product::kFloodplain;
  for (const ProductRow& row : ProductTable()) {
    if (merged || row.layer == nullptr || name != ProductFileName(row.product, "")) continue;
    if (OGRLayer* part = dataset->GetLayerByName(row.layer)) {
      found.push_back(ReadVector(*part, "./" + name, true));
      found.back().role = row.product;
    }
  }
  return found;
}

// The default style of each layer in the GeoPackage's layer_styles table.
std::vector<std::pair<std::string, std::string>> StoredStyles(GDALDataset& dataset) {
  std::vector<std::pair<std::string, std::string>> styles;
  OGRLayer* table = dataset.GetLayerByName("layer_styles");
  if (table == nullptr) return styles;
  const OGRFeatureDefn* definition = table->GetLayerDefn();
  const int name = definition->GetFieldIndex("f_table_name");
  const int qml = definition->GetFieldIndex("styleQML");
  const int is_default = definition->GetFieldIndex("useAsDefault");
  if (name < 0 || qml < 0) return styles;
  table->ResetReading();
  for (auto& row : *table) {
    if (is_default >= 0 && row->IsFieldSetAndNotNull(is_default) &&
        row->GetFieldAsInteger(is_default) == 0) {
      continue;
    }
    styles.emplace_back(row->GetFieldAsString(name), row->GetFieldAsString(qml));
  }
  return styles;
}

std::vector<FoundVector> ReadModelLayers(const std::string& path, const std::string& relative,
                                         Warnings& warnings) {
  GdalErrorScope errors(&warnings, path);
  Dataset dataset = OpenReadOnly(path, GDAL_OF_VECTOR);
  if (!dataset) throw MapError(path, 0, errors.Reason("cannot read the model's layers"));
  const auto styles = StoredStyles(*dataset);
  std::vector<FoundVector> layers;
  for (int i = 0; i < dataset->GetLayerCount(); ++i) {
    OGRLayer* layer = dataset->GetLayer(i);
    if (GeometryName(layer->GetGeomType()).empty()) continue;  // tables, layer_styles
    if (const std::optional<std::string> problem = FileNameProblem(layer->GetName())) {
      warnings.Add(EscapedForMessage(path), 0,
                   "the name of its layer " + EscapedForMessage(layer->GetName()) + " " +
                       *problem + ", which a QGIS project cannot name: the layer is left out");
      continue;
    }
    std::string source = relative;
    if (source.rfind("../", 0) != 0) source = "./" + source;
    FoundVector vector = ReadVector(*layer, source, false);
    for (const auto& [table, qml] : styles) {
      if (table == vector.layer && vector.style_qml.empty()) vector.style_qml = qml;
    }
    layers.push_back(std::move(vector));
  }
  if (layers.empty()) throw MapError(path, 0, "has no map layer to add to the project");
  return layers;
}

// The project zipped in memory with GDAL's zip writer, then written as
// every file of bytes is (a full disk is named as such).
void WriteZip(const std::string& path, const std::string& name, const std::string& entry,
              const std::string& text, Warnings& warnings) {
  GdalErrorScope errors(&warnings, name);
  static std::atomic<unsigned> projects{0};
  const std::string zipped = "/vsimem/vadrel-map-project-" + std::to_string(++projects) + ".qgz";
  // On this thread alone: GDAL's threads (GDAL_NUM_THREADS) would cut the
  // compressed stream where they take it up, so that the bytes depended on
  // their number.
  const GdalThreadsHere one_thread(1);
  void* zip = CPLCreateZip(zipped.c_str(), nullptr);
  if (zip == nullptr) throw MapError(name, 0, errors.Reason("cannot create it"));
  bool written = CPLCreateFileInZip(zip, entry.c_str(), nullptr) == CE_None;
  written = written && CPLWriteFileInZip(zip, text.data(), int(text.size())) == CE_None;
  written = CPLCloseFileInZip(zip) == CE_None && written;
  written = CPLCloseZip(zip) == CE_None && written;
  vsi_l_offset size = 0;
  GByte* bytes = written ? VSIGetMemFileBuffer(zipped.c_str(), &size, TRUE) : nullptr;
  VSIUnlink(zipped.c_str());
  if (bytes == nullptr) throw MapError(name, 0, errors.Reason("cannot zip it"));
  const std::unique_ptr<GByte, decltype(&VSIFree)> owned(bytes, VSIFree);
  WriteOutputFile(path, name, std::string_view(reinterpret_cast<const char*>(bytes), size));
}

}  // namespace

GdalProjectBackend::GdalProjectBackend(Warnings& warnings) : warnings_(warnings) {}

FoundGrid GdalProjectBackend::ReadGrid(const ProjectFile& file) {
  return ::ReadGrid(file.file, file.path, file.role, file.stem, warnings_);
}

std::vector<FoundVector> GdalProjectBackend::ReadFloodplains(const ProjectFile& file) {
  return ::ReadFloodplains(file.file, file.path, file.role == Product::kMergedFloodplains,
                           warnings_);
}

std::vector<FoundVector> GdalProjectBackend::ReadModelLayers(const std::string& path,
                                                             const std::string& relative) {
  return ::ReadModelLayers(path, relative, warnings_);
}

void GdalProjectBackend::WriteProject(const std::string& path, const std::string& name,
                                      const std::string& xml) {
  if (path.ends_with(".qgs")) {
    WriteOutputFile(path, name, xml);
  } else {
    std::string entry = std::filesystem::path(name).stem().string() + ".qgs";
    WriteZip(path, name, entry, xml, warnings_);
  }
}
