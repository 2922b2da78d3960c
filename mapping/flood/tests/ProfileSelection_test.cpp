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
// from the descriptions that stay in the output folder and apart from each
// other.
TEST(ProfileSelection, NamesAndFileStems) {
  const struct {
    std::vector<std::string> names;
    std::string selected;
  } cases[] = {
      {{},
       "P001=PF_1 P002=Max_WS_-_100yr P003=Flood_.._500 P004=_no_alias_ P005=pf_1_again "
       "P006=Dot "},
      {{"Max WS - 100yr"}, "P002=Max_WS_-_100yr "},
      {{"P003", "PF_1"}, "P001=PF_1 P003=Flood_.._500 "},
      {{" Max_WS___1 ", "P002"}, "P002=Max_WS_-_100yr "},
      {{"(no alias)"}, "P004=_no_alias_ "},
  };
  for (const auto& c : cases) {
    std::string names;
    for (const std::string& name : c.names) names += "[" + name + "]";
    EXPECT_EQ(Selected(c.names), c.selected) << names;
  }
}

// Names that would clash or run long: told apart by ID, then by number;
// blank descriptions fall back to the alias, then the ID; a description of
// thousands of characters is cut.
TEST(ProfileSelection, FileStemsUniqueAndShort) {
  const std::string long_text(5000, 'x');
  const struct {
    std::vector<Profile> profiles;
    std::string stems;
  } cases[] = {
      {{{"P1", "a", "Flood 500", 1}, {"P2", "b", "flood-500", 2}, {"P3", "c", "FLOOD 500", 3}},
       "Flood_500_P1 flood-500 FLOOD_500_P3 "},
      {{{"P1", "a", "Same", 1}, {"P1", "a", "Same", 2}, {"P1", "a", "Same", 3}},
       "Same_P1 Same_P1_2 Same_P1_3 "},
      {{{long_text, "a", "Same", 1}, {long_text, "a", "Same", 2}},
       "Same_" + std::string(16, 'x') + " Same_" + std::string(16, 'x') + "_2 "},
      {{{"P1", "Alias", " ", 1}, {"P 2", "", "", 2}}, "Alias P_2 "},
      {{{"P1", "a", "Hochwasser \xc3\xbc 100 \xe2\x80\x94 j\xc3\xa4hrlich", 1}},
       "Hochwasser_100_j_hrlich "},
      {{{"P1", long_text, long_text, 1}}, std::string(kMaxFileStem, 'x') + " "},
      {{{"P1", "a", long_text, 1}, {"P2", "b", long_text, 2}},
       std::string(kMaxFileStem - 3, 'x') + "_P1 " + std::string(kMaxFileStem - 3, 'x') + "_P2 "},
  };
  for (const auto& c : cases) {
    std::string stems;
    for (const SelectedProfile& s : SelectProfiles(c.profiles, {})) stems += s.file_stem + " ";
    EXPECT_EQ(stems, c.stems) << c.profiles[0].description.substr(0, 40);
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
