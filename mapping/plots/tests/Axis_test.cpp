/*
 * Checks the axis scaling and the text of tick labels against values worked out by hand. A table
 * of ranges goes through NiceScale for its limits, ticks and decimals, a second test feeds it
 * extreme ranges, and a third rounds numbers with TickText. The tests share no state.
 */
#include "mapping/plots/Axis.h"

#include <gtest/gtest.h>

namespace {

TEST(Axis, RoundTicksThatHoldTheData) {
  const struct {
    double low, high;
    int max_ticks;
    double pad;
    double min, max;
    std::vector<double> ticks;
    int decimals;
  } cases[] = {
      {0,
       10500,
       18,
       0.02,
       -210,
       10710,
       {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000},
       0},
      {0, 10500, 6, 0, 0, 10500, {0, 2500, 5000, 7500, 10000}, 0},
      {703.76, 716.71, 8, 0, 703.76, 716.71, {704, 706, 708, 710, 712, 714, 716}, 0},
      {48.5, 52.4, 10, 0, 48.5, 52.4, {48.5, 49, 49.5, 50, 50.5, 51, 51.5, 52}, 1},
      {0.1, 0.35, 6, 0, 0.1, 0.35, {0.1, 0.15, 0.2, 0.25, 0.3, 0.35}, 2},
      {0, 1, 5, 0, 0, 1, {0, 0.25, 0.5, 0.75, 1}, 2},
      {-30, -10, 3, 0, -30, -10, {-30, -20, -10}, 0},
      // A span of nothing is widened by 1 either side.
      {712, 712, 5, 0, 711, 713, {711, 711.5, 712, 712.5, 713}, 1},
      // At least two ticks are aimed at.
      {0, 100, 1, 0, 0, 100, {0, 100}, 0},
  };
  // In the first row the padding is a share of the span: 0.02 of 10500 is 210, hence -210 and
  // 10710, yet no tick falls outside the data.
  for (const auto& c : cases) {
    const AxisScale scale = NiceScale(c.low, c.high, c.max_ticks, c.pad);
    const std::string row = std::to_string(c.low) + ".." + std::to_string(c.high);
    EXPECT_DOUBLE_EQ(scale.min, c.min) << row;
    EXPECT_DOUBLE_EQ(scale.max, c.max) << row;
    // This must stop the test on a mismatch, since the loop below indexes both lists by the same
    // i.
    ASSERT_EQ(scale.ticks.size(), c.ticks.size()) << row;
    for (size_t i = 0; i < c.ticks.size(); ++i)
      EXPECT_NEAR(scale.ticks[i], c.ticks[i], 1e-9) << row;
    EXPECT_EQ(scale.decimals, c.decimals) << row;
    EXPECT_LE(scale.ticks.size(), static_cast<size_t>(std::max(c.max_ticks, 2))) << row;
  }
}

TEST(Axis, NumbersBeyondAnyElevationEndTheTicks) {
  for (const auto& [low, high] :
       {std::pair{0.0, 1e308}, {-1e308, 1e308}, {-1e300, 5.0}, {1.0, 1.0 + 1e-13}}) {
    const AxisScale scale = NiceScale(low, high, 12, 0.06);
    EXPECT_LE(scale.ticks.size(), 13u) << low << " " << high;
    EXPECT_LE(scale.decimals, kMaxDecimals) << low << " " << high;
  }
}

// A value that rounds to zero loses its minus sign: -0.4 with 0 decimals is "0", not "-0".
TEST(Axis, TickTexts) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {{10500, 0, "10500"},    {712.5, 1, "712.5"}, {0.25, 2, "0.25"},
               {-0.0000001, 1, "0.0"}, {-0.4, 0, "0"},      {-12.5, 1, "-12.5"}};
  for (const auto& c : cases) EXPECT_EQ(TickText(c.value, c.decimals), c.text) << c.value;
}

}  // namespace
