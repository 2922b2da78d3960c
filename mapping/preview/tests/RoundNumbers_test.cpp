#include "mapping/preview/RoundNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

std::string Texts(const std::vector<Tick>& ticks) {
  std::string all;
  for (const Tick& tick : ticks) all += (all.empty() ? "" : " ") + tick.text;
  return all;
}

TEST(RoundNumbers, LegendTicksAtRoundSteps) {
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    double max;
    const char* texts;
  } cases[] = {
      {3.47, "0 1 2 3"},
      {4.333, "0 1 2 3 4"},
      {9.729, "0 2 4 6 8"},
      {12.2394, "0.0 2.5 5.0 7.5 10.0"},
      {1, "0.0 0.2 0.4 0.6 0.8 1.0"},
      {0.6, "0.0 0.2 0.4 0.6"},  // 0.6 / 0.2 is three intervals, in floating point too
      {0.8, "0.0 0.2 0.4 0.6 0.8"},
      {1.99997f, "0.0 0.5 1.0 1.5 2.0"},  // a float a hair below 2
      {0.3, "0.0 0.1 0.2 0.3"},
      {0.12, "0.000 0.025 0.050 0.075 0.100"},
      {0.0042, "0.000 0.001 0.002 0.003 0.004"},
      {1500, "0 500 1000 1500"},
      {0, ""},
      {-2, ""},
      {std::nan(""), ""},
      {inf, ""},
  };
  for (const auto& c : cases) {
    const std::vector<Tick> ticks = LegendTicks(c.max);
    EXPECT_EQ(Texts(ticks), c.texts) << c.max;
    for (const Tick& tick : ticks) {
      EXPECT_LE(tick.value, c.max) << c.max;
      EXPECT_NEAR(tick.value, std::stod(tick.text), 1e-4 * c.max) << c.max;
    }
  }
}

TEST(RoundNumbers, ScaleBarTheLongestRoundLengthThatFits) {
  struct {
    double longest, length;
  } cases[] = {
      {160, 100},  {199.9, 100}, {200, 200}, {499, 200}, {500, 500},        {1600, 1000},
      {0.37, 0.2}, {1e5, 1e5},   {0, 0},     {-5, 0},    {std::nan(""), 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ScaleBarLength(c.longest), c.length) << c.longest;
}

TEST(RoundNumbers, TextWithoutExponentOrNegativeZero) {
  struct {
    double value;
    const char* text;
  } cases[] = {
      {2000, "2000"}, {1e7, "10000000"}, {0.5, "0.5"}, {0.25, "0.25"}, {0.002, "0.002"},
      {0, "0"},       {-0.0, "0"},       {-4e-9, "0"}, {-3, "-3"},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundText(c.value), c.text) << c.value;
}

}  // namespace
