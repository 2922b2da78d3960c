/*
 * Runs NumericValue over a table of accepted and rejected tokens: blanks and tabs around a number
 * are allowed, while hexadecimal, inf, nan, a comma or a d exponent are not.
 */
#include "common/NumericText.h"

#include <gtest/gtest.h>

namespace {

TEST(NumericText, NumericTokens) {
  struct {
    const char* token;
    bool numeric;
    double value;
  } cases[] = {
      {"1", true, 1},       {" 1 ", true, 1},      {"-1", true, -1},    {"+2.", true, 2},
      {".5", true, 0.5},    {"1.4", true, 1.4},    {"2.5e0", true, 2.5}, {"1E+2", true, 100},
      {"\t3\t", true, 3},   {"", false, 0},        {"  ", false, 0},    {".", false, 0},
      {"-", false, 0},      {"1e", false, 0},      {"1,0", false, 0},   {"0x10", false, 0},
      {"inf", false, 0},    {"nan", false, 0},     {"1 2", false, 0},   {"ctrl.xml", false, 0},
      {"1d2", false, 0},    {"e5", false, 0},
  };
  for (const auto& c : cases) {
    auto value = NumericValue(c.token);
    // Asserted rather than expected, because the value is dereferenced below.
    ASSERT_EQ(value.has_value(), c.numeric) << '"' << c.token << '"';
    if (c.numeric) {
      EXPECT_DOUBLE_EQ(*value, c.value) << c.token;
    }
  }
}

}  // namespace
