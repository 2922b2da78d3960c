#include "mapping/gdal/GdalCrs.h"

#include <cpl_error.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <cstdlib>

#include "mapping/core/MapError.h"

namespace {

constexpr double kUsFoot = 1200.0 / 3937.0;
constexpr double kFoot = 0.3048;

SpatialReference NewReference() {
  SpatialReference srs(new OGRSpatialReference());
  srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

// GDAL's messages are not printed meanwhile; the last one is kept for ours.
struct QuietGdal {
  QuietGdal() {
    CPLPushErrorHandler(CPLQuietErrorHandler);
    CPLErrorReset();
  }
  ~QuietGdal() { CPLPopErrorHandler(); }
};

std::string LastGdalMessage(const char* fallback) {
  const char* message = CPLGetLastErrorMsg();
  return message && *message ? message : fallback;
}

// The EPSG system that matches `srs` exactly, looked for under the EPSG name
// that its unit gives ("NAD83 / Pennsylvania South (ftUS)") and under its own
// name; null when none does.
SpatialReference EpsgMatch(const OGRSpatialReference& srs, const std::string& name) {
  SpatialReference named(srs.Clone());
  named->SetProjCS(name.c_str());
  int count = 0;
  int* confidences = nullptr;
  OGRSpatialReferenceH* matches = named->FindMatches(nullptr, &count, &confidences);
  SpatialReference best;
  for (int i = 0; i < count && !best; ++i) {
    auto* match = OGRSpatialReference::FromHandle(matches[i]);
    const char* authority = match->GetAuthorityName(nullptr);
    const char* code = match->GetAuthorityCode(nullptr);
    if (confidences[i] == 100 && authority && code && std::string(authority) == "EPSG") {
      best = NewReference();
      if (best->importFromEPSG(std::atoi(code)) != OGRERR_NONE) best.reset();
    }
  }
  if (matches) OSRFreeSRSArray(matches);
  CPLFree(confidences);
  return best;
}

SpatialReference Identified(SpatialReference srs, CrsRequest::Unit unit) {
  if (srs->GetAuthorityCode(nullptr) != nullptr) return srs;
  const std::string name = srs->GetName() ? srs->GetName() : "";
  const char* suffix = unit == CrsRequest::Unit::kUsFoot ? " (ftUS)"
                       : unit == CrsRequest::Unit::kFoot ? " (ft)"
                                                         : "";
  for (const std::string& candidate : {name + suffix, name}) {
    if (SpatialReference match = EpsgMatch(*srs, candidate)) return match;
  }
  // No EPSG system: the name still says the unit, as EPSG's names do.
  srs->SetProjCS((name + suffix).c_str());
  return srs;
}

}  // namespace

void SpatialReferenceDeleter::operator()(OGRSpatialReference* srs) const {
  if (srs) srs->Release();
}

SpatialReference CrsFromUserInput(const std::string& text, std::string* error) {
  SpatialReference srs = NewReference();
  QuietGdal quiet;
  if (text.empty() || srs->SetFromUserInput(text.c_str()) != OGRERR_NONE) {
    *error = LastGdalMessage("not a coordinate system GDAL knows");
    return nullptr;
  }
  return srs;
}

SpatialReference CrsFromRequest(const CrsRequest& request, std::string* error) {
  if (request.kind == CrsRequest::Kind::kNone) {
    *error = request.reason;
    return nullptr;
  }
  SpatialReference srs = NewReference();
  QuietGdal quiet;
  if (int code = request.EpsgCode()) {
    if (srs->importFromEPSG(code) == OGRERR_NONE) return srs;
    *error = LastGdalMessage("GDAL does not know this system");
    return nullptr;
  }
  const char* unit_name = nullptr;
  double unit = 0;
  switch (request.unit) {
    case CrsRequest::Unit::kZoneDefault:
      break;
    case CrsRequest::Unit::kMetre:
      unit_name = SRS_UL_METER, unit = 1.0;
      break;
    case CrsRequest::Unit::kUsFoot:
      unit_name = SRS_UL_US_FOOT, unit = kUsFoot;
      break;
    case CrsRequest::Unit::kFoot:
      unit_name = SRS_UL_FOOT, unit = kFoot;
      break;
  }
  OGRErr result = OGRERR_NONE;
  if (request.kind == CrsRequest::Kind::kStatePlane) {
    if (request.datum != CrsRequest::Datum::kNad83 && request.datum != CrsRequest::Datum::kNad27) {
      *error = "state plane zones are defined on NAD83 or NAD27";
      return nullptr;
    }
    result = srs->SetStatePlane(request.zone, request.datum == CrsRequest::Datum::kNad83, unit_name,
                                unit);
  } else {
    // EPSG's system of the zone in metres; in feet, the same system with its
    // unit (and false easting) changed, for EPSG has no UTM system in feet.
    result = srs->importFromEPSG(request.UtmMetreEpsgCode());
    if (result == OGRERR_NONE && unit_name) {
      result = srs->SetLinearUnitsAndUpdateParameters(unit_name, unit);
    }
  }
  if (result != OGRERR_NONE || srs->Validate() != OGRERR_NONE) {
    *error = "GDAL cannot build " + request.Describe() + ": " + LastGdalMessage("unknown zone");
    return nullptr;
  }
  // A system whose unit is not the zone's own has lost its EPSG code.
  return Identified(std::move(srs), request.unit);
}

std::string CrsName(const OGRSpatialReference& srs) {
  const char* authority = srs.GetAuthorityName(nullptr);
  const char* code = srs.GetAuthorityCode(nullptr);
  if (authority && code) return std::string(authority) + ":" + code;
  return srs.GetName() ? srs.GetName() : "a custom system";
}

std::string CrsWkt(const OGRSpatialReference* srs) {
  if (srs == nullptr) return "";
  char* text = nullptr;
  std::string wkt;
  if (srs->exportToWkt(&text) == OGRERR_NONE && text) wkt = text;
  CPLFree(text);
  return wkt;
}

bool SameCrs(const OGRSpatialReference& a, const OGRSpatialReference& b) {
  const char* options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", "CRITERION=EQUIVALENT",
                           nullptr};
  return a.IsSame(&b, options);
}

