#include "mapping/flood/WaterSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "mapping/flood/StripRaster.h"

namespace {

// A model of reaches named by one letter, each section named by its reach
// and station ("A300"), a straight cut line across x at y = its station
// (reach B's shifted far to the side).
FloodModel Model(const std::vector<std::tuple<std::string, std::string, std::string>>& reaches,
                 const std::vector<std::pair<std::string, std::optional<double>>>& sections) {
  FloodModel model;
  model.profiles.push_back({"P001", "PF_1", "PF 1", 1});
  for (const auto& [name, from, to] : reaches) {
    FloodReach reach;
    reach.stream = "S";
    reach.reach = name;
    reach.from_point = from;
    reach.to_point = to;
    model.reaches.push_back(reach);
  }
  for (const auto& [name, wse] : sections) {
    FloodSection section;
    section.reach = static_cast<size_t>(name[0] - 'A');
    section.station = std::stod(name.substr(1));
    section.station_text = name.substr(1);
    const double x = 1000.0 * section.reach;
    section.cut_line = {{x, section.station}, {x + 100, section.station}};
    section.wse = {wse};
    model.sections.push_back(section);
  }
  return model;
}

std::string Pairs(const FloodModel& model) {
  auto name = [&](size_t i) {
    const FloodSection& section = model.sections[i];
    return std::string(1, char('A' + section.reach)) + section.station_text;
  };
  std::string text;
  for (const auto& [a, b] : SectionPairs(model, 0)) {
    if (!text.empty()) text += ' ';
    text += name(a);
    text += '-';
    text += name(b);
  }
  return text;
}

double Area(const SurfaceTriangle& t) {
  const auto& v = t.v;
  return std::fabs((v[1].at.x - v[0].at.x) * (v[2].at.y - v[0].at.y) -
                   (v[2].at.x - v[0].at.x) * (v[1].at.y - v[0].at.y)) /
         2;
}

// A bend of 120 degrees round the origin, its centre line at radius 300:
// 13 radial cut lines from radius 200 to 400, 10 degrees apart, the water
// surface falling 1.5 m per radian of the turn. `turn` is +1 for a bend to
// the left (anticlockwise), -1 to the right; `outside_first` draws the cut
// lines from the outer bank; `offset_vertices` puts the middle vertex of
// every other line at radius 250 instead of 300, so the lines are resampled
// at vertices of the other.
struct Bend {
  static constexpr double kSweep = 2 * std::numbers::pi / 3, kFall = 1.5;
  static constexpr int kSections = 12;
  int turn = 1;
  bool outside_first = false, offset_vertices = false;

  // The surface a modeller expects: linear in the distance along the centre
  // line, so in the angle turned about the centre, at every radius.
  double Exact(XY p) const { return 20 - kFall * turn * std::atan2(p.y, p.x); }

  FloodModel Model() const {
    FloodModel model;
    model.profiles.push_back({"P001", "PF_1", "PF 1", 1});
    model.reaches.push_back({"S", "Bend", "1", "2", {}, 0});
    for (int i = 0; i <= kSections; ++i) {
      const double turned = kSweep * i / kSections, angle = turn * turned;
      auto at = [&](double r) { return XY{r * std::cos(angle), r * std::sin(angle)}; };
      FloodSection section;
      section.station = 300 * (kSweep - turned);
      section.station_text = std::to_string(section.station);
      section.cut_line = {at(200), at(offset_vertices && i % 2 ? 250 : 300), at(400)};
      if (outside_first) std::reverse(section.cut_line.begin(), section.cut_line.end());
      section.wse = {20 - kFall * turned};
      model.sections.push_back(section);
    }
    return model;
  }
};

}  // namespace

// Which cut lines the surface joins: neighbours by station within a reach
// (whatever the document's order), skipping sections without a number for
// the profile, then across junctions from a reach's last section to the
// first section of each reach that starts at its end point.
TEST(WaterSurface, JoinsNeighboursAndJunctionsOnly) {
  const std::optional<double> none;
  const struct {
    const char* name;
    std::vector<std::tuple<std::string, std::string, std::string>> reaches;
    std::vector<std::pair<std::string, std::optional<double>>> sections;
    std::string pairs;
  } cases[] = {
      {"station order",
       {{"A", "1", "2"}},
       {{"A100", 1}, {"A300", 3}, {"A200", 2}},
       "A300-A200 A200-A100"},
      {"a section without a number left out",
       {{"A", "1", "2"}},
       {{"A300", 3}, {"A200", none}, {"A100", 1}},
       "A300-A100"},
      {"one reach into the next",
       {{"A", "1", "J"}, {"B", "J", "2"}},
       {{"A200", 2}, {"A100", 1}, {"B900", 0.5}, {"B800", 0.2}},
       "A200-A100 B900-B800 A100-B900"},
      {"two reaches into one",
       {{"A", "1", "J"}, {"B", "2", "J"}, {"C", "J", "3"}},
       {{"A100", 1}, {"B100", 1}, {"C500", 0.5}, {"C400", 0.4}},
       "C500-C400 A100-C500 B100-C500"},
      {"one reach into two",
       {{"A", "1", "J"}, {"B", "J", "2"}, {"C", "J", "3"}},
       {{"A100", 1}, {"B100", 1}, {"C100", 0.5}},
       "A100-B100 A100-C100"},
      {"no end point named", {{"A", "1", ""}, {"B", "", "2"}}, {{"A100", 1}, {"B900", 0.5}}, ""},
      {"a reach without water at the junction",
       {{"A", "1", "J"}, {"B", "J", "2"}},
       {{"A200", 2}, {"A100", 1}, {"B900", none}},
       "A200-A100"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Pairs(Model(c.reaches, c.sections)), c.pairs) << c.name;
  }
}

