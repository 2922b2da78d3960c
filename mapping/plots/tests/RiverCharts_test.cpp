// The charts of a river model against the numbers of the export: first as
// plain data, then as drawn (the SVG's paths taken back through the chart's
// axes), for every cross section and profile of the bundled sample.
#include "mapping/plots/RiverCharts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "mapping/input/ExportInput.h"
#include "mapping/plots/ChartDrawing.h"

namespace {

// Every layout here is placed in this area, which comes from the same landscape A4 page that Svg()
// begins, so layout coordinates and the drawn path coordinates can be compared directly.
const PageRect kArea = kA4.Landscape().Area().Inset(30);

// The export as the reader gives it, and as the plots take it.
class SampleReader : public RiverModelSink {
 public:
  void OnSection(Section, long) override {}
  // Fills context.profiles and ids in the same order, so one index p means the same profile in
  // both. It has to run before the first cross section, because OnCrossSection passes ids on to
  // SectionPlotOf.
  void OnHeader(const Header& header) override {
    for (const Profile& p : header.profiles) {
      context.profiles.push_back({p.id, p.alias, p.description, ProfileTitle(p)});
      ids.push_back(p.id);
    }
    context.unit = LengthUnitOf(header.map_units);
  }
  void OnEndPoint(const EndPoint&) override {}
  void OnReach(const Reach&) override {}
  // Appends to sections and plots together, so that sections[i] and plots[i] are the same cross
  // section. The tests below rely on that pairing.
  void OnCrossSection(const CrossSection& xs) override {
    sections.push_back(xs);
    std::vector<std::string> warnings;
    plots.push_back(SectionPlotOf(xs, ids, &warnings));
    // The list of warnings is new for each section, so a failure here belongs to the section whose
    // line in the export is printed.
    EXPECT_EQ(warnings, std::vector<std::string>{}) << xs.line;
    ReachProfile& reach = reaches[xs.stream + " / " + xs.reach];
    reach.stream = xs.stream;
    reach.reach = xs.reach;
    // Stations are added in the order they are read, which for a reach is the order that decides
    // the direction of the flow note.
    reach.stations.push_back(StationOf(plots.back()));
  }
  void OnProfileLimits(const ProfileLimits&) override {}
  void OnLevee(const Levee&) override {}
  void OnIneffectiveArea(const IneffectiveArea&) override {}
  void OnStorageBlock(const StorageBlock&) override {}

