/*
 * Turns the model's numbers for a reach or a cross section into Chart values: titles, lines,
 * areas, markers and ticks; nothing is drawn here. ProfileChart gives each of its lines one point
 * per section, so a missing elevation becomes a NaN point and not a shorter line. SectionChart
 * adds the earth first, then the water, then the ineffective flow areas, the last two as closed
 * outlines along the ground. Both take a profile's style from its index in the context, so a
 * profile looks the same on every chart of a run.
 */
#include "mapping/plots/RiverCharts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Stands for an elevation a section does not have. NaN is unequal even to itself, so test for it
// with std::isnan and not with ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Okabe and Ito's colours, which readers with any colour vision tell apart.
constexpr uint32_t kProfileColours[] = {0x0072b2, 0xd55e00, 0x009e73, 0xcc79a7,
                                        0xe69f00, 0x56b4e9, 0x6a3d9a};

const Colour kGroundLine = Colour::Hex(0x222222);
const Colour kGroundFill = Colour::Hex(0xe9dcc3);
const Colour kWater = Colour::Hex(0xd4e8f5);
const Colour kLeftBank = Colour::Hex(0x8c510a);
const Colour kRightBank = Colour::Hex(0x1b7837);
const Colour kBankMarker = Colour::Hex(0xd7301f);
const Colour kLevee = Colour::Hex(0x4d4d4d);
const Colour kIneffective = Colour::Hex(0x7f7f7f);

LineStyle Line(Colour colour, double width, std::vector<double> dashes = {}) {
  LineStyle style;
  style.colour = colour;
  style.width = width;
  style.dashes = std::move(dashes);
  return style;
}

double OrNaN(const std::optional<double>& value) { return value.value_or(kNaN); }

// An elevation as the export writes it: the shortest text that reads back
// as the same number ("721.73").
std::string Elevation(double value, const std::string& unit) {
  // The shortest form of a double needs at most 24 characters, so 32 are enough and the result's
  // error code needs no check. to_chars writes no terminating zero, hence the string is built from
  // the end pointer.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr) + (unit.empty() ? "" : " " + unit);
}

std::string Subtitle(const PlotContext& context, const std::string& more) {
  // The comma appears only between two parts that both hold text: "Cedar" and "12 cross sections"
  // give "Cedar, 12 cross sections", and either one alone stands as it is.
  if (context.project_title.empty()) return more;
  return more.empty() ? context.project_title : context.project_title + ", " + more;
}

// What lies below `wse` from `left` to `right` and above the ground: along
// the level `wse`, then back along the ground (where it is lower).
std::vector<DataPoint> OutlineAbove(const std::vector<StationZ>& ground, double left, double right,
                                    double wse) {
  std::vector<DataPoint> outline = {{left, wse}, {right, wse}};
  std::vector<DataPoint> bed;
  // The bed never rises above the level: with wse 10, ground at 8, 12 and 7 gives 8, 10 and 7, so
  // the outline has no height where the ground stands out of the water. A station for which
  // GroundAt has no value is put at the level too.
  auto add = [&](double station) {
    const std::optional<double> z = GroundAt(ground, station);
    bed.push_back({station, z ? std::min(*z, wse) : wse});
  };
  add(left);
  for (const StationZ& point : ground) {
    // Strictly between the edges, because both edges are added on their own, at heights GroundAt
    // finds even when no ground point lies there.
    if (point.station > left && point.station < right) add(point.station);
  }
  add(right);
  // The level runs from left to right, so the bed must go in reversed; in its own order the
  // outline would cross itself.
  outline.insert(outline.end(), bed.rbegin(), bed.rend());
  return outline;
}

