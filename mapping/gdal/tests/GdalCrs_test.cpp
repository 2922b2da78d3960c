#include "mapping/gdal/GdalCrs.h"

#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <ogr_srs_api.h>

#include <map>
#include <string>

namespace {

constexpr double kUsFoot = 1200.0 / 3937.0;

// How EPSG names the UTM systems on each datum: the datum's name there and
// the grid's ("AGD66 / AMG zone 50" is UTM zone 50S on AGD66).
struct EpsgNaming {
  Datum datum;
  const char* datum_name;
  const char* grid;  // "UTM" or the national grid with the southern zones
};
constexpr EpsgNaming kNaming[] = {
    {Datum::kNad83, "NAD83", "UTM"},
    {Datum::kNad83Harn, "NAD83(HARN)", "UTM"},
    {Datum::kNad83Csrs, "NAD83(CSRS)", "UTM"},
    {Datum::kNad83Nsrs2007, "NAD83(NSRS2007)", "UTM"},
    {Datum::kNad83_2011, "NAD83(2011)", "UTM"},
    {Datum::kNad83Pa11, "NAD83(PA11)", "UTM"},
    {Datum::kNad83Ma11, "NAD83(MA11)", "UTM"},
    {Datum::kNad27, "NAD27", "UTM"},
    {Datum::kWgs84, "WGS 84", "UTM"},
    {Datum::kAgd66, "AGD66", "AMG"},
    {Datum::kAgd84, "AGD84", "AMG"},
    {Datum::kGda94, "GDA94", "MGA"},
    {Datum::kGda2020, "GDA2020", "MGA"},
    {Datum::kEtrs89, "ETRS89", "UTM"},
    {Datum::kEd50, "ED50", "UTM"},
    {Datum::kSirgas2000, "SIRGAS 2000", "UTM"},
    {Datum::kJgd2000, "JGD2000", "UTM"},
    {Datum::kJgd2011, "JGD2011", "UTM"},
};

// The EPSG projected systems in PROJ's database on this machine, by name,
// deprecated ones left out.
std::map<std::string, int> EpsgProjectedSystems() {
  std::map<std::string, int> codes;
  int count = 0;
  OSRCRSInfo** list = OSRGetCRSInfoListFromDatabase("EPSG", nullptr, &count);
  for (int i = 0; i < count; ++i) {
    if (list[i]->eType == OSR_CRS_TYPE_PROJECTED && !list[i]->bDeprecated) {
      codes[list[i]->pszName] = std::atoi(list[i]->pszCode);
    }
  }
  OSRDestroyCRSInfoList(list);
  return codes;
}

// The system a header derives, or null with the reason in `error`.
SpatialReference FromHeader(const std::string& zone, std::string_view datum,
                            const std::string& units, std::string* error) {
  return CrsFromRequest(CrsFromHeader("UTM", zone, datum, units), error);
}

// Every datum with every zone and hemisphere: the header gives a system
// exactly when PROJ's database holds EPSG's system of that name, and then it
// is that system, a transverse Mercator of the zone on the datum.
TEST(GdalCrs, UtmZonesOfEveryDatumAreEpsgsOwn) {
  const std::map<std::string, int> epsg = EpsgProjectedSystems();
  ASSERT_GT(epsg.size(), 1000u);
  ASSERT_EQ(std::size(kNaming), std::size(kAllDatums));
  for (const EpsgNaming& naming : kNaming) {
    ASSERT_EQ(naming.datum, kAllDatums[&naming - kNaming]) << naming.datum_name;
    int derived = 0;
    for (int zone = 1; zone <= 60; ++zone) {
      for (bool north : {true, false}) {
        const std::string zone_text = std::to_string(zone) + (north ? "N" : "S");
        const std::string grid = std::string(naming.grid) == "UTM"
                                     ? "UTM zone " + zone_text
                                     : std::string(naming.grid) + " zone " + std::to_string(zone);
        const std::string name = std::string(naming.datum_name) + " / " + grid;
        const auto found = epsg.find(name);
        // The national grids are southern: their names do not say so.
        const bool in_epsg = found != epsg.end() && (std::string(naming.grid) == "UTM" || !north);
        std::string error;
        SpatialReference srs = FromHeader(zone_text, DatumName(naming.datum), "SI", &error);
        ASSERT_EQ(srs != nullptr, in_epsg) << name << ": " << error;
        if (!srs) continue;
        ++derived;
        EXPECT_EQ(CrsName(*srs), "EPSG:" + std::to_string(found->second)) << name;
        EXPECT_STREQ(srs->GetName(), name.c_str());
        int north_of_srs = 0;
        EXPECT_EQ(srs->GetUTMZone(&north_of_srs), zone) << name;
        EXPECT_EQ(north_of_srs != 0, north) << name;
        EXPECT_EQ(srs->GetLinearUnits(), 1.0) << name;
      }
    }
    EXPECT_GT(derived, 0) << naming.datum_name << ": no zone at all";
  }
}

// EPSG has no UTM system in feet: GDAL builds it from the one in metres and
// names it as EPSG names its systems in feet. Its coordinates are the metre
// system's in feet.
TEST(GdalCrs, UtmInFeetIsBuiltFromTheSystemInMetres) {
  struct {
    const char *zone, *datum, *units;
    const char* name;
    int metre_code;
    double foot;
  } cases[] = {
      {"15", "NAD83", "US CUSTOMARY", "NAD83 / UTM zone 15N (ftUS)", 26915, kUsFoot},
      {"50", "AGD66", "US survey feet", "AGD66 / AMG zone 50 (ftUS)", 20250, kUsFoot},
      {"56S", "GDA2020", "International Feet", "GDA2020 / MGA zone 56 (ft)", 7856, 0.3048},
      {"32N", "ETRS89", "international foot", "ETRS89 / UTM zone 32N (ft)", 25832, 0.3048},
  };
  for (const auto& c : cases) {
    std::string error;
    SpatialReference feet = FromHeader(c.zone, c.datum, c.units, &error);
    ASSERT_TRUE(feet) << c.name << ": " << error;
    EXPECT_EQ(CrsName(*feet), c.name);
    EXPECT_EQ(feet->GetAuthorityCode(nullptr), nullptr) << c.name;
    EXPECT_NEAR(feet->GetLinearUnits(), c.foot, 1e-15) << c.name;
    SpatialReference metres = CrsFromUserInput("EPSG:" + std::to_string(c.metre_code), &error);
    ASSERT_TRUE(metres) << error;
    CoordinateTransform to_feet(*metres, *feet);
    const XY point{412345.0, 6123456.0};
    const XY in_feet = to_feet(point);
    EXPECT_NEAR(in_feet.x * c.foot, point.x, 1e-6) << c.name;
    EXPECT_NEAR(in_feet.y * c.foot, point.y, 1e-6) << c.name;
  }
}

// Where the header names no system, the --crs example the warning gives is
// one GDAL takes, in the header's zone, hemisphere and unit.
TEST(GdalCrs, ExamplesInWarningsAreTheHeadersZoneAndUnit) {
  struct {
    const char *zone, *datum, *units;
    int zone_number;
    bool north;
    double unit;
  } cases[] = {
      {"50", "", "SI", 50, true, 1.0},
      {"50S", "Clarke 1880", "", 50, false, 1.0},
      {"10", "AGD66", "metric", 10, true, 1.0},
      {"18", "", "US Customary", 18, true, kUsFoot},
      {"33 South", "Tokyo", "International Foot", 33, false, 0.3048},
  };
  for (const auto& c : cases) {
    CrsRequest request = CrsFromHeader("UTM", c.zone, c.datum, c.units);
    ASSERT_EQ(request.kind, CrsRequest::Kind::kNone) << c.zone << "|" << c.datum;
    std::string example = request.example;
    if (example.starts_with('\'')) example = example.substr(1, example.size() - 2);
    std::string error;
    SpatialReference srs = CrsFromUserInput(example, &error);
    ASSERT_TRUE(srs) << example << ": " << error;
    int north = 0;
    EXPECT_EQ(srs->GetUTMZone(&north), c.zone_number) << example;
    EXPECT_EQ(north != 0, c.north) << example;
    EXPECT_NEAR(srs->GetLinearUnits(), c.unit, 1e-15) << example;
    EXPECT_STREQ(srs->GetAttrValue("DATUM"), "WGS_1984") << example;
  }
}

}  // namespace
