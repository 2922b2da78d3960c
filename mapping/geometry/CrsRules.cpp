#include "mapping/geometry/CrsRules.h"

#include <cctype>
#include <optional>

namespace {

// Upper case without blanks, tabs, "_", "-", "(", ")" and "/": "State Plane"
// and "STATE_PLANE" are one name.
std::string Normalized(std::string_view text) {
  std::string key;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '_' || c == '-' || c == '(' || c == ')' || c == '/') {
      continue;
    }
    key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return key;
}

bool IsOneOf(const std::string& key, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (key == name) return true;
  }
  return false;
}

// The leading decimal digits of `key` as a number, and the rest after them.
bool LeadingNumber(const std::string& key, int& number, std::string& rest) {
  size_t digits = 0;
  while (digits < key.size() && digits < 6 &&
         std::isdigit(static_cast<unsigned char>(key[digits]))) {
    ++digits;
  }
  if (digits == 0) return false;
  number = std::stoi(key.substr(0, digits));
  rest = key.substr(digits);
  return true;
}

CrsRequest None(std::string reason) {
  CrsRequest request;
  request.reason = std::move(reason);
  return request;
}

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted += text;
  quoted += '\'';
  return quoted;
}

std::optional<CrsRequest::Unit> UnitFromHeader(std::string_view units) {
  const std::string key = Normalized(units);
  if (key.empty()) return CrsRequest::Unit::kZoneDefault;
  if (IsOneOf(key, {"USCUSTOMARY", "ENGLISH", "USFEET", "USFOOT", "USSURVEYFEET", "USSURVEYFOOT",
                    "FEET", "FOOT", "FT", "FTUS"})) {
    return CrsRequest::Unit::kUsFoot;
  }
  if (IsOneOf(key, {"SI", "SIUNITS", "METRIC", "METERS", "METRES", "METER", "METRE", "M"})) {
    return CrsRequest::Unit::kMetre;
  }
  if (IsOneOf(key, {"INTERNATIONALFEET", "INTERNATIONALFOOT"})) return CrsRequest::Unit::kFoot;
  return std::nullopt;
}

// The datum of DATUM; for the state plane, whose zones are defined on NAD83
// and NAD27 only, every NAD83 realisation is NAD83. Names that merely contain
// NAD83 or NAD27 ("NAD83 (CORS96)") are taken as those, as they always were.
std::optional<Datum> DatumFromHeader(const std::string& key, CrsRequest::Kind kind) {
  std::optional<Datum> datum = DatumFromKey(key);
  if (!datum) {
    if (key.find("NAD83") != std::string::npos || key.find("NAD1983") != std::string::npos ||
        key.find("NORTHAMERICANDATUM1983") != std::string::npos) {
      datum = Datum::kNad83;
    } else if (key.find("NAD27") != std::string::npos || key.find("NAD1927") != std::string::npos ||
               key.find("NORTHAMERICANDATUM1927") != std::string::npos) {
      datum = Datum::kNad27;
    }
  }
  if (kind == CrsRequest::Kind::kStatePlane && datum) {
    if (IsNad83(*datum)) return Datum::kNad83;
    if (*datum != Datum::kNad27) return std::nullopt;
  }
  return datum;
}

// A --crs argument for UTM zone `zone` in `unit` when the datum is not
// known: WGS84, within a metre or two of the datums in use today.
std::string UtmExample(int zone, bool north, CrsRequest::Unit unit) {
  if (unit == CrsRequest::Unit::kZoneDefault || unit == CrsRequest::Unit::kMetre) {
    return "EPSG:" + std::to_string(UtmEpsgCode(Datum::kWgs84, zone, north));
  }
  return "'+proj=utm +zone=" + std::to_string(zone) + (north ? "" : " +south") +
         " +datum=WGS84 +units=" + (unit == CrsRequest::Unit::kUsFoot ? "us-ft" : "ft") + "'";
}

}  // namespace

int CrsRequest::EpsgCode() const {
  return unit == Unit::kZoneDefault || unit == Unit::kMetre ? UtmMetreEpsgCode() : 0;
}

int CrsRequest::UtmMetreEpsgCode() const {
  return kind == Kind::kUtm ? UtmEpsgCode(datum, zone, north) : 0;
}

std::string CrsRequest::Describe() const {
  if (kind == Kind::kNone) return "none";
  std::string text = kind == Kind::kStatePlane ? "state plane zone " : "UTM zone ";
  text += std::to_string(zone);
  if (kind == Kind::kUtm) text += north ? "N" : "S";
  text += ", ";
  text += DatumName(datum);
  switch (unit) {
    case Unit::kZoneDefault:
      break;
    case Unit::kMetre:
      text += ", metre";
      break;
    case Unit::kUsFoot:
      text += ", US survey foot";
      break;
    case Unit::kFoot:
      text += ", international foot";
      break;
  }
  return text;
}

