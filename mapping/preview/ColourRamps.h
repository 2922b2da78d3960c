// The colour ramps of vadrel-map's grids, one per quantity, shared by the
// preview pictures and the QGIS project so that both colour a grid alike.
// Each ramp is a list of stops, low to high, evenly spaced over the range it
// is drawn on; between stops the colour is interpolated linearly in RGB.
//
// - depth: a sequential light-to-dark blue (ColorBrewer's Blues, its seven
//   darker classes), light blue at the shallowest so that shallow water still
//   reads against the shaded relief;
// - water surface: viridis (low purple to high yellow), an elevation rather
//   than an amount;
// - velocity: pale yellow through orange to dark red (ColorBrewer's YlOrRd);
// - chance: pale to dark purple-red (ColorBrewer's PuRd).
// Hazard classes are coloured by their scheme's table (HazardScheme).
#pragma once

#include <cstdint>
#include <vector>

// An 8-bit colour: red, green, blue.
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct ColourRamp {
  std::vector<Rgb> stops;  // low to high, at least two

  // The colour at `t` of the way from low to high (clamped to [0, 1]), each
  // channel rounded to the nearest integer.
  Rgb At(double t) const;
};

const ColourRamp& DepthRamp();
const ColourRamp& WaterSurfaceRamp();
const ColourRamp& VelocityRamp();
const ColourRamp& ChanceRamp();