// The highest ground, water surface or levee of the section.
double Highest(const SectionPlot& section) {
  double top = -std::numeric_limits<double>::infinity();
  for (const StationZ& point : section.ground) top = std::max(top, point.z);
  // A profile without a water surface falls back on the maximum so far and so changes nothing.
  for (const std::optional<double>& wse : section.wse) top = std::max(top, wse.value_or(top));
  for (const SectionLevee& levee : section.levees) {
    top = std::max(top, levee.elevation.value_or(top));
  }
  // With no ground, water surface or levee elevation the maximum is still minus infinity, which no
  // plot could scale to.
  return std::isfinite(top) ? top : 0;
}

}  // namespace

LineStyle ProfileStyle(size_t index) {
  constexpr size_t kColours = std::size(kProfileColours);
  static const std::vector<double> kDashes[] = {{}, {6, 3}, {1.5, 2.5}};
  // The remainder picks the colour and the quotient the dashes: index 8 has the second colour (8 %
  // 7 = 1) and the first dash pattern (8 / 7 = 1). From index 21 the styles repeat.
  LineStyle style = Line(Colour::Hex(kProfileColours[index % kColours]), 1.4,
                         kDashes[(index / kColours) % std::size(kDashes)]);
  return style;
}

std::string WithUnit(const std::string& title, const std::string& unit) {
  return title + " (" + (unit.empty() ? "model units" : unit) + ")";
}

std::string ProfileTitle(const ReachProfile& reach) {
  return reach.Name() + ": water-surface profiles";
}

std::string SectionTitle(const SectionPlot& section) {
  return section.stream + " / " + section.reach + ": cross section at river station " +
         section.station_text + (section.interpolated ? " (interpolated)" : "");
}

Chart ProfileChart(const ReachProfile& reach, const PlotContext& context) {
  Chart chart;
  chart.title = ProfileTitle(reach);
  const size_t count = reach.stations.size();
  chart.subtitle = Subtitle(
      context, std::to_string(count) + (count == 1 ? " cross section" : " cross sections"));
  chart.x_title = WithUnit("River station", context.unit);
  chart.y_title = WithUnit("Elevation", context.unit);
  if (count > 1) {
    // The export lists a reach's sections from upstream down.
    const bool falling = reach.stations.front().river_station > reach.stations.back().river_station;
    chart.note = falling ? "\u2190 flow" : "flow \u2192";
  }

  std::vector<ProfileStation> stations = reach.stations;
  // Points are joined in the order they are stored, so they have to go by x. The stable sort keeps
  // sections with equal stations in the export's order.
  std::stable_sort(stations.begin(), stations.end(),
                   [](const ProfileStation& a, const ProfileStation& b) {
                     return a.river_station < b.river_station;
                   });
  ChartLine invert{{}, Line(kGroundLine, 1.6), "Channel invert"};
  ChartLine left{{}, Line(kLeftBank, 0.9, {5, 2.5}), "Left bank"};
  ChartLine right{{}, Line(kRightBank, 0.9, {1.5, 2}), "Right bank"};
  std::vector<ChartLine> surfaces(context.profiles.size());
  for (size_t p = 0; p < surfaces.size(); ++p) {
    surfaces[p].style = ProfileStyle(p);
    surfaces[p].legend = context.profiles[p].label;
  }
  for (const ProfileStation& s : stations) {
    const double x = s.river_station;
    invert.points.push_back({x, OrNaN(s.invert)});
    left.points.push_back({x, OrNaN(s.left_bank_z)});
    right.points.push_back({x, OrNaN(s.right_bank_z)});
    for (size_t p = 0; p < surfaces.size(); ++p) {
      // A section may hold fewer water surfaces than the context has profiles. The missing ones
      // become NaN as well, so every surface keeps one point per section.
      surfaces[p].points.push_back({x, p < s.wse.size() ? OrNaN(s.wse[p]) : kNaN});
    }
    chart.top_ticks.push_back({x, s.station_text + (s.interpolated ? "*" : "")});
  }
  chart.top_tick_lines = true;
  chart.lines = {std::move(invert), std::move(left), std::move(right)};
  for (ChartLine& surface : surfaces) chart.lines.push_back(std::move(surface));
  return chart;
}

