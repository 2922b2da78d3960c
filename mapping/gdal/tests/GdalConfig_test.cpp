#include "mapping/gdal/GdalConfig.h"

#include <cpl_conv.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "mapping/gdal/GdalOutput.h"

namespace {

// Every format --formats lists is one --format takes; raster drivers are not
// among them.
TEST(GdalConfig, FormatsAreTheOnesFormatTakes) {
  std::vector<std::string> names;
  for (const std::string& line : WritableVectorFormats()) {
    const size_t colon = line.find(": ");
    ASSERT_NE(colon, std::string::npos) << line;
    const std::string name = line.substr(0, colon);
    EXPECT_NO_THROW(FindOutputFormat(name)) << line;
    names.push_back(name);
  }
  for (const char* name : {"GPKG", "GeoJSON", "FlatGeobuf", "ESRI Shapefile", "KML", "CSV"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  EXPECT_EQ(std::find(names.begin(), names.end(), "GTiff"), names.end());
  const std::vector<std::string> lines = WritableVectorFormats();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "GPKG: GeoPackage"), lines.end());
}

TEST(GdalConfig, SetsEachKey) {
  SetGdalConfig({{"VADREL_MAP_TEST_KEY", "one"}, {"VADREL_MAP_TEST_KEY2", "two words"}});
  EXPECT_STREQ(CPLGetConfigOption("VADREL_MAP_TEST_KEY", ""), "one");
  EXPECT_STREQ(CPLGetConfigOption("VADREL_MAP_TEST_KEY2", ""), "two words");
  SetGdalConfig({{"VADREL_MAP_TEST_KEY", "again"}});
  EXPECT_STREQ(CPLGetConfigOption("VADREL_MAP_TEST_KEY", ""), "again");
}

}  // namespace
