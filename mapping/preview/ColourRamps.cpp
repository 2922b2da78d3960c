/*
 * Turns a position along a quantity's range into a colour. At scales the position to the list of
 * stops and mixes the two neighbours channel by channel, and each accessor hands out one shared
 * table.
 */
#include "mapping/preview/ColourRamps.h"

#include <algorithm>
#include <cmath>

namespace {

uint8_t Mix(uint8_t a, uint8_t b, double t) {
  return static_cast<uint8_t>(std::lround(a + (b - a) * std::clamp(t, 0.0, 1.0)));
}

}  // namespace

Rgb ColourRamp::At(double t) const {
  // With five stops, t = 0.6 becomes 2.4: stop 2 mixed 40% towards stop 3. At t = 1 the index is
  // held at the last but one stop, so f becomes 1 and i + 1 still exists; this needs at least two
  // stops.
  t = std::clamp(t, 0.0, 1.0) * (stops.size() - 1);
  const size_t i = std::min(static_cast<size_t>(t), stops.size() - 2);
  const double f = t - i;
  return {Mix(stops[i].r, stops[i + 1].r, f), Mix(stops[i].g, stops[i + 1].g, f),
          Mix(stops[i].b, stops[i + 1].b, f)};
}

const ColourRamp& DepthRamp() {
  // Built once and kept until the program ends, so legend closures may hold a reference to it.
  static const ColourRamp kRamp{{{198, 219, 239},
                                 {158, 202, 225},
                                 {107, 174, 214},
                                 {66, 146, 198},
                                 {33, 113, 181},
                                 {8, 81, 156},
                                 {8, 48, 107}}};
  return kRamp;
}

const ColourRamp& WaterSurfaceRamp() {
  static const ColourRamp kRamp{
      {{68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}}};
  return kRamp;
}

const ColourRamp& VelocityRamp() {
  static const ColourRamp kRamp{{{255, 255, 178},
                                 {254, 217, 118},
                                 {254, 178, 76},
                                 {253, 141, 60},
                                 {240, 59, 32},
                                 {189, 0, 38},
                                 {128, 0, 38}}};
  return kRamp;
}

const ColourRamp& ChanceRamp() {
  static const ColourRamp kRamp{
      {{241, 238, 246}, {215, 181, 216}, {223, 101, 176}, {221, 28, 119}, {152, 0, 67}}};
  return kRamp;
}
