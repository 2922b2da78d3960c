/*
 * Turns elevations into light values and those into colours. ShadeRelief goes over the grid twice:
 * first for slopes, whose steepness sets one exaggeration for the whole grid, then for the light
 * on each cell. NaN marks a cell without ground from input to output, where ReliefColour and
 * WaterOverRelief give it a value of their own.
 */
#include "mapping/preview/ShadedRelief.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr Rgb kNoGround{236, 236, 236};

uint8_t Mix(uint8_t a, uint8_t b, double t) {
  return static_cast<uint8_t>(std::lround(a + (b - a) * std::clamp(t, 0.0, 1.0)));
}

Rgb Scaled(Rgb c, double factor) {
  auto one = [&](uint8_t v) { return static_cast<uint8_t>(std::clamp(v * factor, 0.0, 255.0)); };
  return {one(c.r), one(c.g), one(c.b)};
}

}  // namespace

std::vector<float> ShadeRelief(const std::vector<double>& ground, int cols, int rows, double dx,
                               double dy) {
  const size_t cells = ground.size();
  dx = std::max(dx, 1e-12);
  dy = std::max(dy, 1e-12);
  std::vector<double> slope_x(cells, NAN), slope_y(cells, NAN), steepness;
  auto at = [&](int c, int r) {
    if (c < 0 || r < 0 || c >= cols || r >= rows) return double(NAN);
    return ground[static_cast<size_t>(r) * cols + c];
  };
  // A cell with no ground on either side counts as flat along that axis, so its slope is 0 and not
  // NaN, which would mark it as a hole.
  auto derivative = [](double before, double here, double after, double step) {
    if (!std::isnan(before) && !std::isnan(after)) return (after - before) / (2 * step);
    if (!std::isnan(after)) return (after - here) / step;
    if (!std::isnan(before)) return (here - before) / step;
    return 0.0;
  };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const size_t i = static_cast<size_t>(r) * cols + c;
      if (std::isnan(ground[i])) continue;
      slope_x[i] = derivative(at(c - 1, r), ground[i], at(c + 1, r), dx);
      // Rows run southwards: the northward slope is the negative.
      slope_y[i] = -derivative(at(c, r - 1), ground[i], at(c, r + 1), dy);
      steepness.push_back(std::hypot(slope_x[i], slope_y[i]));
    }
  }
  double exaggeration = 1;
  if (!steepness.empty()) {
    auto steep = steepness.begin() + steepness.size() * 9 / 10;
    std::nth_element(steepness.begin(), steep, steepness.end());
    // 0.35 is the tangent of about 19 degrees. A slope of 0.07 here gives 5, 0.01 stops at 10, and
    // 0.5 stays at 1: relief is never flattened.
    if (*steep > 0) exaggeration = std::clamp(0.35 / *steep, 1.0, 10.0);
  }
  const double light_x = -0.5, light_y = 0.5, light_z = std::sqrt(0.5);
  std::vector<float> shading(cells, NAN);
  for (size_t i = 0; i < cells; ++i) {
    if (std::isnan(slope_x[i])) continue;
    const double nx = -slope_x[i] * exaggeration, ny = -slope_y[i] * exaggeration;
    const double shade = (nx * light_x + ny * light_y + light_z) / std::sqrt(nx * nx + ny * ny + 1);
    shading[i] = static_cast<float>(std::clamp(shade, 0.0, 1.0));
  }
  return shading;
}

Rgb ReliefColour(double light) {
  if (std::isnan(light)) return kNoGround;
  return {Mix(60, 252, light), Mix(60, 250, light), Mix(55, 244, light)};
}

Rgb WaterOverRelief(Rgb wet, double light) {
  // The factor runs from 0.78 to 1.08; without ground 0.7, close to flat ground's 0.707, leaves it
  // near 1.
  return Scaled(wet, 0.78 + 0.3 * (std::isnan(light) ? 0.7 : light));
}
