#include "mapping/gdal/GdalConfig.h"

#include <cpl_conv.h>
#include <gdal_priv.h>

#include "mapping/gdal/GdalAccess.h"

void SetGdalConfig(const std::vector<std::pair<std::string, std::string>>& options) {
  for (const auto& [key, value] : options) CPLSetConfigOption(key.c_str(), value.c_str());
}

std::vector<std::string> WritableVectorFormats() {
  RegisterGdalDrivers();
  std::vector<std::string> lines;
  GDALDriverManager* manager = GetGDALDriverManager();
  for (int i = 0; i < manager->GetDriverCount(); ++i) {
    GDALDriver* driver = manager->GetDriver(i);
    // The test FindOutputFormat makes of --format.
    if (driver->GetMetadataItem(GDAL_DCAP_VECTOR) == nullptr ||
        driver->GetMetadataItem(GDAL_DCAP_CREATE) == nullptr) {
      continue;
    }
    const char* long_name = driver->GetMetadataItem(GDAL_DMD_LONGNAME);
    lines.push_back(std::string(driver->GetDescription()) + ": " + (long_name ? long_name : ""));
  }
  return lines;
}