std::string CrsRequest::Hint() const {
  if (example.empty()) return "give one with --crs";
  return "give one with --crs (for example --crs " + example + ")";
}

CrsRequest CrsFromHeader(std::string_view projection, std::string_view zone, std::string_view datum,
                         std::string_view units) {
  const std::string projection_key = Normalized(projection);
  CrsRequest request;
  if (projection_key.empty()) return None("the header names no map projection");
  if (IsOneOf(projection_key,
              {"STATEPLANE", "SPCS", "STATEPLANECOORDINATESYSTEM", "STATEPLANECOORDINATES"})) {
    request.kind = CrsRequest::Kind::kStatePlane;
  } else if (IsOneOf(projection_key, {"UTM", "UNIVERSALTRANSVERSEMERCATOR", "AMG", "MGA"})) {
    request.kind = CrsRequest::Kind::kUtm;
  } else {
    return None("map projection " + Quoted(projection) +
                " is not one vadrel-map derives a system from (STATEPLANE, UTM)");
  }

  const std::string zone_key = Normalized(zone);
  std::string rest;
  if (zone_key.empty()) return None("the header names no projection zone");
  if (!LeadingNumber(zone_key, request.zone, rest)) {
    return None("projection zone " + Quoted(zone) + " is not a zone number");
  }
  const bool utm = request.kind == CrsRequest::Kind::kUtm;
  bool hemisphere_given = false;
  if (!utm) {
    if (!rest.empty() || request.zone < 101 || request.zone > 9999) {
      return None("projection zone " + Quoted(zone) + " is not a state plane zone number");
    }
  } else {
    if (IsOneOf(rest, {"N", "NORTH"})) {
      hemisphere_given = true;
    } else if (IsOneOf(rest, {"S", "SOUTH"})) {
      hemisphere_given = true;
      request.north = false;
    } else if (!rest.empty()) {
      return None("projection zone " + Quoted(zone) + " is not a UTM zone");
    }
    if (request.zone < 1 || request.zone > 60) {
      return None("projection zone " + Quoted(zone) + " is not a UTM zone (1 to 60)");
    }
  }

  // From here on a UTM zone is known: a failure suggests that zone on WGS84
  // in the header's units, when they are known.
  const std::optional<CrsRequest::Unit> unit = UnitFromHeader(units);
  auto fail = [&](std::string reason) {
    CrsRequest none = None(std::move(reason));
    if (utm && unit) none.example = UtmExample(request.zone, request.north, *unit);
    return none;
  };

  const std::string datum_key = Normalized(datum);
  if (datum_key.empty()) return fail("the header names no datum");
  const std::optional<Datum> known = DatumFromHeader(datum_key, request.kind);
  if (!known) {
    return fail("datum " + Quoted(datum) + " is not one vadrel-map knows for this projection");
  }
  request.datum = *known;
  if (utm) {
    const bool has_north = UtmEpsgCode(request.datum, request.zone, true) != 0;
    const bool has_south = UtmEpsgCode(request.datum, request.zone, false) != 0;
    if (!hemisphere_given && has_north && has_south && request.datum != Datum::kWgs84) {
      return None("projection zone " + Quoted(zone) + " does not say N or S, and " +
                  std::string(DatumName(request.datum)) + " has both");
    }
    if (!hemisphere_given && has_south && !has_north) request.north = false;
    if (request.UtmMetreEpsgCode() == 0) {
      return fail("EPSG defines no UTM zone " + std::to_string(request.zone) +
                  (request.north ? "N" : "S") + " on " + std::string(DatumName(request.datum)));
    }
  }

  if (!unit) return None("units " + Quoted(units) + " are not ones vadrel-map knows");
  request.unit = *unit;
  return request;
}

CrsPlacement PlaceCrs(const std::optional<std::string>& export_crs,
                      const std::optional<std::string>& terrain_crs, bool same,
                      const std::string& reason) {
  CrsPlacement placement;
  placement.outputs_in_terrain = terrain_crs.has_value();
  if (export_crs && terrain_crs) {
    placement.transform = !same;
  } else if (export_crs) {
    placement.warning_on_terrain = true;
    placement.warning =
        "the terrain model has no coordinate system: it is taken to be the export's, " +
        *export_crs;
  } else if (terrain_crs) {
    placement.warning = "the export names no coordinate system (" + reason +
                        "): its coordinates are taken to be in the terrain model's, " +
                        *terrain_crs + "; give --crs when they are not";
  } else {
    placement.warning = "neither the export (" + reason +
                        ") nor the terrain model names a coordinate system: they are taken to "
                        "be the same";
  }
  return placement;
}
