// Cross sections whose plots are known exactly: a cut line bent at a right
// angle (60 along x, then 80 along y: 140 long), ground points on it and off
// it, banks, a levee, an ineffective area, and water surfaces given by their
// extents, by the ground and not at all.
#include "mapping/plots/PlotModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Vertex At(double x, double y) { return {x, y, std::nullopt, std::nullopt, 0}; }
Vertex At(double x, double y, Number z) { return {x, y, z, std::nullopt, 0}; }

// Stations 0, 30, 60 (the bend), 80, 100, 140 along the cut line; the
// point at 30 lies 5 off it.
CrossSection BentSection() {
  CrossSection xs;
  xs.stream = "Cedar Creek";
  xs.reach = "Upper";
  xs.interp = "N";
  xs.station_text = " 10500 ";
  xs.station = 10500;
  xs.line = 7;
  xs.cut_line = {At(0, 0), At(60, 0), At(60, 80)};
  xs.surface_line = {
      At(0, 0, 110),   At(30, -5, 104), At(60, 0, 101),          At(60, 20, 96.0),
      At(60, 40, 100), At(60, 80, 112), At(60, 50, std::nullopt)};  // no elevation: left out
  xs.left_bank = 0.25;                                              // station 35
  xs.right_bank = 0.6;                                              // station 84
  xs.levee_positions = {{"L1", 0.75, 108.5, 0}, {"L2", std::nullopt, 109, 0}};
  xs.ineffective_positions = {{true, "IA3", 0.5, 0.0, 104.0, 0},
                              {false, "", std::nullopt, std::nullopt, std::nullopt, 0}};
  xs.water_elevations = {
      {"P001", 102.0, 0}, {"P002", 106.0, 0}, {"P003", 95.0, 0}, {"P009", 120.0, 0}};
  // P001's water ends where the export says: at stations 50 and 90.
  xs.water_extents = {{"P001", {At(50, 3), At(62, 90 - 60)}, 0}};
  return xs;
}

const std::vector<std::string> kProfiles = {"P001", "P002", "P003", "P004"};

TEST(PlotModel, StationsAlongTheCutLine) {
  std::vector<std::string> warnings;
  const SectionPlot s = SectionPlotOf(BentSection(), kProfiles, &warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{});
  EXPECT_EQ(s.station_text, "10500");
  EXPECT_EQ(s.river_station, 10500);
  EXPECT_FALSE(s.interpolated);
  EXPECT_DOUBLE_EQ(s.length, 140);
  EXPECT_EQ(s.ground, (std::vector<StationZ>{
                          {0, 110}, {30, 104}, {60, 101}, {80, 96}, {100, 100}, {140, 112}}));
  EXPECT_DOUBLE_EQ(*s.left_bank, 35);
  EXPECT_DOUBLE_EQ(*s.right_bank, 84);
  ASSERT_EQ(s.levees.size(), 1u) << "a levee without a position is left out";
  EXPECT_EQ(s.levees[0].id, "L1");
  EXPECT_DOUBLE_EQ(s.levees[0].station, 105);
  EXPECT_EQ(s.levees[0].elevation, 108.5);
  ASSERT_EQ(s.ineffective.size(), 1u) << "a position without its fields is left out";
  EXPECT_DOUBLE_EQ(s.ineffective[0].begin, 0);
  EXPECT_DOUBLE_EQ(s.ineffective[0].end, 70);
  EXPECT_EQ(s.ineffective[0].elevation, 104.0);

  const struct {
    double station;
    std::optional<double> z;
  } ground[] = {{0, 110}, {15, 107}, {35, 103.5}, {70, 98.5}, {140, 112}, {-1, {}}, {141, {}}};
  for (const auto& g : ground) EXPECT_EQ(GroundAt(s.ground, g.station), g.z) << g.station;
}

TEST(PlotModel, WaterSurfacesByExtentsOrByTheGround) {
  std::vector<std::string> warnings;
  const SectionPlot s = SectionPlotOf(BentSection(), kProfiles, &warnings);
  EXPECT_EQ(s.wse, (std::vector<std::optional<double>>{102.0, 106.0, 95.0, std::nullopt}));
  ASSERT_EQ(s.water.size(), 2u) << "P003 lies below the ground, P004 has no elevation";
  // P001 by its extents, taken across to the cut line.
  EXPECT_EQ(s.water[0].profile, 0u);
  EXPECT_TRUE(s.water[0].from_extents);
  EXPECT_DOUBLE_EQ(s.water[0].left, 50);
  EXPECT_DOUBLE_EQ(s.water[0].right, 90);
  // P002 where 106 meets the ground either side of the lowest point
  // between the banks (96 at 80): 110..104 on the left, 100..112 on the right.
  EXPECT_EQ(s.water[1].profile, 1u);
  EXPECT_FALSE(s.water[1].from_extents);
  EXPECT_NEAR(s.water[1].left, 20, 1e-9);
  EXPECT_NEAR(s.water[1].right, 120, 1e-9);
}

