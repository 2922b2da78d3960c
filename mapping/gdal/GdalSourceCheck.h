// The check of a file the user named before GDAL opens it, and of every
// file it makes GDAL read: a VRT's sources, nested VRTs and theirs.
//
// Always refused: data in memory (MEM:::..., /vsimem/), a VRT's Python
// pixel functions, a dataset to write into (DestinationDataset), a
// kernel-filtered source without a kernel size GDAL can read (it crashes
// on one of 0), VRTs that list themselves (a cycle), nest more than
// kMaxVrtDepth levels deep, or reach more than kMaxVrtSources files in all,
// counting a VRT's sources each time it is listed (ten VRTs, each listing
// the one before ten times, would make GDAL read the last 10^10 times); a
// FIFO, socket or device, as the file or beside it under its name
// (NAME.*): GDAL would block reading it.
//
// Without --allow-remote, besides: a name that is not a local file (a URL,
// GDAL's /vsi... file systems, a driver's connection string such as
// "PG:..."); a file or source that does not exist; a source that is not a
// regular file GDAL identifies as a raster of an allowed driver (see
// AllowedDrivers); a VRT band that reads raw bytes (VRTRawRasterBand);
// open options given to a source other than the few that only tune reading
// (NUM_THREADS, GEOREF_SOURCES, SPARSE_OK, OVERVIEW_LEVEL); and a raw
// raster (EHdr .bil/.flt, ENVI) whose files (data, header, ...) do not all
// lie in one folder once symbolic links are resolved, or whose data file
// is not exactly the size its header declares. A header beside a link to
// a file elsewhere (/etc/passwd) would make that file a grid.
//
// Each VRT is read once however often it is listed (per folder its
// relative sources resolve in): the time is linear in the files.
#pragma once

#include <cstdint>
#include <string>

#include "mapping/gdal/GdalAccess.h"

constexpr int kMaxVrtDepth = 16;
constexpr uint64_t kMaxVrtSources = 100000;

// What a check went through.
struct SourceCheckSummary {
  int vrt_files = 0;     // VRTs read
  uint64_t sources = 0;  // files reached, a VRT's sources counted each time it is listed
};

// Throws MapError naming `path` ("PATH: its source 'X' ...") when `path`,
// opened as `kind`, is or reads what the rules above refuse. Without
// `allow_remote`, also when `path` does not exist. A file that no allowed
// driver identifies passes: GDAL's open then fails with its own reason.
// Must run after StartGdal (GDAL's drivers identify the files).
SourceCheckSummary CheckGdalInput(const std::string& path, GdalInput kind, bool allow_remote);
