#include "mapping/geometry/CellValidity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kLowest = std::numeric_limits<float>::lowest();  // -3.4e38

TEST(CellValidity, GroundNoDataAndValuesNoGroundCanHave) {
  const CellValidity declared{true, -9999};
  const CellValidity undeclared{};
  const struct {
    float value;
    bool masked;
    bool valid_declared, valid_undeclared;
  } cases[] = {
      {123.5f, false, true, true},
      {-9999, false, false, true},  // the no-data value, where declared
      {-9999, true, false, false},
      {123.5f, true, false, false},
      {NAN, false, false, false},
      {kLowest, false, false, false},
      {-kLowest, false, false, false},
      {1e38f, false, false, false},
      {-1e38f, false, false, false},
      {9.9e37f, false, true, true},
      {-9.9e37f, false, true, true},
      {kInf, false, false, false},
      {-kInf, false, false, false},
      {0, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << (c.masked ? " masked" : ""));
    EXPECT_EQ(declared.Valid(c.value, c.masked), c.valid_declared);
    EXPECT_EQ(undeclared.Valid(c.value, c.masked), c.valid_undeclared);
  }
}

// Mark counts the cells that are no data by their value alone: not those
// the mask or the declared no-data value already flag.
TEST(CellValidity, MarkCountsUndeclaredNoData) {
  const float values[] = {1, kLowest, NAN, -9999, kLowest, 2, -kInf};
  uint8_t valid[] = {1, 1, 1, 1, 0, 1, 1};  // the mask: the fifth cell masked
  EXPECT_EQ(CellValidity{}.Mark(values, 7, true, valid), 3u);
  EXPECT_EQ(std::string(valid, valid + 7), std::string("\1\0\0\1\0\1\0", 7));
  uint8_t unmasked[7] = {};
  EXPECT_EQ((CellValidity{true, kLowest}.Mark(values, 7, false, unmasked)), 2u);  // NaN, -inf
  EXPECT_EQ(std::string(unmasked, unmasked + 7), std::string("\1\0\0\1\0\1\0", 7));
}

}  // namespace
