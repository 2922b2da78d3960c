// GDAL set up as a command line asks: configuration options given with
// --config.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Sets each KEY to VALUE as GDAL's own tools do with --config, for the whole
// process, before GDAL opens anything.
void SetGdalConfig(const std::vector<std::pair<std::string, std::string>>& options);
