#include "mapping/flood/ProfileSelection.h"

#include <gtest/gtest.h>

#include "mapping/core/MapError.h"

namespace {

const std::vector<Profile> kProfiles = {
    {"P001", "PF_1", "PF 1", 1},
    {"P002", "Max_WS___1", "Max WS - 100yr", 2},
    {"P003", "Flood/..", "Flood/../500", 3},
    {"P004", "", "(no alias)", 4},
    {"P005", "pf_1", "pf 1 again", 5},
    {"P006", ".hidden", "Dot", 6},
};

std::string Selected(const std::vector<std::string>& names) {
  std::string text;
  for (const SelectedProfile& s : SelectProfiles(kProfiles, names)) {
    text += kProfiles[s.index].id + "=" + s.file_stem + " ";
  }
  return text;
}

}  // namespace

// Profiles by alias, description or ID, in the header's order; file names
// that stay in the output folder and apart from each other.
TEST(ProfileSelection, NamesAndFileStems) {
  const struct {
    std::vector<std::string> names;
    std::string selected;
  } cases[] = {
      {{}, "P001=PF_1_P001 P002=Max_WS___1 P003=Flood_.. P004=P004 P005=pf_1_P005 P006=_hidden "},
      {{"Max WS - 100yr"}, "P002=Max_WS___1 "},
      {{"P003", "PF_1"}, "P001=PF_1 P003=Flood_.. "},
      {{" Max_WS___1 ", "P002"}, "P002=Max_WS___1 "},
      {{"(no alias)"}, "P004=P004 "},
      {{"PF_1", "pf_1"}, "P001=PF_1_P001 P005=pf_1_P005 "},
  };
  for (const auto& c : cases) {
    std::string names;
    for (const std::string& name : c.names) names += "[" + name + "]";
    EXPECT_EQ(Selected(c.names), c.selected) << names;
  }
}

TEST(ProfileSelection, UnknownNamesAndNoProfilesStop) {
  try {
    SelectProfiles(kProfiles, {"PF 1", "100yr"});
    ADD_FAILURE() << "no error";
  } catch (const MapError& error) {
    EXPECT_EQ(std::string(error.what()),
              "--profile '100yr': no profile has this alias, description or ID; the export has "
              "PF_1 (PF 1, P001), Max_WS___1 (Max WS - 100yr, P002), Flood/.. (Flood/../500, "
              "P003),  ((no alias), P004), pf_1 (pf 1 again, P005), .hidden (Dot, P006)");
  }
  EXPECT_THROW(SelectProfiles({}, {}), MapError);
}
