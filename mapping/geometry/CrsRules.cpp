#include "mapping/geometry/CrsRules.h"

#include <cctype>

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

}  // namespace

int CrsRequest::EpsgCode() const {
  if (kind != Kind::kUtm || (unit != Unit::kZoneDefault && unit != Unit::kMetre)) return 0;
  switch (datum) {
    case Datum::kNad83:
      return north && zone >= 1 && zone <= 23 ? 26900 + zone : 0;
    case Datum::kNad27:
      return north && zone >= 1 && zone <= 22 ? 26700 + zone : 0;
    case Datum::kWgs84:
      return (north ? 32600 : 32700) + zone;
  }
  return 0;
}

std::string CrsRequest::Describe() const {
  if (kind == Kind::kNone) return "none";
  std::string text = kind == Kind::kStatePlane ? "state plane zone " : "UTM zone ";
  text += std::to_string(zone);
  if (kind == Kind::kUtm) text += north ? "N" : "S";
  text += datum == Datum::kNad83 ? ", NAD83" : datum == Datum::kNad27 ? ", NAD27" : ", WGS84";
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

CrsRequest CrsFromHeader(std::string_view projection, std::string_view zone, std::string_view datum,
                         std::string_view units) {
  const std::string projection_key = Normalized(projection);
  CrsRequest request;
  if (projection_key.empty()) return None("the header names no map projection");
  if (IsOneOf(projection_key,
              {"STATEPLANE", "SPCS", "STATEPLANECOORDINATESYSTEM", "STATEPLANECOORDINATES"})) {
    request.kind = CrsRequest::Kind::kStatePlane;
  } else if (IsOneOf(projection_key, {"UTM", "UNIVERSALTRANSVERSEMERCATOR"})) {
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
  if (request.kind == CrsRequest::Kind::kStatePlane) {
    if (!rest.empty() || request.zone < 101 || request.zone > 9999) {
      return None("projection zone " + Quoted(zone) + " is not a state plane zone number");
    }
  } else {
    if (IsOneOf(rest, {"", "N", "NORTH"})) {
      request.north = true;
    } else if (IsOneOf(rest, {"S", "SOUTH"})) {
      request.north = false;
    } else {
      return None("projection zone " + Quoted(zone) + " is not a UTM zone");
    }
    if (request.zone < 1 || request.zone > 60) {
      return None("projection zone " + Quoted(zone) + " is not a UTM zone (1 to 60)");
    }
  }

  const std::string datum_key = Normalized(datum);
  if (datum_key.empty()) return None("the header names no datum");
  if (datum_key.find("NAD83") != std::string::npos ||
      datum_key.find("NAD1983") != std::string::npos ||
      datum_key.find("NORTHAMERICANDATUM1983") != std::string::npos) {
    request.datum = CrsRequest::Datum::kNad83;
  } else if (datum_key.find("NAD27") != std::string::npos ||
             datum_key.find("NAD1927") != std::string::npos ||
             datum_key.find("NORTHAMERICANDATUM1927") != std::string::npos) {
    request.datum = CrsRequest::Datum::kNad27;
  } else if (request.kind == CrsRequest::Kind::kUtm && IsOneOf(datum_key, {"WGS84", "WGS1984"})) {
    request.datum = CrsRequest::Datum::kWgs84;
  } else {
    return None("datum " + Quoted(datum) + " is not one vadrel-map knows for this projection");
  }

  const std::string units_key = Normalized(units);
  if (units_key.empty()) {
    request.unit = CrsRequest::Unit::kZoneDefault;
  } else if (IsOneOf(units_key, {"USCUSTOMARY", "ENGLISH", "USFEET", "USFOOT", "USSURVEYFEET",
                                 "USSURVEYFOOT", "FEET", "FOOT", "FT", "FTUS"})) {
    request.unit = CrsRequest::Unit::kUsFoot;
  } else if (IsOneOf(units_key,
                     {"SI", "SIUNITS", "METRIC", "METERS", "METRES", "METER", "METRE", "M"})) {
    request.unit = CrsRequest::Unit::kMetre;
  } else if (IsOneOf(units_key, {"INTERNATIONALFEET", "INTERNATIONALFOOT"})) {
    request.unit = CrsRequest::Unit::kFoot;
  } else {
    return None("units " + Quoted(units) + " are not ones vadrel-map knows");
  }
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
