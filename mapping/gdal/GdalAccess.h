// What GDAL may open for vadrel-map and what it may reach. A command that
// reads files through GDAL starts it with StartGdal; every file the user
// names (a terrain model, a flood map, a GeoPackage of layers, the grids of
// a project's folder) is checked by CheckGdalInput (GdalSourceCheck.h) and
// opened through the drivers of its kind only.
//
// Unless --allow-remote: GDAL's network and database drivers are taken out
// of its driver list, its curl file systems take no name and its HTTP
// requests fail at once, so nothing a file says can make the process
// connect anywhere. Always: GDAL's in-memory raster driver opens no dataset
// by name ("MEM:::DATAPOINTER=..." would read from any address), and a VRT's
// Python pixel functions are never run.
#pragma once

#include <cstdint>
#include <string>

class GDALDataset;

// The kinds of input, each with the drivers that may read it.
enum class GdalInput {
  // A terrain model or a depth grid: local raster formats (GeoTIFF and
  // cloud-optimised GeoTIFF, VRT, Erdas Imagine, Arc/Info grids, ESRI's
  // header-labelled rasters .bil/.flt, ENVI, SRTM .hgt, USGS DEM, DTED,
  // Surfer grids, netCDF, JPEG 2000, GeoPackage, BAG).
  kGrid,
  // A flood map of compare: a grid as kGrid, or polygons (GeoPackage,
  // Shapefile, GeoJSON, FlatGeobuf, File Geodatabase, KML, MapInfo,
  // SQLite).
  kFloodMap,
  // A GeoPackage (the layers of a model, floodplains).
  kGeoPackage,
};

// The short names of the drivers that may open `kind`, null-terminated, as
// GDALOpenEx takes them.
const char* const* AllowedDrivers(GdalInput kind);

// Whether `driver` reads its data as raw bytes laid out as a header says
// (EHdr, ENVI): any file can be read that way.
bool IsRawDriver(const std::string& driver);

// Registers GDAL's drivers, as GDALAllRegister does, keeping what
// StartGdal turned off off. Every registration of drivers goes through it.
void RegisterGdalDrivers();

// Sets GDAL up for a command before it opens anything: registers the
// drivers, bounds GDAL's block cache to `cache_bytes` whatever the
// machine's memory (unless GDAL_CACHEMAX says otherwise), and turns the
// network off unless `allow_remote` (see above); a later call with
// `allow_remote` turns it on again.
void StartGdal(int64_t cache_bytes, bool allow_remote);

// Opens `path` read-only (GDAL_OF_READONLY | `flags`, which say raster
// and/or vector) through the drivers of `kind`, or through any driver when
// `allow_remote`. REQUIRES: CheckGdalInput(path, kind, allow_remote)
// passed. Null when GDAL cannot open it: the reason is GDAL's failure (see
// GdalErrorScope).
GDALDataset* OpenCheckedGdalInput(const std::string& path, GdalInput kind, bool allow_remote,
                                  unsigned flags);

// CheckGdalInput, then OpenCheckedGdalInput. Throws MapError naming `path`
// when the check refuses it.
GDALDataset* OpenGdalInput(const std::string& path, GdalInput kind, bool allow_remote,
                           unsigned flags);
