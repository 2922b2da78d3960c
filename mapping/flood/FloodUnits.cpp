#include "mapping/flood/FloodUnits.h"

#include <cctype>
#include <cmath>

namespace {

constexpr double kFoot = 0.3048;  // metres

bool Near(double value, double target) { return std::fabs(value / target - 1) < 0.01; }

// Metres per unit of the header's MapUnits; 0 when it names no unit.
double HeaderUnit(const std::string& text) {
  std::string upper;
  for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto has = [&upper](const char* word) { return upper.find(word) != std::string::npos; };
  if (has("CUSTOMARY") || has("ENGLISH") || has("IMPERIAL") || has("FEET") || has("FOOT")) {
    return kFoot;
  }
  if (has("METRIC") || has("METER") || has("METRE") || upper == "SI" || has("SI UNITS")) return 1;
  return 0;
}

}  // namespace

std::string FloodUnits::Suffix(int power) const {
  std::string suffix(1, '_');
  suffix.append(length.empty() ? std::string("units") : length);
  if (power > 1) suffix.append(1, static_cast<char>('0' + power));
  return suffix;
}

FloodUnits ChooseFloodUnits(const std::string& header_units, const CrsUnit& grid, double z_factor,
                            std::string* note) {
  // Metres per unit of the grid's coordinates (areas in square metres on a
  // grid in degrees).
  const double grid_metres = grid.degrees ? 1 : grid.metres;
  double depth_metres = HeaderUnit(header_units);
  if (depth_metres == 0 && grid_metres > 0) {
    if (Near(z_factor, 1)) {
      depth_metres = grid_metres;
    } else if (Near(z_factor, 1 / kFoot) && Near(grid_metres, 1)) {
      depth_metres = kFoot;
    } else if (Near(z_factor, kFoot) && Near(grid_metres, kFoot)) {
      depth_metres = 1;
    }
  }
  FloodUnits units;
  // Built, not assigned from a literal: g++ 12 warns falsely (-Wrestrict) on
  // the inlined assignment of a short literal to a string here.
  if (Near(depth_metres, 1)) {
    units.length = std::string(1, 'm');
  } else if (Near(depth_metres, kFoot)) {
    units.length = std::string("ft", 2);
    // International or US survey feet alike: the grid's own foot, when it
    // has one, so that its areas stay as they are.
    if (Near(grid_metres, kFoot)) depth_metres = grid_metres;
  }
  if (units.length.empty()) {
    *note =
        "the unit of the map's numbers is not known (the header names no MapUnits and the "
        "terrain model no coordinate system in metres or feet): summary.csv gives them in the "
        "export's own units; give --crs to say the system";
    return units;
  }
  if (grid_metres > 0) units.area_scale = std::pow(grid_metres / depth_metres, 2);
  return units;
}
