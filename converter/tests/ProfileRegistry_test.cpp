#include <gtest/gtest.h>

#include "common/RunTimeError.h"
#include "converter/clsConvertRASOutputToXML.h"
#include "converter/tests/ConverterTestAccess.h"

namespace {

TEST(MakeAlias, Cases) {
  struct {
    std::string_view name, alias;
  } cases[] = {
      {"PF 1", "PF_1"},
      {"Max WS - 100yr", "Max_WS___1"},
      {"Long Name A", "Long_Name"},
      {"Long Name B", "Long_Name"},
      {"- -", ""},
      {"100 yr", "100_yr"},
      {"a\tb#c", "ab_c"},
      {"Fl\xC3\xBC\xC3\x9F" "e 100 Jahre", "Fl\xC3\xBC\xC3\x9F" "e_100"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ConverterTestAccess::MakeAlias(c.name), c.alias);
}

TEST(NextProfileID, NumbersFromP001) {
  clsConvertRASOutputToXML converter;
  EXPECT_EQ(ConverterTestAccess::NextProfileID(converter), "P001");
  EXPECT_EQ(ConverterTestAccess::NextProfileID(converter), "P002");
  for (int i = 3; i < 1000; ++i) ConverterTestAccess::NextProfileID(converter);
  EXPECT_EQ(ConverterTestAccess::NextProfileID(converter), "P1000");
  converter.Reset();
  EXPECT_EQ(ConverterTestAccess::NextProfileID(converter), "P001");
}

TEST(NextProfileID, OverflowsAfterP32766) {
  clsConvertRASOutputToXML converter;
  std::string last;
  for (int i = 1; i <= 32766; ++i) last = ConverterTestAccess::NextProfileID(converter);
  EXPECT_EQ(last, "P32766");
  try {
    ConverterTestAccess::NextProfileID(converter);
    ADD_FAILURE() << "no overflow";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Number(), 6);
  }
}

TEST(LookupProfileID, ExactNamesOnly) {
  clsConvertRASOutputToXML converter;
  ConverterTestAccess::Register(converter, "Low flow");
  ConverterTestAccess::Register(converter, "High flow");
  ConverterTestAccess::Register(converter, "Low flow");
  EXPECT_EQ(ConverterTestAccess::LookupProfileID(converter, "Low flow"), "P001");
  EXPECT_EQ(ConverterTestAccess::LookupProfileID(converter, "High flow"), "P002");
  EXPECT_EQ(ConverterTestAccess::LookupProfileID(converter, "low flow"), "");
  EXPECT_EQ(ConverterTestAccess::LookupProfileID(converter, "Low flow "), "");
  converter.Reset();
  EXPECT_EQ(ConverterTestAccess::LookupProfileID(converter, "Low flow"), "");
  EXPECT_EQ(converter.Profiles().Count(), 0u);
}

}  // namespace
