#include "mapping/flood/AnnualChance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "mapping/core/MapError.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/flood/FloodMapper.h"
#include "mapping/flood/tests/FloodFakes.h"

namespace {

using Says = NamedChance::Says;

// Two triangles that hold the water surface at `wse` over the rectangle.
void AddRectangle(ProfileSurface& surface, XY low, XY high, double wse) {
  const SurfaceVertex a{low, wse}, b{{high.x, low.y}, wse}, c{high, wse}, d{{low.x, high.y}, wse};
  surface.triangles.push_back({{a, b, c}});
  surface.triangles.push_back({{a, c, d}});
}

}  // namespace

TEST(AnnualChance, ChanceFromName) {
  const struct {
    const char* name;
    Says says;
    double percent;
    const char* text;
  } cases[] = {
      {"100yr", Says::kChance, 1, "100yr"},
      {"Max WS - 100yr", Says::kChance, 1, "100yr"},
      {"Flood - 500 yr", Says::kChance, 0.2, "500 yr"},
      {"100-Year", Says::kChance, 1, "100-Year"},
      {"2 years", Says::kChance, 50, "2 years"},
      {"25y storm", Says::kChance, 4, "25y"},
      {"100yr 24hr", Says::kChance, 1, "100yr"},
      {"1%", Says::kChance, 1, "1%"},
      {"1 % AEP", Says::kChance, 1, "1 %"},
      {"0.2% AEP", Says::kChance, 0.2, "0.2%"},
      {"0.5 percent", Says::kChance, 0.5, "0.5 percent"},
      {"Q100", Says::kChance, 1, "Q100"},
      {"q10 flow", Says::kChance, 10, "q10"},
      {"Q100yr", Says::kChance, 1, "Q100"},
      {"1 in 200 AEP (0.5%)", Says::kChance, 0.5, "1 in 200"},
      {"0.2% AEP (500yr)", Says::kChance, 0.2, "0.2%"},
      {"PF 1", Says::kNothing, 0, ""},
      {"Max WS", Says::kNothing, 0, ""},
      {"Plan 2 run 3", Says::kNothing, 0, ""},
      {"FQ100", Says::kNothing, 0, ""},
      {"Q100cc", Says::kNothing, 0, ""},
      {"10 yards", Says::kNothing, 0, ""},
      {"", Says::kNothing, 0, ""},
      {"10yr vs 100yr", Says::kUnclear, 0, "10yr vs 100yr"},
      {"Q100 + 20%", Says::kUnclear, 0, "Q100 + 20%"},
      {"0,2%", Says::kUnclear, 0, "0,2"},
      {"150%", Says::kUnclear, 0, "150%"},
      {"0%", Says::kUnclear, 0, "0%"},
      {"0.5yr", Says::kUnclear, 0, "0.5yr"},
  };
  for (const auto& c : cases) {
    const NamedChance named = ChanceFromName(c.name);
    EXPECT_EQ(named.says, c.says) << c.name;
    EXPECT_DOUBLE_EQ(named.percent, c.percent) << c.name;
    EXPECT_EQ(named.text, c.text) << c.name;
  }
}

TEST(AnnualChance, ThirtyYearsAndTheInterpolation) {
  EXPECT_NEAR(ThirtyYearChance(1), 26.0300, 1e-4);  // 1 - 0.99^30
  EXPECT_DOUBLE_EQ(ThirtyYearChance(100), 100);
  // At either surface its own chance; halfway, the geometric mean.
  EXPECT_DOUBLE_EQ(InterpolateChance(10, 0, 1, 3), 10);
  EXPECT_NEAR(InterpolateChance(10, -1e-9, 1, 1e-9), std::sqrt(10.0), 1e-9);
  EXPECT_NEAR(InterpolateChance(10, -3, 1, 1e-12), 1, 1e-9);
}

