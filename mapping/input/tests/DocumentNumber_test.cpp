#include "mapping/input/DocumentNumber.h"

#include <gtest/gtest.h>

namespace {

TEST(DocumentNumber, BlankPaddedNumbersAndNothingElse) {
  struct {
    const char* text;
    std::optional<double> number;
  } cases[] = {
      {"721.73", 721.73},
      {" 721.73", 721.73},
      {"\t-1.5E3 ", -1500},
      {"+.5", 0.5},
      {"0", 0},
      {"10500", 10500},
      {"1.", 1},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"abc", std::nullopt},
      {"1,5", std::nullopt},
      {"12abc", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"-inf", std::nullopt},
      {"1e400", std::nullopt},
      {"+-5", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"0x10", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DocumentNumber(c.text), c.number) << "'" << c.text << "'";
}

}  // namespace
