// The scales of a plot's axes: a range that holds the data with a little
// room, and ticks at round steps (1, 2, 2.5 or 5 times a power of ten) that
// label it in as many decimals as the step needs.
#pragma once

#include <string>
#include <vector>

struct AxisScale {
  double min = 0, max = 1;
  std::vector<double> ticks;  // within [min, max], rising
  int decimals = 0;           // of the tick labels
};

// The scale of the data from `low` to `high`, widened by `pad` times its
// span either side (a span of nothing by 1 either side), with at most
// `max_ticks` ticks (at least 2); none when the span overflows. REQUIRES:
// low <= high, both finite.
AxisScale NiceScale(double low, double high, int max_ticks, double pad);

// The most decimals a tick label gets.
constexpr int kMaxDecimals = 12;

// `value` with `decimals` decimals ("10500", "712.5"), never "-0".
std::string TickText(double value, int decimals);
