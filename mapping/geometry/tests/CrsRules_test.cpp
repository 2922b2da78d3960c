#include "mapping/geometry/CrsRules.h"

#include <gtest/gtest.h>

namespace {

TEST(CrsRules, SystemsTheHeaderNames) {
  struct {
    const char *projection, *zone, *datum, *units;
    const char* system;  // Describe(), or "none: reason"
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
      {"", "", "", "", "none: the header names no map projection", 0},
      {"STATEPLANE", "", "NAD83", "US CUSTOMARY", "none: the header names no projection zone", 0},
      {"STATEPLANE", "3702", "", "US CUSTOMARY", "none: the header names no datum", 0},
      {"LAMBERT", "1", "NAD83", "SI",
       "none: map projection 'LAMBERT' is not one vadrel-map derives a system from "
       "(STATEPLANE, UTM)",
       0},
      {"STATEPLANE", "Texas", "NAD83", "SI", "none: projection zone 'Texas' is not a zone number",
       0},
      {"STATEPLANE", "37", "NAD83", "SI",
       "none: projection zone '37' is not a state plane zone number", 0},
      {"UTM", "61", "NAD83", "SI", "none: projection zone '61' is not a UTM zone (1 to 60)", 0},
      {"UTM", "15X", "NAD83", "SI", "none: projection zone '15X' is not a UTM zone", 0},
      {"STATEPLANE", "3702", "WGS84", "SI",
       "none: datum 'WGS84' is not one vadrel-map knows for this projection", 0},
      {"STATEPLANE", "3702", "NAD83", "furlongs",
       "none: units 'furlongs' are not ones vadrel-map knows", 0},
  };
  for (const auto& c : cases) {
    CrsRequest request = CrsFromHeader(c.projection, c.zone, c.datum, c.units);
    std::string system =
        request.kind == CrsRequest::Kind::kNone ? "none: " + request.reason : request.Describe();
    EXPECT_EQ(system, c.system) << c.projection << "|" << c.zone << "|" << c.datum;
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