CoordinateTransform::CoordinateTransform(const OGRSpatialReference& from,
                                         const OGRSpatialReference& to) {
  SpatialReference source(from.Clone()), target(to.Clone());
  source->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  target->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  QuietGdal quiet;
  transform_ = OGRCreateCoordinateTransformation(source.get(), target.get());
  if (transform_ == nullptr) {
    throw MapError("no transformation from " + CrsName(from) + " to " + CrsName(to) + ": " +
                   LastGdalMessage("PROJ knows none"));
  }
}

CoordinateTransform::~CoordinateTransform() { OGRCoordinateTransformation::DestroyCT(transform_); }

XY CoordinateTransform::operator()(XY point) const {
  double x = point.x, y = point.y;
  if (!transform_->Transform(1, &x, &y) || !std::isfinite(x) || !std::isfinite(y)) {
    throw MapError("the point " + std::to_string(point.x) + ", " + std::to_string(point.y) +
                   " cannot be transformed into the terrain model's coordinate system");
  }
  return {x, y};
}

bool GdalMapCrs::Same(const MapCrs& other) const {
  const auto* gdal = dynamic_cast<const GdalMapCrs*>(&other);
  return gdal != nullptr && SameCrs(*srs_, *gdal->srs_);
}

CrsUnit GdalMapCrs::Unit() const {
  CrsUnit unit;
  if (srs_->IsGeographic()) {
    unit.degrees = true;
  } else if (srs_->IsProjected() || srs_->IsLocal()) {
    unit.metres = srs_->GetLinearUnits();
  }
  return unit;
}
