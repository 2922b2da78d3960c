// A coordinate system as the stages see it: a name for messages, WKT for the
// outputs, and whether it is the same as another. GdalMapCrs builds one
// through GDAL.
#pragma once

#include <string>

class MapCrs {
 public:
  virtual ~MapCrs() = default;

  // "EPSG:2272" when the system carries an authority code, else its name.
  virtual std::string Name() const = 0;
  // The system as WKT, as rasters and layers store it.
  virtual std::string Wkt() const = 0;
  // True when `other` is the same system (axis order aside).
  virtual bool Same(const MapCrs& other) const = 0;
};