// The cells of one strip over four profiles, most frequent first: a profile
// without a surface (no data) or cut off from the channel (water above the
// ground, not wet) is passed over; a rarer one that does not wet a cell
// changes nothing.
TEST(AnnualChance, CellsPassOverProfilesThatCannotBracket) {
  const float none = kGridNoData;
  const double percents[] = {10, 4, 1, 0.2};
  // Cells: wet by the first; bracketed by 10 % (1 below) and 1 % (1 deep)
  // past a 4 % without surface; past a cut-off 4 %; by no profile; only by
  // the rarest, with no surface below the ground before it.
  const float depth[4][5] = {{2, none, none, none, none},
                             {none, none, none, none, none},
                             {none, 1, 1, none, none},
                             {none, 2, 2, none, 3}};
  const float rise[4][5] = {
      {2, -1, -1, -5, none}, {1, none, 0.5f, -4, none}, {-1, 1, 1, -3, none}, {-3, 2, 2, -2, 3}};
  ChanceCells cells;
  float pac[5], pct30[5];
  uint8_t low[5];
  cells.Start(5, pac, pct30, low);
  for (int k = 0; k < 4; ++k) cells.Add(percents[k], depth[k], rise[k]);
  cells.Finish(pct30);
  EXPECT_FLOAT_EQ(pac[0], 10);
  EXPECT_FLOAT_EQ(pac[1], std::sqrt(10.0f));
  EXPECT_FLOAT_EQ(pac[2], std::sqrt(10.0f));
  EXPECT_EQ(pac[3], none);
  EXPECT_FLOAT_EQ(pac[4], 0.2f);
  EXPECT_FLOAT_EQ(pct30[0], static_cast<float>(ThirtyYearChance(10)));
  EXPECT_EQ(pct30[3], none);
}

TEST(AnnualChance, ChancesOfTheProfiles) {
  const std::vector<Profile> profiles = {{"P001", "PF 1", "PF 1", 0},
                                         {"P002", "10yr", "10yr", 0},
                                         {"P003", "100yr", "Flood - 100yr", 0},
                                         {"P004", "Q100", "Q100", 0}};
  const std::vector<SelectedProfile> all = {{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}};
  const std::vector<SelectedProfile> two = {{0, "a"}, {1, "b"}};
  std::vector<ProfileChance> chances = AssignChances(profiles, all, {{"PF 1", 50}, {"P004", 1}});
  ASSERT_EQ(chances.size(), 4u);
  EXPECT_EQ(*chances[0].percent, 50);
  EXPECT_EQ(chances[0].source, "--chance PF 1=50");
  EXPECT_FALSE(chances[1].percent);
  EXPECT_EQ(chances[1].source, "no --chance names it");
  chances = AssignChances(profiles, {{0, "a"}, {1, "b"}, {2, "c"}}, {});
  EXPECT_FALSE(chances[0].percent);
  EXPECT_EQ(chances[0].source, "its name says none");
  EXPECT_EQ(*chances[2].percent, 1);
  EXPECT_EQ(chances[2].source, "read from its name ('100yr')");

  const struct {
    std::vector<SelectedProfile> selected;
    std::vector<std::pair<std::string, double>> given;
    const char* message;
  } errors[] = {
      {two,
       {},
       "the annual-chance grids need at least two mapped profiles with an annual chance (only "
       "10yr has one, 10 %): their names give too few; give them with --chance NAME=PERCENT"},
      {all,
       {},
       "profiles Flood - 100yr and Q100 both have 1 % annual chance: each chance must be one "
       "profile's (--chance, --profile)"},
      {all,
       {{"nope", 1}, {"PF 1", 2}},
       "--chance 'nope=1': no profile has this alias, description or ID"},
      {all,
       {{"PF 1", 10}, {"P001", 5}},
       "--chance 'P001=5': profile PF 1 already has a chance (--chance PF 1=10)"},
      {two,
       {{"10yr", 10}, {"100yr", 1}},
       "--chance '100yr=1': profile Flood - 100yr is not mapped; add --profile '100yr'"},
      {all,
       {{"PF 1", 1}, {"P004", 1}},
       "profiles PF 1 and Q100 both have 1 % annual chance: each chance must be one profile's "
       "(--chance, --profile)"},
  };
  for (const auto& e : errors) {
    try {
      AssignChances(profiles, e.selected, e.given);
      ADD_FAILURE() << "accepted: " << e.message;
    } catch (const MapError& error) {
      EXPECT_STREQ(error.what(), e.message);
    }
  }
}