  PlotContext context;
  std::vector<std::string> ids;
  std::vector<CrossSection> sections;  // as the reader gave them
  std::vector<SectionPlot> plots;
  // Keyed by "stream / reach", the same text the first test builds to pick out a reach's sections.
  // Being a map, it is walked in order of name, not in the export's order.
  std::map<std::string, ReachProfile> reaches;
};

// A stroked path of an SVG as cairo writes it: its colour, width and points.
struct SvgPath {
  // Channels run from 0 to 1, as in the styles they are compared with, not in the percentages of
  // the SVG.
  Colour stroke;
  double width = 0;
  std::vector<PagePoint> points;
};

// The text of attribute `name` in the element text `element`; "" when none.
std::string AttributeText(std::string_view element, const std::string& name) {
  // The leading space keeps a short name from matching the end of a longer one: asking for "d"
  // must not find the value of id="...".
  const std::string key = " " + name + "=\"";
  const size_t at = element.find(key);
  if (at == std::string_view::npos) return "";
  const size_t start = at + key.size();
  return std::string(element.substr(start, element.find('"', start) - start));
}

// Collects stroked paths in the order they were drawn. Elements with no stroke colour or width,
// such as plain fills, are passed over, and so is a colour not written as three percentages.
std::vector<SvgPath> StrokedPaths(const std::string& svg) {
  std::vector<SvgPath> paths;
  for (size_t at = svg.find("<path "); at != std::string::npos; at = svg.find("<path ", at + 1)) {
    // A view into svg up to the closing bracket, so the attribute searches cannot run on into the
    // next element.
    const std::string_view element(svg.data() + at, svg.find('>', at) - at);
    const std::string style = AttributeText(element, "style");
    const size_t stroke = style.find("stroke:rgb("), width = style.find("stroke-width:");
    if (stroke == std::string::npos || width == std::string::npos) continue;
    SvgPath p;
    if (std::sscanf(style.c_str() + stroke, "stroke:rgb(%lf%%,%lf%%,%lf%%)", &p.stroke.r,
                    &p.stroke.g, &p.stroke.b) != 3 ||
        std::sscanf(style.c_str() + width, "stroke-width:%lf", &p.width) != 1) {
      continue;
    }
    // From percentages to fractions: rgb(50%,0%,100%) becomes 0.5, 0, 1.
    p.stroke = {p.stroke.r / 100, p.stroke.g / 100, p.stroke.b / 100};
    // Reads moves and straight lines only. The first other command, such as a curve or a close,
    // ends the reading and the points before it are kept. A second M would be added to the same
    // list, so separate pieces within one path are not told apart.
    std::istringstream d(AttributeText(element, "d"));
    std::string op;
    double x, y;
    while (d >> op && (op == "M" || op == "L") && d >> x >> y) p.points.push_back({x, y});
    paths.push_back(p);
  }
  return paths;
}

// The slack takes up the rounding of percentages printed as text. Opacity is not compared.
bool SameColour(const Colour& a, const Colour& b) {
  return std::fabs(a.r - b.r) < 1e-4 && std::fabs(a.g - b.g) < 1e-4 && std::fabs(a.b - b.b) < 1e-4;
}

// The margin of 0.01 is more than the 1/256 of a point (about 0.004) to which cairo keeps
// coordinates, so a point on the frame's edge still counts as inside.
bool Inside(const PageRect& frame, PagePoint p) {
  return p.x >= frame.x - 0.01 && p.x <= frame.Right() + 0.01 && p.y >= frame.y - 0.01 &&
         p.y <= frame.Bottom() + 0.01;
}

// The paths of `style` inside the frame (not the legend's samples).
std::vector<SvgPath> PathsOf(const std::vector<SvgPath>& paths, const LineStyle& style,
                             const PageRect& frame) {
  std::vector<SvgPath> found;
  for (const SvgPath& p : paths) {
    // Colour and width must both agree. Two kinds of line that share both would be found together,
    // and the tests that expect exactly one path would then fail.
    if (!SameColour(p.stroke, style.colour) || std::fabs(p.width - style.width) > 1e-6) continue;
    // Only the first point is tested against the frame, which is enough to tell a chart line from
    // a legend sample below it.
    if (p.points.empty() || !Inside(frame, p.points.front())) continue;
    found.push_back(p);
  }
  return found;
}

// The distance on the page from `p` to the nearest point of `path`.
double DistanceToPath(const SvgPath& path, PagePoint p) {
  // A path with fewer than two points has no segment, so this huge value is returned and any upper
  // bound on the distance fails.
  double nearest = 1e300;
  for (size_t i = 0; i + 1 < path.points.size(); ++i) {
    const PagePoint a = path.points[i], b = path.points[i + 1];
    const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
    // t is how far along the segment the nearest point lies, held to 0..1 so that it stays between
    // the ends. From (0,0) to (10,0) with p at (13,4), t would be 1.3, becomes 1, and the distance
    // is 5. A segment of no length takes t = 0 instead of dividing by zero.
    const double t =
        length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0;
    nearest = std::min(nearest, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
  }
  return nearest;
}

// Draws one chart on a page of its own. The canvas hands its output to the lambda, which appends
// to the local string, so Finish() must come before the string is returned for the SVG to be
// complete.
std::string Svg(const Chart& chart, const ChartLayout& layout) {
  std::string svg;
  Canvas canvas(CanvasFormat::kSvg, [&svg](std::string_view b) { svg.append(b); });
  canvas.BeginPage(kA4.Landscape());
  DrawChart(canvas, chart, layout);
  canvas.Finish();
  return svg;
}

// cairo keeps path coordinates to 1/256 of a point: that much, in the data
// (of y, or with `across` of x).
double Tolerance(const ChartLayout& layout, bool across = false) {
  // Data units per point of the page, divided by 256, with one per cent to spare for
  // floating-point error. For an axis spanning 50 over a frame 400 points high this is 50 / 400 /
  // 256 * 1.01, about 0.0005.
  return across ? (layout.x.max - layout.x.min) / layout.frame.width / 256 * 1.01
                : (layout.y.max - layout.y.min) / layout.frame.height / 256 * 1.01;
}

// Follows each elevation through two stages: the chart's data must equal the export exactly, while
// the drawn vertex may differ by what cairo rounds off. A failure in the first stage points to
// ProfileChart, one in the second alone to the layout or the drawing.
TEST(RiverCharts, TheSamplesWaterSurfacesReadBackAsTheExportGivesThem) {
  SampleReader sample;
  ReadExport(SAMPLE_EXPORT_FILE, sample);
  ASSERT_EQ(sample.reaches.size(), 2u);
  ASSERT_EQ(sample.context.profiles.size(), 3u);
  const std::unique_ptr<TextMeasure> measure = MakeTextMeasure();
  size_t checked = 0;
  for (const auto& [name, reach] : sample.reaches) {
    SCOPED_TRACE(name);
    const Chart chart = ProfileChart(reach, sample.context);
    const ChartLayout layout = PlaceChart(chart, kArea, *measure);
    // One drawing serves all the profiles of the reach. It has to use the same layout that later
    // converts the points back.
    const std::vector<SvgPath> paths = StrokedPaths(Svg(chart, layout));
    for (size_t p = 0; p < sample.ids.size(); ++p) {
      const PlotProfile& profile = sample.context.profiles[p];
      const ChartLine* line = nullptr;
      for (const ChartLine& l : chart.lines) {
        if (l.legend == profile.label) line = &l;
      }
      ASSERT_NE(line, nullptr) << profile.label;
      const std::vector<SvgPath> drawn = PathsOf(paths, line->style, layout.frame);
      // One path means that the line is drawn without a break, and that no other line in the frame
      // has its colour and width.
      ASSERT_EQ(drawn.size(), 1u) << profile.label;
      for (const CrossSection& xs : sample.sections) {
        if (xs.stream + " / " + xs.reach != name) continue;
        // Takes it that the sample gives every section an elevation for every profile. The check
        // that follows makes sure that position p in the section's list is the profile being
        // looked at.
        const double wse = *xs.water_elevations.at(p).value;
        ASSERT_EQ(xs.water_elevations[p].profile_id, profile.id);
        // As data: the point at the section's station.
        const auto at = std::find_if(line->points.begin(), line->points.end(),
                                     [&](const DataPoint& d) { return d.x == *xs.station; });
        ASSERT_NE(at, line->points.end()) << xs.station_text;
        EXPECT_EQ(at->y, wse) << xs.station_text << " " << profile.label;
        // As drawn: the path's vertex there, back through the axes.
        const double page_x = layout.ToPage({*xs.station, wse}).x;
        // The vertex is looked up by x alone, so that a wrong height shows up as a difference in
        // elevation below and not as a missing vertex. This needs stations more than 0.01 of a
        // point apart on the page.
        const auto vertex =
            std::find_if(drawn[0].points.begin(), drawn[0].points.end(),
                         [&](const PagePoint& v) { return std::fabs(v.x - page_x) < 0.01; });
        ASSERT_NE(vertex, drawn[0].points.end()) << xs.station_text << " " << profile.label;
        const DataPoint back = layout.ToData(*vertex);
        EXPECT_NEAR(back.x, *xs.station, Tolerance(layout, true)) << xs.station_text;
        EXPECT_NEAR(back.y, wse, Tolerance(layout)) << xs.station_text << " " << profile.label;
        ++checked;
      }
    }
  }
  // Guards against loops that compare nothing: 42 sections with 3 profiles each make 126
  // comparisons, and a reach whose name matched no section would lower the count.
  EXPECT_EQ(checked, 42u * 3);
}

// Checks the ground line in both directions, export to drawing and drawing to export, so that
// neither a lost point nor an added one goes unseen. The water surfaces are then checked by their
// height.
TEST(RiverCharts, TheSamplesCrossSectionsReadBackAsTheExportGivesThem) {
  SampleReader sample;
  ReadExport(SAMPLE_EXPORT_FILE, sample);
  ASSERT_EQ(sample.plots.size(), 42u);
  const std::unique_ptr<TextMeasure> measure = MakeTextMeasure();
  for (size_t i = 0; i < sample.plots.size(); ++i) {
    const SectionPlot& section = sample.plots[i];
    const CrossSection& xs = sample.sections[i];
    SCOPED_TRACE(SectionTitle(section));
    const Chart chart = SectionChart(section, sample.context);
    const ChartLayout layout = PlaceChart(chart, kArea, *measure);
    const std::vector<SvgPath> paths = StrokedPaths(Svg(chart, layout));
    const double tolerance = Tolerance(layout);
    // The ground line: cairo joins segments that run on in one direction,
    // so each point the export gives lies on the drawn line (within cairo's
    // 1/256 point), and each vertex drawn is one of them.
    const std::vector<SvgPath> ground = PathsOf(paths, chart.lines.at(0).style, layout.frame);
    ASSERT_EQ(chart.lines[0].legend, "Ground");
    ASSERT_EQ(ground.size(), 1u);
    std::vector<DataPoint> given;
    for (const StationZ& g : section.ground) given.push_back({g.station, g.z});
    // Equal sizes show that no ground point was left out of the plot, so that index k below means
    // the same point in both lists.
    ASSERT_EQ(given.size(), xs.surface_line.size());
    for (size_t k = 0; k < given.size(); ++k) {
      EXPECT_EQ(given[k].y, *xs.surface_line[k].z) << k;
      // This distance is in points on the page. An error of 1/256 in both x and y comes to about
      // 0.0055, just under the limit.
      EXPECT_LT(DistanceToPath(ground[0], layout.ToPage(given[k])), 0.006) << k;
    }
    // The other direction: a vertex that matches no given point, within the tolerance of each
    // axis, would be a bend in the ground that the export does not have.
    for (const PagePoint& vertex : ground[0].points) {
      const DataPoint back = layout.ToData(vertex);
      const bool known = std::any_of(given.begin(), given.end(), [&](const DataPoint& g) {
        return std::fabs(g.x - back.x) <= Tolerance(layout, true) &&
               std::fabs(g.y - back.y) <= tolerance;
      });
      EXPECT_TRUE(known) << back.x << ", " << back.y;
    }
    // Each profile's water surface: flat at its elevation.
    for (size_t p = 0; p < sample.ids.size(); ++p) {
      const double wse = *xs.water_elevations.at(p).value;
      const std::vector<SvgPath> drawn = PathsOf(paths, ProfileStyle(p), layout.frame);
      ASSERT_EQ(drawn.size(), 1u) << sample.ids[p];
      ASSERT_EQ(drawn[0].points.size(), 2u);
      // Both ends at the same elevation make the surface level. Where the ends lie along the
      // section is not checked here.
      for (const PagePoint& end : drawn[0].points) {
        EXPECT_NEAR(layout.ToData(end).y, wse, tolerance) << sample.ids[p];
      }
    }
  }
}

// Uses a small reach built by hand, with its stations listed from 300 down to 100. The middle one
// is interpolated and lacks its banks and its second water surface, which brings out the star on
// its label and the gaps in the lines.
TEST(RiverCharts, AReachsProfiles) {
  const double nan = std::nan("");
  ReachProfile reach{"Cedar Creek", "Upper", {}};
  reach.stations = {{300, "300", false, 95.0, 99.0, 98.5, {104.0, 106.5}},
                    {200, "200", true, 93.0, std::nullopt, std::nullopt, {102.0, std::nullopt}},
                    {100, "100", false, 91.0, 95.0, 95.5, {100.0, 102.5}}};
  PlotContext context{"Test Creek",
                      "ft",
                      {{"P001", "PF_1", "PF 1", "PF 1 (P001)"},
                       {"P002", "Max_WS___1", "Max WS - 100yr", "Max WS - 100yr (P002)"}}};
  Chart chart = ProfileChart(reach, context);
  EXPECT_EQ(chart.title, "Cedar Creek / Upper: water-surface profiles");
  EXPECT_EQ(chart.subtitle, "Test Creek, 3 cross sections");
  EXPECT_EQ(chart.x_title, "River station (ft)");
  EXPECT_EQ(chart.y_title, "Elevation (ft)");
  EXPECT_EQ(chart.note, "\u2190 flow") << "listed upstream first, the stations fall";
  std::vector<std::string> legends;
  for (const ChartLine& line : chart.lines) legends.push_back(line.legend);
  EXPECT_EQ(legends, (std::vector<std::string>{"Channel invert", "Left bank", "Right bank",
                                               "PF 1 (P001)", "Max WS - 100yr (P002)"}));
  // Rising stations, gaps where a number is missing.
  const std::vector<std::vector<double>> ys = {
      {91, 93, 95}, {95, nan, 99}, {95.5, nan, 98.5}, {100, 102, 104}, {102.5, nan, 106.5}};
  for (size_t l = 0; l < ys.size(); ++l) {
    // Each line keeps a point for every station, even where the number is missing, so index k is
    // the same station in all of them.
    ASSERT_EQ(chart.lines[l].points.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(chart.lines[l].points[k].x, 100.0 * (k + 1)) << legends[l];
      const double y = chart.lines[l].points[k].y;
      // NaN is not equal even to itself, so a gap has to be tested with isnan and not by
      // comparing.
      EXPECT_TRUE(std::isnan(ys[l][k]) ? std::isnan(y) : y == ys[l][k]) << legends[l] << " " << k;
    }
  }
  EXPECT_EQ(chart.lines[3].style.colour, ProfileStyle(0).colour);
  std::vector<std::string> ticks;
  for (const ChartTick& tick : chart.top_ticks) ticks.push_back(tick.label);
  EXPECT_EQ(ticks, (std::vector<std::string>{"100", "200*", "300"}));

  // The same stations listed upstream last turn the arrow round. With no project title the
  // subtitle starts at the count, and with no unit the axis says "model units".
  std::reverse(reach.stations.begin(), reach.stations.end());
  context.project_title.clear();
  context.unit.clear();
  chart = ProfileChart(reach, context);
  EXPECT_EQ(chart.note, "flow \u2192");
  EXPECT_EQ(chart.subtitle, "3 cross sections");
  EXPECT_EQ(chart.x_title, "River station (model units)");
}

// One section with a case of each kind: a wet profile, one at 95 that lies below the lowest ground
// of 96, one without an elevation, and ineffective areas with and without an elevation.
TEST(RiverCharts, ACrossSection) {
  SectionPlot s;
  s.stream = "Cedar Creek";
  s.reach = "Upper";
  s.station_text = "10250";
  s.interpolated = true;
  s.length = 140;
  s.ground = {{0, 110}, {30, 104}, {60, 101}, {80, 96}, {100, 100}, {140, 112}};
  s.left_bank = 35;
  s.right_bank = 84;
  s.levees = {{"L1", 105, 108.5}};
  s.ineffective = {{"IA3", 0, 45, 104.0}, {"", 120, 140, std::nullopt}};
  s.wse = {102.0, 95.0, std::nullopt};
  s.water = {{0, 102.0, 50, 90, true}};
  const PlotContext context{"",
                            "m",
                            {{"P001", "", "PF 1", "PF 1 (P001)"},
                             {"P002", "", "Dry", "Dry (P002)"},
                             {"P003", "", "None", "None (P003)"}}};
  const Chart chart = SectionChart(s, context);
  EXPECT_EQ(chart.title,
            "Cedar Creek / Upper: cross section at river station 10250 (interpolated)");
  EXPECT_EQ(chart.x_title, "Station along the cut line (m)");

  std::vector<std::string> legends;
  for (const LegendEntry& e : LegendEntries(chart)) legends.push_back(e.text);
  // The third profile has no elevation and gets no entry at all, whereas the dry one is listed
  // with a remark.
  EXPECT_EQ(legends, (std::vector<std::string>{"Ground", "PF 1 (P001): 102 m",
                                               "Dry (P002): 95 m, below the ground",
                                               "Ineffective flow area", "Bank station", "Levee"}));
  // The ground, down to the axis; the water between its ends and above the
  // ground; the ineffective areas from the ground up (to the section's
  // highest number when they have no elevation), hatched and labelled.
  ASSERT_EQ(chart.areas.size(), 4u);
  EXPECT_TRUE(chart.areas[0].down_to_axis);
  auto outline = [](const ChartArea& area) {
    std::vector<std::pair<double, double>> points;
    for (const DataPoint& p : area.outline) points.emplace_back(p.x, p.y);
    return points;
  };
  using Points = std::vector<std::pair<double, double>>;
  // The outline runs along the water surface from left to right and back along the ground. The
  // ground at 90 lies halfway between 96 at 80 and 100 at 100, so 98 is put in there. At 50 the
  // ground is itself at 102, so the outline ends where it began.
  EXPECT_EQ(outline(chart.areas[1]),
            (Points{{50, 102}, {90, 102}, {90, 98}, {80, 96}, {60, 101}, {50, 102}}));
  // The ground at 45 is 104 - 15 * 3 / 30 = 102.5. At 0 the ground stands at 110, above the area's
  // 104, so the lower edge is held at 104 and the outline never turns inside out.
  EXPECT_EQ(outline(chart.areas[2]),
            (Points{{0, 104}, {45, 104}, {45, 102.5}, {30, 104}, {0, 104}}));
  EXPECT_TRUE(chart.areas[2].hatch);
  // Earth and water under the grid, opaque, so that profiles do not darken
  // each other; the ineffective areas over it.
  EXPECT_TRUE(chart.areas[0].ground && chart.areas[1].ground);
  EXPECT_EQ(chart.areas[1].fill.a, 1);
  EXPECT_FALSE(chart.areas[2].ground);
  EXPECT_EQ(chart.areas[2].label, "IA3 104");
  // With no elevation of its own the area reaches up to 112, the ground at station 140 and the
  // highest number in this section.
  EXPECT_EQ(outline(chart.areas[3]).front(), (std::pair<double, double>{120, 112}));
  EXPECT_EQ(chart.areas[3].label, "");
  // Lines: the ground, the water surface flat between its ends, none for the
  // profile that wets nothing, the levee's post from the ground to its crest.
  ASSERT_EQ(chart.lines.size(), 4u);
  EXPECT_EQ(chart.lines[1].points.size(), 2u);
  EXPECT_EQ(chart.lines[1].points[0].x, 50);
  EXPECT_EQ(chart.lines[1].points[1].x, 90);
  EXPECT_EQ(chart.lines[1].points[1].y, 102);
  // The dry profile still has a line, but one without points. The four lines are thus the ground,
  // the wet profile, this empty one and the levee.
  EXPECT_TRUE(chart.lines[2].points.empty());
  // The foot of the post is the ground at 105, an eighth of the way from 100 up to 112, which
  // gives 101.5.
  EXPECT_EQ(chart.lines[3].points.front().y, 101.5);
  EXPECT_EQ(chart.lines[3].points.back().y, 108.5);
  // Markers: the banks on the ground, the levee at its crest.
  ASSERT_EQ(chart.markers.size(), 3u);
  // Banks are placed by interpolating the ground: 35 is a sixth of the way from 104 down to 101,
  // so 103.5, and 84 is a fifth of the way from 96 up to 100, so 96.8.
  EXPECT_EQ(chart.markers[0].at.y, 103.5);
  EXPECT_NEAR(chart.markers[1].at.y, 96.8, 1e-9);
  EXPECT_EQ(chart.markers[2].shape, MarkerShape::kTriangle);
  EXPECT_EQ(chart.markers[2].label, "L1");
}

// Crowds the chart on purpose, with 300 stations 10 apart and 12 profiles with long names, so that
// the labels above the frame cannot all fit and the legend needs more than one row.
TEST(RiverCharts, CloseSectionsLoseLabelsNeverMarksAndTheLegendKeepsToItsRows) {
  ReachProfile reach{"A", "B", {}};
  PlotContext context{"", "ft", {}};
  for (int p = 0; p < 12; ++p) {
    const std::string id = "P0" + std::to_string(10 + p);
    context.profiles.push_back({id, "", "Profile " + std::to_string(p), "Profile " + id});
  }
  for (int k = 300; k > 0; --k) {
    reach.stations.push_back({10.0 * k,
                              std::to_string(10 * k),
                              false,
                              90.0 + k / 30.0,
                              {},
                              {},
                              std::vector<std::optional<double>>(12, 95.0 + k / 30.0)});
  }
  const std::unique_ptr<TextMeasure> measure = MakeTextMeasure();
  const Chart chart = ProfileChart(reach, context);
  const ChartLayout layout = PlaceChart(chart, kArea, *measure);
  ASSERT_EQ(layout.top_labelled.size(), 300u);
  TextStyle tick;
  tick.size = ChartFonts::kTopTick;
  // The least distance in x between two labels is the height of their text, not its width.
  const double thickness = measure->Measure("0", tick).height;
  // Starts far to the left so that the first label passes whatever its position.
  double last = -1e9;
  size_t labelled = 0;
  for (size_t i = 0; i < chart.top_ticks.size(); ++i) {
    if (!layout.top_labelled[i]) continue;
    const double x = layout.ToPage({chart.top_ticks[i].x, 0}).x;
    EXPECT_GE(x - last, thickness) << chart.top_ticks[i].label;
    last = x;
    ++labelled;
  }
  EXPECT_TRUE(layout.top_labelled.front());
  EXPECT_GT(labelled, 30u);
  // The two bounds together show that labels were dropped, but not nearly all of them. Without the
  // upper one the spacing check could pass on a chart that never had to choose.
  EXPECT_LT(labelled, 300u);
  // The frame and every legend entry inside the area, the entries in rows
  // that do not overlap.
  EXPECT_GE(layout.frame.x, kArea.x);
  EXPECT_LE(layout.frame.Right(), kArea.Right());
  // The 12 profiles plus the channel invert and the two banks. The banks keep their entries
  // although no station here has a bank elevation.
  ASSERT_EQ(layout.legend.size(), 15u);
  std::set<double> rows;
  for (const ChartLayout::PlacedEntry& e : layout.legend) {
    TextStyle legend;
    legend.size = ChartFonts::kLegend;
    // The right end of an entry: its sample line, the gap after it and the measured width of its
    // text, in the legend's own font size.
    const double right =
        e.at.x + kLegendSample + kLegendGap + measure->Measure(e.entry.text, legend).width;
    EXPECT_LE(right, layout.frame.Right() + 0.01) << e.entry.text;
    EXPECT_GT(e.at.y, layout.frame.Bottom()) << e.entry.text;
    EXPECT_LE(e.at.y, kArea.Bottom()) << e.entry.text;
    // Entries of one row must share exactly the same y to count as one row in the set. Two or more
    // values show that the legend was wrapped.
    rows.insert(e.at.y);
  }
  EXPECT_GE(rows.size(), 2u);
  // Every section's mark is drawn: a tick above the frame at its station.
  const std::string svg = Svg(chart, layout);
  size_t marks = 0;
  for (const SvgPath& p : StrokedPaths(svg)) {
    // A mark is a stroke of two points from 4 above the frame down to its top edge, as y grows
    // downwards on the page. Counting 300 of them, with fewer labels than that, shows that a
    // station which loses its label keeps its mark.
    marks += p.points.size() == 2 && std::fabs(p.points[0].y - (layout.frame.y - 4)) < 0.01 &&
             std::fabs(p.points[1].y - layout.frame.y) < 0.01;
  }
  EXPECT_EQ(marks, 300u);
}

}  // namespace
