#include "mapping/gdal/GdalAccess.h"

#include <cpl_conv.h>
#include <cpl_http.h>
#include <cpl_string.h>
#include <gdal_priv.h>

#include <vector>

#include "mapping/gdal/GdalSourceCheck.h"

namespace {

constexpr const char* kGridDrivers[] = {
    "GTiff", "VRT",  "HFA",  "AIG",   "AAIGrid", "EHdr",        "ENVI", "SRTMHGT", "USGSDEM",
    "DTED",  "GSAG", "GSBG", "GS7BG", "netCDF",  "JP2OpenJPEG", "GPKG", "BAG",     nullptr};
constexpr const char* kFloodMapDrivers[] = {
    "GTiff",   "VRT",        "HFA",         "AIG",         "AAIGrid", "EHdr",
    "ENVI",    "SRTMHGT",    "USGSDEM",     "DTED",        "GSAG",    "GSBG",
    "GS7BG",   "netCDF",     "JP2OpenJPEG", "GPKG",        "BAG",     "ESRI Shapefile",
    "GeoJSON", "GeoJSONSeq", "FlatGeobuf",  "OpenFileGDB", "KML",     nullptr};
constexpr const char* kGeoPackageDrivers[] = {"GPKG", nullptr};

// The drivers that reach out of the machine: web services, databases, and
// GPSBabel, which runs a program. Taken out of GDAL's list while the network
// is off.
constexpr const char* kNetworkDrivers[] = {
    "WCS",        "WMS",   "WMTS",        "PLMOSAIC", "PLSCENES",       "PostGISRaster",
    "EEDAI",      "EEDA",  "DAAS",        "OGCAPI",   "STACIT",         "STACTA",
    "NGW",        "HTTP",  "ODBC",        "PGeo",     "MSSQLSpatial",   "OGR_OGDI",
    "PostgreSQL", "MySQL", "WFS",         "OAPIF",    "Elasticsearch",  "Carto",
    "AmigoCloud", "CSW",   "GNMDatabase", "GPSBabel", "KMLSUPEROVERLAY"};

constexpr const char* kAllowRemote = " (--allow-remote allows it)";

// Answers every HTTP request GDAL makes through CPLHTTPFetch (a GeoJSON
// file's linked coordinate system, a GML schema, ...) with a failure,
// without connecting.
CPLHTTPResult* RefuseHttp(const char* url, CSLConstList, GDALProgressFunc, void*,
                          CPLHTTPFetchWriteFunc, void*, void*) {
  auto* result = static_cast<CPLHTTPResult*>(CPLCalloc(1, sizeof(CPLHTTPResult)));
  result->nStatus = 1;
  result->pszErrBuf =
      CPLStrdup(CPLSPrintf("network access is off: %s is not fetched%s", url, kAllowRemote));
  return result;
}

struct Gate {
  bool network_off = false;
  bool curl_closed = false;  // CPL_VSIL_CURL_ALLOWED_EXTENSIONS is ours
  // The drivers taken out, kept to be put back in their order.
  std::vector<GDALDriver*> removed;
  // Second ones of a name that GDALAllRegister made meanwhile: never
  // deleted, since a driver's destructor unloads what the first one shares
  // (the web map driver's mini-drivers).
  std::vector<GDALDriver*> spare;
};

// Never destroyed: the drivers taken out stay reachable (and so no leak) to
// the end of the process, after GDAL has destroyed its own.
Gate& TheGate() {
  static Gate* gate = new Gate;
  return *gate;
}

void TakeOutNetworkDrivers(Gate& gate) {
  GDALDriverManager* manager = GetGDALDriverManager();
  for (const char* name : kNetworkDrivers) {
    GDALDriver* driver = manager->GetDriverByName(name);
    if (driver == nullptr) continue;
    manager->DeregisterDriver(driver);
    bool kept = false;
    for (GDALDriver* removed : gate.removed) kept |= EQUAL(removed->GetDescription(), name);
    (kept ? gate.spare : gate.removed).push_back(driver);
  }
}

void PutBackNetworkDrivers(Gate& gate) {
  GDALDriverManager* manager = GetGDALDriverManager();
  for (GDALDriver* driver : gate.removed) {
    if (manager->GetDriverByName(driver->GetDescription()) == nullptr) {
      manager->RegisterDriver(driver);
    } else {
      gate.spare.push_back(driver);
    }
  }
  gate.removed.clear();
}

}  // namespace

const char* const* AllowedDrivers(GdalInput kind) {
  switch (kind) {
    case GdalInput::kGrid:
      return kGridDrivers;
    case GdalInput::kFloodMap:
      return kFloodMapDrivers;
    case GdalInput::kGeoPackage:
      return kGeoPackageDrivers;
  }
  return kGeoPackageDrivers;
}

bool IsRawDriver(const std::string& driver) { return driver == "EHdr" || driver == "ENVI"; }

void RegisterGdalDrivers() {
  GDALAllRegister();
  // The in-memory driver still creates datasets (rasterised polygons); it
  // opens none by name: such a name carries a raw address to read from.
  if (GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM")) {
    memory->pfnOpen = nullptr;
  }
  Gate& gate = TheGate();
  if (gate.network_off) TakeOutNetworkDrivers(gate);
}

void StartGdal(int64_t cache_bytes, bool allow_remote) {
  Gate& gate = TheGate();
  gate.network_off = !allow_remote;
  RegisterGdalDrivers();
  // A cache the user set (GDAL_CACHEMAX) holds.
  if (CPLGetConfigOption("GDAL_CACHEMAX", nullptr) == nullptr) GDALSetCacheMax64(cache_bytes);
  // Inline Python in a VRT's pixel functions would run code from the file.
  CPLSetConfigOption("GDAL_VRT_ENABLE_PYTHON", "NO");
  if (allow_remote) {
    PutBackNetworkDrivers(gate);
    // An extension list the user set (--config) holds.
    if (gate.curl_closed) CPLSetConfigOption("CPL_VSIL_CURL_ALLOWED_EXTENSIONS", nullptr);
    gate.curl_closed = false;
    CPLHTTPSetFetchCallback(nullptr, nullptr);
    return;
  }
  // The curl file systems (/vsicurl/, /vsis3/, /vsigs/, /vsiaz/, ...) open
  // only names with an allowed extension: this one ends no URL.
  CPLSetConfigOption("CPL_VSIL_CURL_ALLOWED_EXTENSIONS", ".vadrel-map-network-is-off");
  gate.curl_closed = true;
  CPLHTTPSetFetchCallback(RefuseHttp, nullptr);
}

GDALDataset* OpenCheckedGdalInput(const std::string& path, GdalInput kind, bool allow_remote,
                                  unsigned flags) {
  return GDALDataset::Open(path.c_str(), GDAL_OF_READONLY | flags,
                           allow_remote ? nullptr : AllowedDrivers(kind), nullptr, nullptr);
}

GDALDataset* OpenGdalInput(const std::string& path, GdalInput kind, bool allow_remote,
                           unsigned flags) {
  CheckGdalInput(path, kind, allow_remote);
  return OpenCheckedGdalInput(path, kind, allow_remote, flags);
}