TEST(PlotModel, ChannelInvertAndTheProfilePlotsStation) {
  std::vector<std::string> warnings;
  CrossSection xs = BentSection();
  SectionPlot s = SectionPlotOf(xs, kProfiles, &warnings);
  EXPECT_EQ(*ChannelInvert(s), (StationZ{80, 96}));
  const ProfileStation station = StationOf(s);
  EXPECT_EQ(station.river_station, 10500);
  EXPECT_EQ(station.invert, 96.0);
  EXPECT_EQ(station.left_bank_z, 103.5);
  EXPECT_NEAR(*station.right_bank_z, 96.8, 1e-9);
  EXPECT_EQ(station.wse, s.wse);

  // Lower ground outside the banks is no channel invert; without banks it is.
  xs.surface_line[0].z = 90;
  s = SectionPlotOf(xs, kProfiles, &warnings);
  EXPECT_EQ(*ChannelInvert(s), (StationZ{80, 96}));
  xs.left_bank = xs.right_bank = std::nullopt;
  s = SectionPlotOf(xs, kProfiles, &warnings);
  EXPECT_EQ(*ChannelInvert(s), (StationZ{0, 90}));
  EXPECT_EQ(StationOf(s).left_bank_z, std::nullopt);
  // Banks with no ground point between them: the ground at the banks.
  xs.left_bank = 0.6;    // station 84
  xs.right_bank = 0.65;  // station 91
  s = SectionPlotOf(xs, kProfiles, &warnings);
  EXPECT_DOUBLE_EQ(ChannelInvert(s)->station, 84);
  EXPECT_NEAR(ChannelInvert(s)->z, 96.8, 1e-9);
  xs.surface_line.clear();
  s = SectionPlotOf(xs, kProfiles, &warnings);
  EXPECT_EQ(ChannelInvert(s), std::nullopt);
  EXPECT_EQ(StationOf(s).invert, std::nullopt);
}

TEST(PlotModel, ACutLineThatCannotBePlacedGivesWayToTheGroundLine) {
  CrossSection xs = BentSection();
  xs.cut_line = {At(0, 0), {std::nullopt, 5.0, std::nullopt, std::nullopt, 0}};
  std::vector<std::string> warnings;
  SectionPlot s = SectionPlotOf(xs, kProfiles, &warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{"its cut line cannot be placed: its stations are "
                                               "measured along its ground line"});
  EXPECT_EQ(s.ground.front(), (StationZ{0, 110}));
  EXPECT_NEAR(s.ground.back().station, 2 * std::hypot(30, 5) + 80, 1e-9);

  xs.surface_line = {At(1, 1, 100)};
  warnings.clear();
  s = SectionPlotOf(xs, kProfiles, &warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{"neither its cut line nor its ground line can be "
                                               "placed: its plot has no ground"});
  EXPECT_TRUE(s.ground.empty());
  EXPECT_EQ(s.length, 0);
  EXPECT_EQ(s.left_bank, std::nullopt);
  EXPECT_TRUE(s.water.empty());
  EXPECT_EQ(s.wse[0], 102.0) << "the elevations stay for the profile plot";
}

TEST(PlotModel, NamesAndUnits) {
  const struct {
    Profile profile;
    const char* label;
  } labels[] = {{{"P002", "Max_WS___1", "Max WS - 100yr", 0}, "Max WS - 100yr (P002)"},
                {{"P003", "Q100", "", 0}, "Q100 (P003)"},
                {{"", "PF_1", "PF 1", 0}, "PF 1"}};
  for (const auto& c : labels) EXPECT_EQ(ProfileTitle(c.profile), c.label);
  const struct {
    const char* header;
    const char* unit;
  } units[] = {{"US CUSTOMARY", "ft"}, {"English", "ft"}, {"METRIC", "m"},    {"SI", "m"},
               {"metres", "m"},        {"", ""},          {"STATE PLANE", ""}};
  for (const auto& c : units) EXPECT_EQ(LengthUnitOf(c.header), c.unit) << c.header;
}

}  // namespace
