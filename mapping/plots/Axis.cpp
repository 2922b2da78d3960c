#include "mapping/plots/Axis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

AxisScale NiceScale(double low, double high, int max_ticks, double pad) {
  AxisScale scale;
  double span = high - low;
  if (!(span > 0)) {
    low -= 1;
    high += 1;
    span = 2;
  }
  scale.min = low - pad * span;
  scale.max = high + pad * span;
  max_ticks = std::max(max_ticks, 2);
  const double rough = (scale.max - scale.min) / (max_ticks - 1);
  // Numbers beyond any elevation (a corrupt 1e308) leave the axis without
  // ticks rather than overflow.
  if (!std::isfinite(rough) || !(rough > 0)) return scale;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = 10 * power;
  int extra = 0;  // 2.5 needs one decimal more than its power
  for (const double m : {1.0, 2.0, 2.5, 5.0}) {
    if (m * power >= rough) {
      step = m * power;
      extra = m == 2.5 ? 1 : 0;
      break;
    }
  }
  const double exponent = std::floor(std::log10(step) + 1e-9);
  scale.decimals = std::clamp(static_cast<int>(std::clamp(-exponent, -400.0, 400.0)) + extra, 0,
                              kMaxDecimals);
  // Bounded, so that a step too small to tell the ticks apart cannot keep
  // it going.
  const double first = std::ceil(scale.min / step - 1e-9);
  for (int k = 0; k <= max_ticks && (first + k) * step <= scale.max + 1e-9 * step; ++k) {
    scale.ticks.push_back((first + k) * step);
  }
  return scale;
}

std::string TickText(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  if (out.starts_with("-") && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}