Chart SectionChart(const SectionPlot& section, const PlotContext& context) {
  Chart chart;
  chart.title = SectionTitle(section);
  chart.subtitle = Subtitle(context, "");
  chart.x_title = WithUnit("Station along the cut line", context.unit);
  chart.y_title = WithUnit("Elevation", context.unit);

  std::vector<DataPoint> ground;
  for (const StationZ& point : section.ground) ground.push_back({point.station, point.z});
  if (!ground.empty()) {
    ChartArea earth{ground, true, kGroundFill};
    earth.ground = true;
    chart.areas.push_back(std::move(earth));
  }

  // The water of every profile in one opaque colour: overlapping profiles
  // do not darken each other, however many there are.
  for (const SectionWater& water : section.water) {
    ChartArea area{OutlineAbove(section.ground, water.left, water.right, water.wse), false, kWater};
    area.ground = true;
    chart.areas.push_back(std::move(area));
  }
  for (const SectionIneffective& area : section.ineffective) {
    // Without its elevation, the area reaches as high as the plot.
    const double top = area.elevation.value_or(Highest(section));
    std::string label = area.id;
    // An area "7" at 721.5 is labelled "7 721.5", and one without an ID just "721.5". The unit is
    // left out here; the axis title names it.
    if (area.elevation) label += (label.empty() ? "" : " ") + Elevation(*area.elevation, "");
    chart.areas.push_back({OutlineAbove(section.ground, area.begin, area.end, top), false,
                           kIneffective.WithAlpha(0.12), Line(kIneffective, 0.9, {4, 2}), true,
                           label, "Ineffective flow area"});
  }

  if (!ground.empty()) chart.lines.push_back({ground, Line(kGroundLine, 1.2), "Ground"});
  // p indexes the context's profiles and the section's surfaces alike, so the two must keep the
  // same order. The shorter list ends the loop.
  for (size_t p = 0; p < context.profiles.size() && p < section.wse.size(); ++p) {
    if (!section.wse[p]) continue;
    const double wse = *section.wse[p];
    std::string legend = context.profiles[p].label + ": " + Elevation(wse, context.unit);
    ChartLine surface{{}, ProfileStyle(p), ""};
    for (const SectionWater& water : section.water) {
      if (water.profile == p) surface.points = {{water.left, wse}, {water.right, wse}};
    }
    // The profile has an elevation but no stretch of water in this section, so its line has no
    // points. It is still added to the chart, so that the legend can give the elevation and say
    // why no line shows.
    if (surface.points.empty() && !section.ground.empty()) legend += ", below the ground";
    surface.legend = legend;
    chart.lines.push_back(std::move(surface));
  }

  for (const std::optional<double>& bank : {section.left_bank, section.right_bank}) {
    if (!bank) continue;
    // A bank station for which the ground line gives no height gets no marker, as there is no
    // elevation to put it at.
    if (const std::optional<double> z = GroundAt(section.ground, *bank)) {
      chart.markers.push_back({{*bank, *z},
                               MarkerShape::kCircle,
                               5,
                               kBankMarker,
                               Line(Colour::Hex(0xffffff), 0.6),
                               "",
                               "Bank station"});
    }
  }
  for (const SectionLevee& levee : section.levees) {
    // A levee without an elevation of its own is marked on the ground at its station; with neither
    // height it is left out.
    const std::optional<double> z =
        levee.elevation ? levee.elevation : GroundAt(section.ground, levee.station);
    if (!z) continue;
    // A crest above the ground line stands on it.
    if (const std::optional<double> ground = GroundAt(section.ground, levee.station);
        ground && *ground < *z) {
      // The post has no legend text; the marker below names the levee.
      chart.lines.push_back({{{levee.station, *ground}, {levee.station, *z}}, Line(kLevee, 1.5)});
    }
    chart.markers.push_back({{levee.station, *z},
                             MarkerShape::kTriangle,
                             7,
                             kLevee,
                             Line(Colour::Hex(0xffffff), 0.6),
                             levee.id,
                             "Levee"});
  }
  return chart;
}