// Two cut lines with their vertices at other fractions are resampled at all
// of them, so each piece of one faces the piece of the other at the same
// fractions; a line drawn the other way round is taken backwards. The
// triangles cover the quadrilateral between the lines once.
TEST(WaterSurface, CutLinesPairUpByFraction) {
  const std::vector<XY> a = {{0, 0}, {30, 0}, {100, 0}};     // vertex at 0.3
  const std::vector<XY> b = {{0, 50}, {50, 50}, {100, 50}};  // vertex at 0.5
  const std::vector<XY> b_backwards = {{100, 50}, {50, 50}, {0, 50}};
  const PointMap same = [](XY p) { return p; };
  for (const auto* other : {&b, &b_backwards}) {
    std::vector<SurfaceTriangle> triangles;
    JoinCutLines(a, 10, *other, 12, same, triangles);
    ASSERT_EQ(triangles.size(), 6u);  // pieces 0-0.3, 0.3-0.5, 0.5-1
    double area = 0;
    for (const SurfaceTriangle& t : triangles) {
      area += Area(t);
      for (const SurfaceVertex& v : t.v) {
        EXPECT_EQ(v.wse, v.at.y == 0 ? 10 : 12);
        EXPECT_TRUE(v.at.x == 0 || v.at.x == 30 || v.at.x == 50 || v.at.x == 100) << v.at.x;
      }
    }
    EXPECT_DOUBLE_EQ(area, 100 * 50);
  }
}

// The channel is the stretch of each cut line between its banks, or the
// whole line without banks; bounds rings are mapped like the rest.
TEST(WaterSurface, ChannelBetweenTheBanks) {
  FloodModel model = Model({{"A", "1", "2"}}, {{"A200", 2}, {"A100", 1}, {"A50", std::nullopt}});
  model.sections[0].left_bank = 0.25;
  model.sections[0].right_bank = 0.75;
  model.bounds = {{{{0, 0}, {10, 0}, {10, 10}}}};
  const ProfileSurface surface = BuildWaterSurface(model, 0, [](XY p) {
    return XY{p.x / 10, p.y / 10};
  });
  EXPECT_EQ(surface.sections, 2u);
  EXPECT_EQ(surface.triangles.size(), 2u);
  ASSERT_EQ(surface.channel.size(), 2u);
  EXPECT_EQ(surface.channel[0].a, (XY{2.5, 20}));
  EXPECT_EQ(surface.channel[0].b, (XY{7.5, 20}));
  EXPECT_EQ(surface.channel[1].a, (XY{0, 10}));
  EXPECT_EQ(surface.channel[1].b, (XY{10, 10}));
  ASSERT_EQ(surface.bounds.size(), 1u);
  EXPECT_EQ(surface.bounds[0][2], (XY{1, 1}));
}

// The bend drawn cell by cell against the surface a modeller expects. Between
// two radial cut lines the surface is linear along each chord that joins
// points at equal fractions of the two, so its level lines are radial; along
// a chord the angle is not quite linear, which puts the surface off by at
// most (a^2 / (9 sqrt 3)) of the fall between the lines (a: half the angle
// between them), as much high as low. Splitting each quadrilateral into two
// planes instead put it up to a tenth of the fall low where the cut lines
// start on the inside of the bend and high where they start outside: the
// diagonal fixed the sign, whichever way the river turned.
TEST(WaterSurface, BendFollowsTheTurnCellByCell) {
  const struct {
    const char* name;
    Bend bend;
  } cases[] = {
      {"to the left", {1, false, false}},
      {"to the right", {-1, false, false}},
      {"cut lines drawn from the outside", {1, true, false}},
      {"vertices at other fractions", {-1, false, true}},
  };
  const double half_angle = Bend::kSweep / Bend::kSections / 2;
  const double fall = Bend::kFall * 2 * half_angle;
  const double bound = half_angle * half_angle / (9 * std::sqrt(3.0)) * fall + 1e-5;
  const int size = 820;  // 1 m cells, the origin at the grid's centre
  const PointMap to_grid = [](XY p) { return XY{p.x + 410, 410 - p.y}; };
  for (const auto& c : cases) {
    const ProfileSurface surface = BuildWaterSurface(c.bend.Model(), 0, to_grid);
    std::vector<float> wse(size * size, std::numeric_limits<float>::quiet_NaN());
    for (const SurfaceTriangle& t : surface.triangles) {
      FillTriangle(t, {0, size, size}, wse.data());
    }
    double sum = 0, worst = 0;
    int covered = 0, holes = 0;
    for (int r = 0; r < size; ++r) {
      for (int col = 0; col < size; ++col) {
        const XY p{col + 0.5 - 410, 410 - (r + 0.5)};
        const float value = wse[r * size + col];
        if (std::isnan(value)) {
          const double radius = std::hypot(p.x, p.y);
          const double turned = c.bend.turn * std::atan2(p.y, p.x);
          holes += radius > 201 && radius < 395 && turned > 0 && turned < Bend::kSweep;
          continue;
        }
        const double error = value - c.bend.Exact(p);
        sum += error;
        worst = std::max(worst, std::fabs(error));
        ++covered;
      }
    }
    EXPECT_EQ(holes, 0) << c.name;
    ASSERT_GT(covered, 80000) << c.name;
    EXPECT_LE(worst, bound) << c.name;
    EXPECT_NEAR(sum / covered, 0, 1e-5) << c.name;
  }
}
