// Coordinate systems through GDAL/OGR: what --crs names, or what the rules of
// CrsRules.h derive from the header.
#pragma once

#include <memory>
#include <string>

#include "mapping/CrsRules.h"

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
