#include "mapping/gdal/GdalConfig.h"

#include <cpl_conv.h>

#include "mapping/gdal/GdalAccess.h"

void SetGdalConfig(const std::vector<std::pair<std::string, std::string>>& options) {
  for (const auto& [key, value] : options) CPLSetConfigOption(key.c_str(), value.c_str());
}
