#include "mapping/gdal/GdalAccess.h"

#include <cpl_conv.h>
#include <cpl_http.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int64_t kCache = int64_t{16} << 20;

const char* const kNetworkDrivers[] = {"PostgreSQL", "PostGISRaster", "MySQL",   "WMS",   "WMTS",
                                       "WCS",        "HTTP",          "WFS",     "OAPIF", "OGCAPI",
                                       "DAAS",       "EEDAI",         "PLMOSAIC"};

bool Registered(const char* name) {
  return GetGDALDriverManager()->GetDriverByName(name) != nullptr;
}

// Every driver an input may be opened with is one this GDAL has, and none
// of them reaches out of the machine.
TEST(GdalAccess, AllowedDriversAreLocalOnes) {
  StartGdal(kCache, true);
  for (GdalInput kind : {GdalInput::kGrid, GdalInput::kFloodMap, GdalInput::kGeoPackage}) {
    int count = 0;
    for (const char* const* name = AllowedDrivers(kind); *name; ++name, ++count) {
      EXPECT_TRUE(Registered(*name)) << *name;
      for (const char* network : kNetworkDrivers) EXPECT_STRNE(*name, network);
    }
    EXPECT_GT(count, 0);
  }
  EXPECT_TRUE(IsRawDriver("EHdr"));
  EXPECT_FALSE(IsRawDriver("GTiff"));
}

// With the network off, the network and database drivers are out of GDAL's
// list (and stay out when the drivers are registered again), HTTP requests
// fail without connecting and the curl file systems take no name; with
// --allow-remote all is as GDAL has it. The in-memory driver opens no
// dataset by name either way, and still creates them.
TEST(GdalAccess, NetworkOffAndOnAgain) {
  StartGdal(kCache, false);
  GDALAllRegister();  // as a caller outside this library might
  RegisterGdalDrivers();
  for (const char* name : kNetworkDrivers) EXPECT_FALSE(Registered(name)) << name;
  EXPECT_TRUE(Registered("GTiff") && Registered("VRT") && Registered("GPKG"));
  EXPECT_STREQ(CPLGetConfigOption("CPL_VSIL_CURL_ALLOWED_EXTENSIONS", ""),
               ".vadrel-map-network-is-off");
  EXPECT_STREQ(CPLGetConfigOption("GDAL_VRT_ENABLE_PYTHON", ""), "NO");
  CPLHTTPResult* result = CPLHTTPFetch("http://127.0.0.1:9/dem.tif", nullptr);
  ASSERT_NE(result, nullptr);
  EXPECT_NE(result->nStatus, 0);
  EXPECT_NE(std::string(result->pszErrBuf ? result->pszErrBuf : "").find("network access is off"),
            std::string::npos);
  CPLHTTPDestroyResult(result);

  float cells[4] = {1, 2, 3, 4};
  const std::string memory =
      "MEM:::DATAPOINTER=" + std::to_string(reinterpret_cast<uintptr_t>(cells)) +
      ",PIXELS=2,LINES=2,BANDS=1,DATATYPE=Float32";
  CPLPushErrorHandler(CPLQuietErrorHandler);
  EXPECT_EQ(GDALDataset::Open(memory.c_str(), GDAL_OF_RASTER, nullptr, nullptr, nullptr), nullptr);
  CPLPopErrorHandler();
  GDALDataset* created =
      GetGDALDriverManager()->GetDriverByName("MEM")->Create("", 2, 2, 1, GDT_Float32, nullptr);
  EXPECT_NE(created, nullptr);
  GDALClose(created);

  const int count = GetGDALDriverManager()->GetDriverCount();
  StartGdal(kCache, true);
  for (const char* name : kNetworkDrivers) EXPECT_TRUE(Registered(name)) << name;
  EXPECT_GT(GetGDALDriverManager()->GetDriverCount(), count);
  EXPECT_STREQ(CPLGetConfigOption("CPL_VSIL_CURL_ALLOWED_EXTENSIONS", "unset"), "unset");
  // Off and on again: the same drivers, no second one of a name.
  const int on = GetGDALDriverManager()->GetDriverCount();
  StartGdal(kCache, false);
  GDALAllRegister();
  StartGdal(kCache, true);
  EXPECT_EQ(GetGDALDriverManager()->GetDriverCount(), on);
}

}  // namespace
