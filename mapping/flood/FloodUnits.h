// The units of a flood map's numbers. Depths (and water surface elevations)
// are in the export's elevation unit, as its water surfaces are; areas and
// volumes follow them (square and cubic feet under a model in feet, even on
// a terrain model in metres), so that a volume is an area times a depth in
// one system.
#pragma once

#include <string>

#include "mapping/geometry/MapCrs.h"

struct FloodUnits {
  // "m" or "ft"; empty when neither the export nor the map says.
  std::string length;
  // Areas counted on the terrain model's grid (its map units squared, or
  // square metres for a grid in degrees) times this are in `length` squared.
  double area_scale = 1;

  // "_m", "_m2", "_m3" (`power` 1, 2, 3): the end of a column's name;
  // "_units", "_units2", ... when the unit is not known.
  std::string Suffix(int power) const;
};

// The units of a run: the depth unit from the header's MapUnits ("US
// CUSTOMARY", "METRIC", ...) when it names one, else from the grid's unit
// as `z_factor` converts its elevations (1: the same unit; about 3.28 from
// metres to feet; about 0.3048 from feet to metres). `grid` is the unit of
// the terrain model's grid, or of the export when the terrain model names no
// system. `*note` gets a sentence for a warning when the unit is not known.
FloodUnits ChooseFloodUnits(const std::string& header_units, const CrsUnit& grid, double z_factor,
                            std::string* note);
