// GDAL set up as a command line asks: configuration options given with
// --config, and the formats the program can write (--formats).
#pragma once

#include <string>
#include <utility>
#include <vector>

// Sets each KEY to VALUE as GDAL's own tools do with --config, for the whole
// process, before GDAL opens anything.
void SetGdalConfig(const std::vector<std::pair<std::string, std::string>>& options);

// The vector drivers `layers` can write (--format), one line each: the name
// --format takes, ": " and GDAL's long name ("GPKG: GeoPackage"). In the
// order GDAL registers them.
std::vector<std::string> WritableVectorFormats();
