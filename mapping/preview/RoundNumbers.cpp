#include "mapping/preview/RoundNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  // A value that rounds to zero from below would print as "-0.00".
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

}  // namespace

std::vector<Tick> LegendTicks(double max) {
  std::vector<Tick> ticks;
  if (!(max > 0) || !std::isfinite(max)) return ticks;
  constexpr double kMantissas[] = {1, 2, 2.5, 5};
  constexpr int kMostIntervals = 5;
  // A maximum a hair below a round value (a float's 1.99997 for 2, or 0.6 /
  // 0.2 in floating point) still reaches that value's tick.
  constexpr double kSlack = 1e-4;
  // Start a decade below the step that would give the fewest intervals, so
  // the smallest fitting step is found.
  const int first = static_cast<int>(std::floor(std::log10(max / kMostIntervals))) - 1;
  double step = 0;
  int decimals = 0;
  for (int exponent = first; step == 0; ++exponent) {
    for (double mantissa : kMantissas) {
      const double candidate = mantissa * std::pow(10.0, exponent);
      if (std::floor(max / candidate * (1 + kSlack)) <= kMostIntervals) {
        step = candidate;
        decimals = std::max(0, -exponent) + (mantissa == 2.5 && exponent <= 0 ? 1 : 0);
        break;
      }
    }
  }
  const int intervals = static_cast<int>(std::floor(max / step * (1 + kSlack)));
  for (int k = 0; k <= intervals; ++k) {
    // The last tick may be a hair above `max`: it stays on the ramp.
    const double value = std::min(k * step, max);
    ticks.push_back({value, Fixed(k * step, decimals)});
  }
  return ticks;
}

double ScaleBarLength(double longest) {
  if (!(longest > 0) || !std::isfinite(longest)) return 0;
  const double decade = std::pow(10.0, std::floor(std::log10(longest)));
  for (double mantissa : {5.0, 2.0, 1.0}) {
    if (mantissa * decade <= longest * (1 + 1e-9)) return mantissa * decade;
  }
  return decade / 2;  // only when log10 rounded up at a power of ten
}

std::string RoundText(double value) {
  for (int decimals = 0; decimals < 6; ++decimals) {
    const double scale = std::pow(10.0, decimals);
    if (std::fabs(std::round(value * scale) - value * scale) < 1e-6) return Fixed(value, decimals);
  }
  return Fixed(value, 6);
}
