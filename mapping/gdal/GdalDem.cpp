#include "mapping/gdal/GdalDem.h"

#include <cpl_conv.h>
#include <cpl_http.h>
#include <cpl_minixml.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <functional>

#include "mapping/core/MapError.h"
#include "mapping/gdal/GdalErrors.h"

namespace {

constexpr const char* kAllowRemote = " (--allow-remote allows it)";

// Answers every HTTP request GDAL makes (WMS, WCS, plain URLs, ...) with a
// failure, without connecting.
CPLHTTPResult* RefuseHttp(const char* url, CSLConstList, GDALProgressFunc, void*,
                          CPLHTTPFetchWriteFunc, void*, void*) {
  auto* result = static_cast<CPLHTTPResult*>(CPLCalloc(1, sizeof(CPLHTTPResult)));
  result->nStatus = 1;
  result->pszErrBuf =
      CPLStrdup(CPLSPrintf("network access is off: %s is not fetched%s", url, kAllowRemote));
  return result;
}

// A path GDAL would not read from the local file system: a URL, or one of
// its virtual file systems (/vsicurl/, /vsis3/, /vsimem/, /vsisubfile/, ...).
bool NotLocal(const std::string& path) {
  return path.starts_with("/vsi") || path.find("://") != std::string::npos;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The files a VRT's XML names as sources (SourceFilename, resolved against
// the VRT's folder where it says so), and whether a band reads a raw file.
void VrtSources(const CPLXMLNode* node, const std::string& folder,
                std::vector<std::string>& sources, bool& raw) {
  for (; node != nullptr; node = node->psNext) {
    if (node->eType != CXT_Element) continue;
    if (EQUAL(node->pszValue, "VRTRasterBand") &&
        EQUAL(CPLGetXMLValue(node, "subClass", ""), "VRTRawRasterBand")) {
      raw = true;
    }
    if (EQUAL(node->pszValue, "SourceFilename")) {
      std::string name = CPLGetXMLValue(node, nullptr, "");
      if (CPLTestBool(CPLGetXMLValue(node, "relativeToVRT", "0")) && !folder.empty()) {
        name = CPLProjectRelativeFilename(folder.c_str(), name.c_str());
      }
      sources.push_back(name);
    }
    VrtSources(node->psChild, folder, sources, raw);
  }
}

// Throws MapError naming `dem` when the VRT `dataset` reads a raw file or a
// source that is not a local raster file; looks into VRTs among its sources
// (up to `depth` levels).
void CheckVrtSources(GDALDataset* dataset, const std::string& path, const std::string& dem,
                     int depth) {
  if (dataset->GetDriver() == nullptr || !EQUAL(dataset->GetDriver()->GetDescription(), "VRT")) {
    return;
  }
  char** xml = dataset->GetMetadata("xml:VRT");
  if (xml == nullptr || xml[0] == nullptr) return;
  CPLXMLNode* root = CPLParseXMLString(xml[0]);
  if (root == nullptr) return;
  std::vector<std::string> sources;
  bool raw = false;
  VrtSources(root, CPLGetPath(path.c_str()), sources, raw);
  CPLDestroyXMLNode(root);
  if (raw) {
    throw MapError(dem, 0,
                   "a band of it reads a raw file, not a raster" + std::string(kAllowRemote));
  }
  for (const std::string& source : sources) {
    if (NotLocal(source)) {
      throw MapError(dem, 0,
                     "its source " + Quoted(source) + " is not a local file" + kAllowRemote);
    }
    VSIStatBufL stat;
    // A source that is not there gives nothing away: reading it fails.
    if (VSIStatL(source.c_str(), &stat) != 0) continue;
    GDALDriverH driver = nullptr;
    if (VSI_ISREG(stat.st_mode)) {
      driver = GDALIdentifyDriverEx(source.c_str(), GDAL_OF_RASTER, nullptr, nullptr);
    }
    if (driver == nullptr) {
      throw MapError(dem, 0, "its source " + Quoted(source) + " is not a local raster file");
    }
    if (EQUAL(GDALGetDescription(driver), "VRT")) {
      if (depth <= 0) throw MapError(dem, 0, "its VRT sources nest too deep");
      GDALDataset* nested = GDALDataset::Open(source.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                              nullptr, nullptr, nullptr);
      if (nested == nullptr) {
        throw MapError(dem, 0, "its source " + Quoted(source) + " is not a local raster file");
      }
      try {
        CheckVrtSources(nested, source, dem, depth - 1);
      } catch (...) {
        GDALClose(nested);
        throw;
      }
      GDALClose(nested);
    }
  }
}

}  // namespace

void StartGdalForRasters(int64_t cache_bytes, bool allow_remote) {
  GDALAllRegister();
  // A cache the user set (GDAL_CACHEMAX) holds.
  if (CPLGetConfigOption("GDAL_CACHEMAX", nullptr) == nullptr) GDALSetCacheMax64(cache_bytes);
  static bool network_off = false;
  if (allow_remote) {
    if (network_off) {  // an earlier run in this process turned it off
      CPLSetConfigOption("CPL_VSIL_CURL_ALLOWED_EXTENSIONS", nullptr);
      CPLSetConfigOption("GDAL_VRT_ENABLE_PYTHON", nullptr);
      CPLHTTPSetFetchCallback(nullptr, nullptr);
      network_off = false;
    }
    return;
  }
  network_off = true;
  // The curl file systems (/vsicurl/, /vsis3/, /vsigs/, /vsiaz/, ...) open
  // only names with an allowed extension: this one ends no URL.
  CPLSetConfigOption("CPL_VSIL_CURL_ALLOWED_EXTENSIONS", ".vadrel-map-network-is-off");
  // Inline Python in a VRT's pixel functions would run code from the file.
  CPLSetConfigOption("GDAL_VRT_ENABLE_PYTHON", "NO");
  CPLHTTPSetFetchCallback(RefuseHttp, nullptr);
}

GdalDem::GdalDem(const std::string& path, const TerrainLimits& limits, Warnings& warnings)
    : path_(path), warnings_(warnings) {
  try {
    Open(limits);
  } catch (...) {
    // No destructor runs for an object whose constructor throws.
    if (dataset_) GDALClose(dataset_);
    throw;
  }
}

void GdalDem::Open(const TerrainLimits& limits) {
  if (!limits.allow_remote && NotLocal(path_)) {
    throw MapError(path_, 0,
                   "is not a local file: GDAL's network and virtual file systems are off" +
                       std::string(kAllowRemote));
  }
  GdalErrorScope errors(&warnings_, path_);
  dataset_ =
      GDALDataset::Open(path_.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                        nullptr, nullptr, nullptr);
  if (dataset_ == nullptr) {
    throw MapError(path_, 0, errors.Reason("GDAL cannot open it as a terrain model (a raster)"));
  }
  if (dataset_->GetRasterCount() < 1) throw MapError(path_, 0, "it has no raster band");
  band_ = dataset_->GetRasterBand(1);
  grid_.width = dataset_->GetRasterXSize();
  grid_.height = dataset_->GetRasterYSize();
  CheckSize(limits);
  char** files = dataset_->GetFileList();
  for (char** file = files; file && *file; ++file) files_.push_back(*file);
  CSLDestroy(files);
  if (!limits.allow_remote) CheckLocal();
  if (dataset_->GetGeoTransform(grid_.transform.data()) != CE_None || !grid_.Invertible()) {
    throw MapError(path_, 0,
                   "it has no georeferencing (geotransform), so it is not known where its cells "
                   "lie");
  }
  int has_nodata = 0;
  const double nodata = band_->GetNoDataValue(&has_nodata);
  const int flags = band_->GetMaskFlags();
  if (!(flags & GMF_ALL_VALID) && !(flags & GMF_NODATA)) mask_ = band_->GetMaskBand();

  validity_ = {has_nodata != 0, static_cast<float>(nodata)};
  areas_ = CellAreas(grid_);
  // GDAL's placeholders for "no system" (a GeoPackage's srs_id -1 and 0,
  // inherited by grids made from its layers) name none: the undefined
  // geographic one would read projected numbers as degrees, the undefined
  // Cartesian one claims metres.
  const OGRSpatialReference* srs = dataset_->GetSpatialRef();
  const std::string srs_name = srs && srs->GetName() ? srs->GetName() : "";
  if (srs_name == "Undefined geographic SRS" || srs_name == "Undefined Cartesian SRS") {
    srs = nullptr;
  }
  if (srs) {
    SpatialReference crs(srs->Clone());
    crs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (crs->IsGeographic()) {
      areas_ = CellAreas(grid_, {crs->GetSemiMajor(), crs->GetInvFlattening()});
    }
    crs_ = std::make_unique<GdalMapCrs>(std::move(crs));
  }
}

GdalDem::~GdalDem() {
  if (dataset_) GDALClose(dataset_);
}

void GdalDem::CheckSize(const TerrainLimits& limits) const {
  const uint64_t width = static_cast<uint64_t>(grid_.width);
  const uint64_t height = static_cast<uint64_t>(grid_.height);
  // Both below 2^31: the product fits.
  const uint64_t cells = width * height;
  if (cells > limits.max_cells) {
    throw MapError(path_, 0,
                   "the terrain model has " + std::to_string(width) + " x " +
                       std::to_string(height) + " = " + std::to_string(cells) +
                       " cells, more than the limit of " + std::to_string(limits.max_cells) +
                       " (--max-cells raises it)");
  }
  const uint64_t strip = width * kStripBytesPerCell;
  if (strip > limits.max_strip_bytes) {
    throw MapError(path_, 0,
                   "a strip of the terrain model (one row of " + std::to_string(width) +
                       " cells) needs " + std::to_string(strip) +
                       " bytes, more than the limit of " + std::to_string(limits.max_strip_bytes) +
                       " (--max-strip-bytes raises it)");
  }
}

void GdalDem::CheckLocal() const {
  for (const std::string& file : files_) {
    if (NotLocal(file)) {
      throw MapError(path_, 0, "it reads " + Quoted(file) + ", not a local file" + kAllowRemote);
    }
  }
  GdalErrorScope errors(&warnings_, path_);
  CheckVrtSources(dataset_, path_, path_, 16);
}

void GdalDem::ReadRows(int row0, int rows, int col0, int cols, int width, float* values,
                       uint8_t* valid) {
  const size_t cells = static_cast<size_t>(rows) * width;
  std::fill(valid, valid + cells, 0);
  if (cols <= 0 || rows <= 0) return;
  GdalErrorScope errors(&warnings_, path_);
  const GSpacing line = static_cast<GSpacing>(width) * sizeof(float);
  if (band_->RasterIO(GF_Read, col0, row0, cols, rows, values + col0, cols, rows, GDT_Float32,
                      sizeof(float), line, nullptr) != CE_None) {
    throw MapError(path_, 0,
                   errors.Reason("cannot read rows " + std::to_string(row0) + " to " +
                                 std::to_string(row0 + rows - 1)));
  }
  if (mask_ && mask_->RasterIO(GF_Read, col0, row0, cols, rows, valid + col0, cols, rows, GDT_Byte,
                               1, width, nullptr) != CE_None) {
    throw MapError(path_, 0, errors.Reason("cannot read its mask"));
  }
  for (int r = 0; r < rows; ++r) {
    const size_t start = static_cast<size_t>(r) * width + col0;
    undeclared_ += validity_.Mark(values + start, cols, mask_ != nullptr, valid + start);
  }
}