// A V valley, ground 0.5 |col - 20| (row-independent), under four flat water
// surfaces given in no particular order: 1 % at 5, one without a chance at
// 9, 10 % at 2, 0.2 % at 7; the 1 % surface reaches only rows 0..4. Across
// the valley, with g the ground: 10 % below g = 2; between the bracketing
// surfaces W_a < g <= W_b the log-linear interpolation
// 10^(log10 p_a + (g - W_a) / (W_b - W_a) (log10 p_b - log10 p_a)); no data
// from g = 7 on. In rows 5.. the 1 % profile has no surface, so 10 % and
// 0.2 % bracket every cell from g = 2 to 7.
TEST(AnnualChance, ClosedFormAcrossAVValley) {
  const int width = 41, height = 10;
  FakeTerrain terrain(width, height, [](int col, int) { return 0.5f * std::abs(col - 20); });
  FakeGridStore grids;
  FakeFloodplain floodplain;
  std::ostringstream err;
  TerminalProgress progress(err, false);
  const struct {
    double wse;
    std::optional<double> chance;
    double rows;
  } profiles[] = {{5, 1, 5}, {9, std::nullopt, height}, {2, 10, height}, {7, 0.2, height}};
  std::vector<FloodJob> jobs;
  for (const auto& p : profiles) {
    FloodJob job;
    job.outputs = {
        PlannedAt(Product::kDepth, "out/depth_" + std::to_string(jobs.size()) + ".tif")};
    job.chance = p.chance;
    AddRectangle(job.surface, {0, 0}, {double(width), p.rows}, p.wse);
    job.surface.channel.push_back({{20.5, 0}, {20.5, double(height)}});
    jobs.push_back(job);
  }
  FloodSettings settings;
  settings.strip_cells = 3 * width;  // strips of three rows
  settings.chance.pac =
      PlannedAt(Product::kAnnualChance, "out/pac.tif", {"percent annual chance of flooding", "%"});
  settings.chance.pct30 = PlannedAt(Product::kThirtyYearChance, "out/pct30.tif");
  FloodMapper mapper(
      terrain, grids, settings, [](const std::string& name) { return "scratch/" + name; },
      progress);
  mapper.Map(jobs, {}, floodplain);

  const FakeGrid& pac = grids.published.at("out/pac.tif");
  const FakeGrid& pct30 = grids.published.at("out/pct30.tif");
  EXPECT_TRUE(pac.closed && pct30.closed);
  EXPECT_EQ(pac.band.unit, "%");
  auto between = [](double g, double wa, double pa, double wb, double pb) {
    return std::pow(10, std::log10(pa) + (g - wa) / (wb - wa) * (std::log10(pb) - std::log10(pa)));
  };
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const double g = 0.5 * std::abs(col - 20);
      double expected = kGridNoData;
      if (g < 2) {
        expected = 10;
      } else if (row >= 5 && g < 7) {
        expected = between(g, 2, 10, 7, 0.2);
      } else if (g < 5) {
        expected = between(g, 2, 10, 5, 1);
      } else if (g < 7) {
        expected = between(g, 5, 1, 7, 0.2);
      }
      const size_t i = static_cast<size_t>(row) * width + col;
      EXPECT_NEAR(pac.cells[i], expected, 1e-5 * std::fabs(expected))
          << "col " << col << " row " << row;
      const double thirty = expected == kGridNoData ? expected : ThirtyYearChance(expected);
      EXPECT_NEAR(pct30.cells[i], thirty, 1e-5 * std::fabs(thirty))
          << "col " << col << " row " << row;
    }
  }
}
