// The OGR vector drivers the layers can be written with, and which one an
// output gets: named with --format, or told by the output's extension as
// GDAL's ogr2ogr tells it.
//
// A driver writes the layers when GDAL says it is a vector driver that can
// create files (not a database or service) and create layers and fields, and
// writing a point, a line and a multi-polygon layer with a number and a text
// field in memory succeeds (GPX, for one, takes no polygons).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "mapping/gdal/GdalCrs.h"

class OGRSpatialReference;

struct OutputFormat {
  std::string driver;     // GDAL's short name ("GPKG")
  bool folder = false;    // one file per layer, in a folder
  std::string extension;  // of each layer's file in a folder ("geojson")
  // The user's creation options ("NAME=VALUE"), passed to GDAL for the
  // driver's own datasets and layers (-dsco, -lco).
  std::vector<std::string> dataset_options, layer_options;
};

// The format of `driver` (a GDAL short name, "GPKG" when empty). Throws
// MapError when GDAL has no such vector driver or it cannot write the layers
// (saying why).
OutputFormat FindOutputFormat(const std::string& driver);

struct FormatChoice {
  OutputFormat format;
  std::vector<std::string> warnings;  // about `output`, for the user
};

// The format of the layers written to `output` (a file or folder name),
// with `driver` from --format (empty: none), as ogr2ogr picks it:
//   - with a driver, that driver; when the extension of `output` belongs to
//     other drivers, a warning says so (the layers are written as --format
//     says);
//   - without one, the first driver (in GDAL's order) whose extensions end
//     `output` ("shp", "geojson", "shp.zip": the longest that matches), with
//     a warning when several do; a name without extension (and standard
//     output) is a GeoPackage, as before.
// A driver of one layer per file writes a folder of that name, except when
// `output` has the driver's own extension, which names one file: then a
// ".shp" name is the folder of the shapefiles (as ogr2ogr makes it) and any
// other is refused. Throws MapError, naming `output` and the reason, when no
// driver writes the layers under that name.
FormatChoice ChooseOutputFormat(const std::string& driver, const std::string& output);

// The drivers FindOutputFormat takes (--formats), one line each: the name
// --format takes, ": " and GDAL's long name ("GPKG: GeoPackage"), in GDAL's
// order.
std::vector<std::string> WritableVectorFormats();

// Registers GDAL's drivers once: only the GeoPackage's for "GPKG" (every
// driver registered costs memory, some 8 MB for all of them), else all.
void RegisterDriversFor(const std::string& driver);

// What a driver does with the layers, found by trying it in memory, so that
// no list of driver names has to know it.
struct DriverTraits {
  // How the layers say that they have no system: no system at all,
  // GeoPackage's undefined Cartesian one, or not at all (the format reads
  // coordinates without a system as longitudes and latitudes: KML, GeoJSON).
  enum class NoCrs { kNull, kUndefinedCartesian, kImpossible };
  NoCrs no_crs = NoCrs::kNull;
  size_t field_name_limit = 0;  // 0: none

  // The traits of `format`'s driver (REQUIRES: registered). A GeoPackage's
  // are known without a probe.
  static DriverTraits Probe(const OutputFormat& format);
  // False when the driver cannot record the projected system `crs`: it
  // writes the coordinates as they are but reads them as longitudes and
  // latitudes (GeoJSON, for a system without an EPSG code).
  static bool KeepsCrs(const OutputFormat& format, const OGRSpatialReference& crs);
};

// A system that says "none": GeoPackage's undefined Cartesian system
// (srs_id -1), which GDAL writes for it. A GeoPackage layer always names a
// system, and without one GDAL names its undefined geographic system, which
// reads the coordinates as degrees.
SpatialReference UndefinedCartesianCrs();
