// Which coordinate system the header of an export names, by the rules
// vadrel-map follows (no GDAL here; GdalCrs builds what the rules decide):
//
// - MAP PROJECTION "STATEPLANE" (or "STATE PLANE", "SPCS"): the state plane
//   zone of PROJECTION ZONE (its zone number, 4 digits as the export writes
//   it, e.g. 3702) on DATUM NAD83 (any realisation) or NAD27;
// - MAP PROJECTION "UTM" (or "AMG", "MGA"): the UTM zone of PROJECTION ZONE
//   ("15", "15N", "50 S") on one of the datums of Datums.h, where EPSG defines
//   that zone on that datum. A zone without N or S is the northern one, but
//   for a datum whose zone of that number is southern only (AGD66 zone 50 is
//   50S); SIRGAS 2000, which has both, needs the letter;
// - the linear unit from UNITS: US customary (or English, US feet) gives the
//   US survey foot, SI (metric, metres) the metre, international feet the
//   international foot, and no units the zone's own definition;
// - anything else, empty fields included: none, with the reason, and where
//   the header says enough (a UTM zone, its hemisphere and units) an example
//   of a --crs that fits it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mapping/geometry/Datums.h"

struct CrsRequest {
  enum class Kind { kNone, kStatePlane, kUtm };
  using Datum = ::Datum;
  enum class Unit { kZoneDefault, kMetre, kUsFoot, kFoot };

  Kind kind = Kind::kNone;
  int zone = 0;
  bool north = true;  // UTM only
  Datum datum = Datum::kNad83;
  Unit unit = Unit::kZoneDefault;
  std::string reason;   // kNone: why the header names no usable system
  std::string example;  // kNone: a --crs argument that fits the header, or ""

  // The EPSG code when the rules alone fix it (UTM in metres), else 0.
  int EpsgCode() const;
  // UTM: the EPSG code of the zone in metres, whatever the unit; else 0.
  int UtmMetreEpsgCode() const;
  // "state plane zone 3702, NAD83, US survey foot", for messages.
  std::string Describe() const;
  // "give one with --crs (for example --crs EPSG:32650)", without the
  // example when there is none.
  std::string Hint() const;
};

CrsRequest CrsFromHeader(std::string_view projection, std::string_view zone, std::string_view datum,
                         std::string_view units);

// How a flood map places the export on the terrain model, from what each
// names: the systems' names (none when it names no system) and whether they
// are the same system.
//
// - both named and different: the export's coordinates are transformed;
// - both named and the same: taken as they are;
// - one named: the other is taken to be in it, with a warning;
// - neither: they are taken to be the same, with a warning.
//
// The outputs are in the terrain model's system, else the export's, else none.
struct CrsPlacement {
  bool transform = false;           // the export's coordinates go through a transformation
  bool outputs_in_terrain = false;  // else in the export's system, when it names one
  std::string warning;              // empty: nothing to warn about
  bool warning_on_terrain = false;  // the warning is about the terrain model, else the export
};

// `reason`: why the export names no system (when it names none).
CrsPlacement PlaceCrs(const std::optional<std::string>& export_crs,
                      const std::optional<std::string>& terrain_crs, bool same,
                      const std::string& reason);
