// Coordinate systems through GDAL/OGR: what --crs names, or what the rules of
// CrsRules.h derive from the header.
#pragma once

#include <memory>
#include <string>

#include "mapping/geometry/CrsRules.h"
#include "mapping/geometry/MapCrs.h"
#include "mapping/geometry/Polyline.h"

class OGRCoordinateTransformation;
class OGRSpatialReference;

struct SpatialReferenceDeleter {
  void operator()(OGRSpatialReference* srs) const;
};
using SpatialReference = std::unique_ptr<OGRSpatialReference, SpatialReferenceDeleter>;

// What OGRSpatialReference::SetFromUserInput takes ("EPSG:26915", WKT, a
// PROJ string), with the traditional x = easting (longitude) axis order.
// Null, and the reason in `*error`, when GDAL cannot build it.
SpatialReference CrsFromUserInput(const std::string& text, std::string* error);

// The system of `request`, identified with its EPSG code when one matches
// exactly (a state plane zone in US survey feet becomes its "(ftUS)" EPSG
// system). Null, and the reason in `*error`, when GDAL cannot build it (an
// unknown zone number, say) or the request is for none.
SpatialReference CrsFromRequest(const CrsRequest& request, std::string* error);

// "EPSG:2272" when the system carries an authority code, else its name.
std::string CrsName(const OGRSpatialReference& srs);

// The system as WKT (empty for none), as rasters and layers store it.
std::string CrsWkt(const OGRSpatialReference* srs);

// True when `a` and `b` are the same system (axis order aside).
bool SameCrs(const OGRSpatialReference& a, const OGRSpatialReference& b);

// Coordinates from one system into another, x = easting (longitude) in both.
class CoordinateTransform {
 public:
  // Throws MapError when GDAL (PROJ) knows no way from `from` to `to`.
  CoordinateTransform(const OGRSpatialReference& from, const OGRSpatialReference& to);
  ~CoordinateTransform();
  CoordinateTransform(const CoordinateTransform&) = delete;
  CoordinateTransform& operator=(const CoordinateTransform&) = delete;

  // Throws MapError when the point cannot be transformed (outside the
  // systems' area of use, say).
  XY operator()(XY point) const;

 private:
  OGRCoordinateTransformation* transform_ = nullptr;
};

// A MapCrs over an OGRSpatialReference.
class GdalMapCrs : public MapCrs {
 public:
  // REQUIRES: `srs` is not null.
  explicit GdalMapCrs(SpatialReference srs) : srs_(std::move(srs)) {}

  std::string Name() const override { return CrsName(*srs_); }
  std::string Wkt() const override { return CrsWkt(srs_.get()); }
  // False for a MapCrs that GDAL did not build.
  bool Same(const MapCrs& other) const override;
  CrsUnit Unit() const override;
  const OGRSpatialReference& Srs() const { return *srs_; }

 private:
  SpatialReference srs_;
};
