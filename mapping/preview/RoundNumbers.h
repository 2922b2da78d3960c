// The round numbers a preview shows: the ticks of the depth legend and the
// length of the scale bar, each with its text.
#pragma once

#include <string>
#include <vector>

struct Tick {
  double value = 0;
  std::string text;  // with the decimals the step needs, never "-0"
};

// Ticks at whole multiples of a round step (1, 2, 2.5 or 5 times a power of
// ten) from 0 up to `max`, at most six of them and at least two: 3.47 gives
// 0 1 2 3; 0.8 gives 0.0 0.2 0.4 0.6 0.8; 1.99997 (a float's 2) gives a last
// tick "2.0" whose value is `max`. None when `max` is not above 0 or not finite.
std::vector<Tick> LegendTicks(double max);

// The longest round length (1, 2 or 5 times a power of ten) that is at most
// `longest`; 0 when `longest` is not above 0 or not finite.
double ScaleBarLength(double longest);

// `value` with the fewest decimals (at most six) that show it exactly enough:
// 2000 gives "2000", 0.5 gives "0.5"; never an exponent, never "-0".
std::string RoundText(double value);
