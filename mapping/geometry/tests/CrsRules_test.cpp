#include "mapping/geometry/CrsRules.h"

#include <gtest/gtest.h>

namespace {

TEST(CrsRules, SystemsTheHeaderNames) {
  struct {
    const char *projection, *zone, *datum, *units;
    const char* system;  // Describe(), or "none: reason; hint"
    int epsg;
  } cases[] = {
      {"STATEPLANE", "3702", "NAD83", "US CUSTOMARY",
       "state plane zone 3702, NAD83, US survey foot", 0},
      {"State Plane", " 4202 ", "NAD 83", "SI Units", "state plane zone 4202, NAD83, metre", 0},
      {"STATEPLANE", "3702", "NAD27", "", "state plane zone 3702, NAD27", 0},
      {"STATEPLANE", "3702", "NAD83 (HARN)", "English",
       "state plane zone 3702, NAD83, US survey foot", 0},
      {"UTM", "15", "NAD83", "SI", "UTM zone 15N, NAD83, metre", 26915},
      {"UTM", "15N", "NAD83", "", "UTM zone 15N, NAD83", 26915},
      {"utm", "17 N", "NAD27", "metric", "UTM zone 17N, NAD27, metre", 26717},
      {"UTM", "33S", "WGS84", "SI", "UTM zone 33S, WGS84, metre", 32733},
      {"UTM", "15", "NAD83", "US CUSTOMARY", "UTM zone 15N, NAD83, US survey foot", 0},
      // Datums beyond North America, as exports spell them.
      {"UTM", "50", "AGD66", "SI", "UTM zone 50S, AGD66, metre", 20250},
      {"UTM", "50", "Australian Geodetic Datum 1984", "SI", "UTM zone 50S, AGD84, metre", 20350},
      {"MGA", "56", "GDA 94", "metres", "UTM zone 56S, GDA94, metre", 28356},
      {"UTM", "55S", "D_GDA_2020", "", "UTM zone 55S, GDA2020", 7855},
      {"UTM", "32N", "ETRS 1989", "SI", "UTM zone 32N, ETRS89, metre", 25832},
      {"UTM", "30", "European Datum 1950", "SI", "UTM zone 30N, ED50, metre", 23030},
      {"UTM", "23S", "SIRGAS 2000", "SI", "UTM zone 23S, SIRGAS 2000, metre", 31983},
      {"UTM", "54", "JGD2011", "SI", "UTM zone 54N, JGD2011, metre", 6691},
      {"UTM", "12", "World Geodetic System 1984", "SI", "UTM zone 12N, WGS84, metre", 32612},
      // NAD83 by its realisations, and by its other names.
      {"UTM", "15", "NAD83 (HARN)", "SI", "UTM zone 15N, NAD83(HARN), metre", 3745},
      {"UTM", "17", "NAD_1983_CSRS", "SI", "UTM zone 17N, NAD83(CSRS), metre", 2958},
      {"UTM", "15", "NAD83(2011)", "SI", "UTM zone 15N, NAD83(2011), metre", 6344},
      {"UTM", "6", "NAD 83 (NSRS2007)", "SI", "UTM zone 6N, NAD83(NSRS2007), metre", 3713},
      {"UTM", "2", "NAD83(PA11)", "SI", "UTM zone 2S, NAD83(PA11), metre", 6636},
      {"UTM", "15", "North American 1983", "SI", "UTM zone 15N, NAD83, metre", 26915},
      {"UTM", "15", "GCS_North_American_1983", "SI", "UTM zone 15N, NAD83, metre", 26915},
      {"UTM", "15", "NAD83 (CORS96)", "SI", "UTM zone 15N, NAD83, metre", 26915},
      {"UTM", "16", "North American Datum of 1927", "SI", "UTM zone 16N, NAD27, metre", 26716},
      {"STATEPLANE", "3702", "North American 1983", "US CUSTOMARY",
       "state plane zone 3702, NAD83, US survey foot", 0},
      {"STATEPLANE", "0405", "NAD83(2011)", "", "state plane zone 405, NAD83", 0},
      // In feet EPSG has no code: GDAL builds the system.
      {"UTM", "50 S", "GDA2020", "International Feet", "UTM zone 50S, GDA2020, international foot",
       0},
      // Nothing derived: a --crs example fits the header's zone and units, or
      // none is given.
      {"", "", "", "", "none: the header names no map projection; give one with --crs", 0},
      {"STATEPLANE", "", "NAD83", "US CUSTOMARY",
       "none: the header names no projection zone; give one with --crs", 0},
      {"STATEPLANE", "3702", "", "US CUSTOMARY",
       "none: the header names no datum; give one with --crs", 0},
      {"LAMBERT", "1", "NAD83", "SI",
       "none: map projection 'LAMBERT' is not one vadrel-map derives a system from "
       "(STATEPLANE, UTM); give one with --crs",
       0},
      {"STATEPLANE", "Texas", "NAD83", "SI",
       "none: projection zone 'Texas' is not a zone number; give one with --crs", 0},
      {"STATEPLANE", "37", "NAD83", "SI",
       "none: projection zone '37' is not a state plane zone number; give one with --crs", 0},
      {"UTM", "61", "NAD83", "SI",
       "none: projection zone '61' is not a UTM zone (1 to 60); give one with --crs", 0},
      {"UTM", "15X", "NAD83", "SI",
       "none: projection zone '15X' is not a UTM zone; give one with --crs", 0},
      {"STATEPLANE", "3702", "WGS84", "SI",
       "none: datum 'WGS84' is not one vadrel-map knows for this projection; give one with --crs",
       0},
      {"STATEPLANE", "3702", "NAD83", "furlongs",
       "none: units 'furlongs' are not ones vadrel-map knows; give one with --crs", 0},
      {"UTM", "50", "", "SI",
       "none: the header names no datum; give one with --crs (for example --crs EPSG:32650)", 0},
      {"UTM", "50S", "Clarke 1880", "",
       "none: datum 'Clarke 1880' is not one vadrel-map knows for this projection; give one with "
       "--crs (for example --crs EPSG:32750)",
       0},
      {"UTM", "18", "", "US Customary",
       "none: the header names no datum; give one with --crs (for example --crs '+proj=utm "
       "+zone=18 +datum=WGS84 +units=us-ft')",
       0},
      {"UTM", "33 South", "Tokyo", "International Foot",
       "none: datum 'Tokyo' is not one vadrel-map knows for this projection; give one with --crs "
       "(for example --crs '+proj=utm +zone=33 +south +datum=WGS84 +units=ft')",
       0},
      {"UTM", "10", "AGD66", "SI",
       "none: EPSG defines no UTM zone 10N on AGD66; give one with --crs (for example --crs "
       "EPSG:32610)",
       0},
      {"UTM", "15S", "NAD83", "SI",
       "none: EPSG defines no UTM zone 15S on NAD83; give one with --crs (for example --crs "
       "EPSG:32715)",
       0},
      {"UTM", "50", "Clarke 1880", "furlongs",
       "none: datum 'Clarke 1880' is not one vadrel-map knows for this projection; give one with "
       "--crs",
       0},
      {"UTM", "23", "SIRGAS 2000", "SI",
       "none: projection zone '23' does not say N or S, and SIRGAS 2000 has both; give one with "
       "--crs",
       0},
  };
  for (const auto& c : cases) {
    CrsRequest request = CrsFromHeader(c.projection, c.zone, c.datum, c.units);
    std::string system = request.kind == CrsRequest::Kind::kNone
                             ? "none: " + request.reason + "; " + request.Hint()
                             : request.Describe();
    EXPECT_EQ(system, c.system) << c.projection << "|" << c.zone << "|" << c.datum << "|"
                                << c.units;
    EXPECT_EQ(request.EpsgCode(), c.epsg) << c.projection << "|" << c.zone;
  }
}

// Which system the export's coordinates are taken in, what the outputs
// carry, and the warning that says so, word for word.
TEST(CrsRules, PlacesTheExportOnTheTerrain) {
  const std::optional<std::string> none;
  const struct {
    const char* name;
    std::optional<std::string> export_crs, terrain_crs;
    bool same;
    CrsPlacement want;
  } cases[] = {
      {"different", "EPSG:2272", "EPSG:32618", false, {true, true, "", false}},
      {"same", "EPSG:32618", "EPSG:32618", true, {false, true, "", false}},
      {"terrain without",
       "EPSG:2272",
       none,
       false,
       {false, false,
        "the terrain model has no coordinate system: it is taken to be the export's, EPSG:2272",
        true}},
      {"export without",
       none,
       "EPSG:32618",
       false,
       {false, true,
        "the export names no coordinate system (no map projection): its coordinates are taken "
        "to be in the terrain model's, EPSG:32618; give --crs when they are not",
        false}},
      {"neither",
       none,
       none,
       false,
       {false, false,
        "neither the export (no map projection) nor the terrain model names a coordinate "
        "system: they are taken to be the same",
        false}},
  };
  for (const auto& c : cases) {
    const CrsPlacement placement =
        PlaceCrs(c.export_crs, c.terrain_crs, c.same, "no map projection");
    EXPECT_EQ(placement.transform, c.want.transform) << c.name;
    EXPECT_EQ(placement.outputs_in_terrain, c.want.outputs_in_terrain) << c.name;
    EXPECT_EQ(placement.warning, c.want.warning) << c.name;
    EXPECT_EQ(placement.warning_on_terrain, c.want.warning_on_terrain) << c.name;
  }
}

}  // namespace
