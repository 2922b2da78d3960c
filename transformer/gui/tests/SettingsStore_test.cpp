#include "SettingsStore.h"

#include <gtest/gtest.h>

#include "ProgramName.h"

namespace {

TEST(SettingsStore, DefaultsSavesAndKeepsProgramsApart) {
  SetProgramName("StoreTestA");
  EXPECT_EQ(SettingsStore::GetSetting("PROGMARAM", "TXTBOX0", "none"), "none");
  EXPECT_TRUE(SettingsStore::SaveSetting("PROGMARAM", "TXTBOX0", "a b\\c.xml"));
  EXPECT_EQ(SettingsStore::GetSetting("PROGMARAM", "TXTBOX0", ""), "a b\\c.xml");
  SetProgramName("StoreTestB");
  EXPECT_EQ(SettingsStore::GetSetting("PROGMARAM", "TXTBOX0", ""), "");
  SetProgramName("");
}

TEST(RoundedNumber, HalvesToEvenAndRejectsNonNumbers) {
  struct {
    const char* text;
    std::optional<long long> value;
  } cases[] = {
      {"0", 0},     {"1", 1},     {" 1 ", 1},   {"-1", -1},  {"1.5", 2},     {"2.5", 2},
      {"0.5", 0},   {"7", 7},     {"1e0", 1},   {"+1", 1},   {".6", 1},      {"x", {}},
      {"", {}},     {"1x", {}},   {"1,0", {}},  {"--1", {}}, {"1e999", {}},  {"0x1", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundedNumber(c.text), c.value) << c.text;
}

}  // namespace
