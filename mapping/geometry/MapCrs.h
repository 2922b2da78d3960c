// A coordinate system as the stages see it: a name for messages, WKT for the
// outputs, and whether it is the same as another; mapping/gdal builds them.
#pragma once

#include <string>

// The unit of a system's coordinates.
struct CrsUnit {
  bool degrees = false;  // a geographic system: longitude and latitude
  double metres = 0;     // metres per unit of a projected system; 0: not known
};

class MapCrs {
 public:
  virtual ~MapCrs() = default;

  // "EPSG:2272" when the system carries an authority code, else its name.
  virtual std::string Name() const = 0;
  // The system as WKT, as rasters and layers store it.
  virtual std::string Wkt() const = 0;
  // True when `other` is the same system (axis order aside).
  virtual bool Same(const MapCrs& other) const = 0;
  // The unit of its coordinates; not known unless a realisation says.
  virtual CrsUnit Unit() const { return {}; }
};
