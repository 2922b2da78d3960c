// The geometry of a layer's feature as OGR holds it.
#pragma once

#include <ogr_core.h>

#include "mapping/layers/Feature.h"

class OGRGeometry;

// OGR's type of the layers' geometry `type`.
OGRwkbGeometryType OgrGeometryType(GeometryType type);

// The geometry of `feature` (REQUIRES: points of its layer's type, at least
// one) as a new OGR geometry of `type`, owned by the caller; null for kNone.
OGRGeometry* OgrGeometryOf(GeometryType type, const Feature& feature);
