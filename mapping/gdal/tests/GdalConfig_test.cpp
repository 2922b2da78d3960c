#include "mapping/gdal/GdalConfig.h"

#include <cpl_conv.h>
#include <gtest/gtest.h>

namespace {

TEST(GdalConfig, SetsEachKey) {
  SetGdalConfig({{"VADREL_MAP_TEST_KEY", "one"}, {"VADREL_MAP_TEST_KEY2", "two words"}});
  EXPECT_STREQ(CPLGetConfigOption("VADREL_MAP_TEST_KEY", ""), "one");
  EXPECT_STREQ(CPLGetConfigOption("VADREL_MAP_TEST_KEY2", ""), "two words");
  SetGdalConfig({{"VADREL_MAP_TEST_KEY", "again"}});
  EXPECT_STREQ(CPLGetConfigOption("VADREL_MAP_TEST_KEY", ""), "again");
}

}  // namespace
