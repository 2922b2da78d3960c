/*
 * Checks that an unsaved key yields the caller's default and that a saved value belongs to the
 * program name set when it was saved: StoreTestB does not see StoreTestA's text.
 */
#include "transformer/gui/SettingsStore.h"

#include <gtest/gtest.h>

#include "common/ProgramName.h"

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

}  // namespace
