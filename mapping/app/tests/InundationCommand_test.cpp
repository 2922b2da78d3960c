// Flood maps of valleys whose answers are known exactly: a V-shaped valley
// at an angle to the grid, ground z = z0 - s*u + k*|v| (u along the flow, v
// across), sections every 100 m with the water surface z0 - s*u + h. Its
// flood is 2h/k wide, L*2h/k in area and L*h^2/k in volume, h deep at most;
// bent into an arc of radius R0 and angle phi, phi*R0*2h/k and phi*R0*h^2/k.
// The outputs are read back with GDAL.
#include "mapping/app/InundationCommand.h"

#include <gdal_utils.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>

#include "common/ProgramName.h"
#include "mapping/app/CommandLine.h"
#include "mapping/app/tests/CommandRun.h"
#include "mapping/app/tests/FloodFixture.h"
#include "mapping/app/tests/UsageErrors.h"
#include "mapping/tests/SmallDisk.h"
#include "mapping/tests/TestFolder.h"

namespace {

CommandRun Inundation(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "inundation");
  return RunCommand(arguments);
}

// A valley: where (u, v) lies in the map and back.
struct Valley {
  double z0 = 100, s = 0.001, k = 0.05, h = 2;
  double half_cut = 150;  // cut lines reach this far either side of the thalweg
  std::function<XY(double u, double v)> at;
  std::function<XY(XY p)> uv;  // x = u, y = v

  double Ground(XY p) const {
    const XY q = uv(p);
    return z0 - s * q.x + k * std::fabs(q.y);
  }
  double Wse(double u) const { return z0 - s * u + h; }
  double Width() const { return 2 * h / k; }
};

// Flowing along `angle` (radians from the x axis) from `origin`; v is to the
// left of the flow.
Valley Straight(XY origin, double angle) {
  Valley valley;
  const double tx = std::cos(angle), ty = std::sin(angle);
  valley.at = [=](double u, double v) {
    return XY{origin.x + u * tx - v * ty, origin.y + u * ty + v * tx};
  };
  valley.uv = [=](XY p) {
    const double dx = p.x - origin.x, dy = p.y - origin.y;
    return XY{dx * tx + dy * ty, -dx * ty + dy * tx};
  };
  return valley;
}

// Flowing round `centre` along the radius `radius` from the angle `start`,
// anticlockwise (`turn` 1) or clockwise (-1); v is to the left of the flow,
// towards the centre when the river turns left.
Valley Arc(XY centre, double radius, double start, int turn = 1) {
  Valley valley;
  valley.at = [=](double u, double v) {
    const double angle = start + turn * u / radius, r = radius - turn * v;
    return XY{centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)};
  };
  valley.uv = [=](XY p) {
    const double angle = std::atan2(p.y - centre.y, p.x - centre.x);
    double turned = turn * (angle - start);
    while (turned < -std::numbers::pi) turned += 2 * std::numbers::pi;
    while (turned > std::numbers::pi) turned -= 2 * std::numbers::pi;
    return XY{radius * turned, turn * (radius - std::hypot(p.x - centre.x, p.y - centre.y))};
  };
  return valley;
}

// Sections of `reach` every 100 m from u = `first` to u = `last`, stations
// counting down from `top`, the cut line from left to right; one water
// surface per profile (the valley's, or none where `wse` says so).
std::vector<SectionSpec> Sections(const Valley& valley, const std::string& reach, double first,
                                  double last, double top, size_t profiles = 1) {
  std::vector<SectionSpec> sections;
  for (double u = first; u <= last + 1e-9; u += 100) {
    SectionSpec s;
    s.reach = reach;
    s.station = top - (u - first);
    s.cut_line = {valley.at(u, valley.half_cut), valley.at(u, 0), valley.at(u, -valley.half_cut)};
    s.wse.assign(profiles, valley.Wse(u));
    sections.push_back(s);
  }
  return sections;
}

// The outline of the valley from u0 to u1, v from -half to half.
std::vector<XY> Band(const Valley& valley, double u0, double u1, double half) {
  return {valley.at(u0, half), valley.at(u1, half), valley.at(u1, -half), valley.at(u0, -half)};
}

// The grid around the points of `model`, with a margin.
GridGeometry GridAround(const ModelSpec& model, double cell, double margin = 20) {
  double xmin = 1e300, ymin = 1e300, xmax = -1e300, ymax = -1e300;
  for (const SectionSpec& s : model.sections) {
    for (const XY& p : s.cut_line) {
      xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
      ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
    }
  }
  return NorthUpGrid(std::floor((xmin - margin) / cell) * cell,
                     std::floor((ymin - margin) / cell) * cell, xmax + margin, ymax + margin, cell);
}

const ProfileSpec kP1{"P001", "PF_1", "PF 1"};
const ProfileSpec kP2{"P002", "Half", "Half the valley"};
const ProfileSpec kP3{"P003", "Open", "No bounds"};

// |measured - exact| within the tolerance, with the relative error shown.
void ExpectNear(const char* what, double measured, double exact, double tolerance) {
  EXPECT_NEAR(measured, exact, tolerance)
      << what << ": relative error " << (measured - exact) / exact;
  std::printf("    %-28s measured %12.2f exact %12.2f error %+.4f %%\n", what, measured, exact,
              100 * (measured - exact) / exact);
}

}  // namespace

TEST(CommandLine, InundationArguments) {
  const CommandLine line = ParseCommandLine(
      {"inundation", "river.sdf", "dem.vrt", "maps", "--profile", "PF 1", "--profile=P003", "--crs",
       "EPSG:2272", "--z-factor", "3.28084", "--wse", "--keep-disconnected", "--no-preview"});
  EXPECT_EQ(line.command, "inundation");
  const InundationOptions& o = std::get<InundationArguments>(line.arguments).options;
  EXPECT_EQ(o.input + "|" + o.terrain + "|" + o.output + "|" + *o.crs,
            "river.sdf|dem.vrt|maps|EPSG:2272");
  EXPECT_EQ(o.profiles, (std::vector<std::string>{"PF 1", "P003"}));
  EXPECT_EQ(o.z_factor, 3.28084);
  EXPECT_TRUE(o.write_wse && o.keep_disconnected && !o.preview);
  const InundationOptions plain =
      ParsedAs<InundationArguments>({"inundation", "a", "b", "c"}).options;
  EXPECT_TRUE(plain.profiles.empty() && plain.z_factor == 1 && !plain.write_wse &&
              !plain.keep_disconnected && plain.preview);
  ExpectUsageErrors({
      {{"inundation", "a", "b"}, "inundation needs EXPORT, DEM and OUTDIR"},
      {{"inundation", "a", "b", "c", "d"}, "inundation needs EXPORT, DEM and OUTDIR"},
      {{"inundation", "a", "b", "c", "--z-factor", "0"},
       "--z-factor needs a number greater than 0, not '0'"},
      {{"inundation", "a", "b", "c", "--z-factor", "feet"},
       "--z-factor needs a number greater than 0, not 'feet'"},
      {{"inundation", "a", "b", "c", "--profile"}, "--profile needs a value"},
      {{"inundation", "a", "b", "c", "--format", "GPKG"},
       "--format is not an option of inundation"},
      {{"layers", "a", "b", "--wse"}, "--wse is not an option of layers"},
      {{"layers", "a", "b", "--profile", "PF 1"}, "--profile is not an option of layers"},
      {{"inundation", "a", "b", "c", "--chance", "Q100=1"},
       "--chance is needed for at least two profiles (given for one, Q100)"},
      {{"inundation", "a", "b", "c", "--chance", "Q100", "--chance", "Q10=10"},
       "--chance needs NAME=PERCENT, not 'Q100'"},
      {{"inundation", "a", "b", "c", "--chance", "Q100=0", "--chance", "Q10=10"},
       "--chance 'Q100=0': the annual chance needs a percent above 0 and at most 100"},
      {{"inundation", "a", "b", "c", "--chance", "Q10=10", "--chance", "Q100=one"},
       "--chance 'Q100=one': the annual chance needs a percent above 0 and at most 100"},
      {{"layers", "a", "b", "--pac"}, "--pac is not an option of layers"},
      {{"project"}, "project needs DIR"},
      {{"project", "d", "--out", "x.zip"},
       "--out needs a file name in DIR ending in .qgz or .qgs, not 'x.zip'"},
      {{"project", "d", "--out", "sub/x.qgz"},
       "--out needs a file name in DIR ending in .qgz or .qgs, not 'sub/x.qgz'"},
      {{"project", "d", "--wse"}, "--wse is not an option of project"},
      {{"project", "d", "--crs", "EPSG:2272"}, "--crs is not an option of project"},
      {{"layers", "a", "b", "--layers", "m.gpkg"}, "--layers is not an option of layers"},
      {{"inundation", "a", "b", "c", "--out", "x.qgz"}, "--out is not an option of inundation"},
  });
  // --chance implies --pac; the name is what stands before the last '='.
  const InundationOptions chances =
      ParsedAs<InundationArguments>(
          {"inundation", "a", "b", "c", "--chance", "Q=10=10%", "--chance=PF 1=0.2"})
          .options;
  EXPECT_TRUE(chances.pac);
  EXPECT_EQ(chances.chances,
            (std::vector<std::pair<std::string, double>>{{"Q=10", 10}, {"PF 1", 0.2}}));
  EXPECT_TRUE(ParsedAs<InundationArguments>({"inundation", "a", "b", "c", "--pac"}).options.pac);
  EXPECT_FALSE(plain.pac);
  const CommandLine line_of_project =
      ParseCommandLine({"project", "d", "--layers", "m.gpkg", "--out=run.qgs", "--overwrite"});
  EXPECT_EQ(line_of_project.command, "project");
  const ProjectOptions& project = std::get<ProjectOptions>(line_of_project.arguments);
  EXPECT_EQ(project.folder, "d");
  EXPECT_EQ(project.layers, "m.gpkg");
  EXPECT_EQ(project.out, "run.qgs");
  EXPECT_TRUE(project.overwrite);
  EXPECT_EQ(ParsedAs<ProjectOptions>({"project", "d"}).out, "flood.qgz");
}

// --hazard takes its scheme after "=" or as the next argument unless that is
// an option; with none (last, or before an option) it is aidr. So a word
// after --hazard is never a positional, whatever it is named: an OUTDIR
// called "uk" goes before it or after --hazard=SCHEME. Both products are off
// by default.
TEST(CommandLine, VelocityAndHazard) {
  const struct {
    std::vector<std::string> arguments;
    bool velocity;
    std::optional<HazardScheme> hazard;
    const char* output;
  } cases[] = {
      {{"inundation", "a", "b", "c"}, false, std::nullopt, "c"},
      {{"inundation", "a", "b", "c", "--velocity"}, true, std::nullopt, "c"},
      {{"inundation", "a", "b", "c", "--hazard"}, false, HazardScheme::kAidr, "c"},
      {{"inundation", "a", "b", "c", "--hazard", "--velocity"}, true, HazardScheme::kAidr, "c"},
      {{"inundation", "a", "b", "c", "--hazard", "uk"}, false, HazardScheme::kUk, "c"},
      {{"inundation", "a", "b", "c", "--hazard=AIDR", "--velocity"},
       true,
       HazardScheme::kAidr,
       "c"},
      {{"inundation", "--hazard", "UK", "a", "b", "c"}, false, HazardScheme::kUk, "c"},
      {{"inundation", "a", "b", "--hazard=uk", "uk"}, false, HazardScheme::kUk, "uk"},
      {{"inundation", "a", "b", "aidr", "--hazard", "uk"}, false, HazardScheme::kUk, "aidr"},
      {{"inundation", "a", "b", "--hazard", "--", "uk"}, false, HazardScheme::kAidr, "uk"},
  };
  for (const auto& c : cases) {
    const InundationOptions o = ParsedAs<InundationArguments>(c.arguments).options;
    EXPECT_EQ(o.write_velocity, c.velocity) << c.arguments.size();
    EXPECT_EQ(o.hazard, c.hazard) << c.arguments.size();
    EXPECT_EQ(o.output, c.output) << c.arguments.size();
  }
  ExpectUsageErrors({
      {{"inundation", "a", "b", "c", "--hazard=h6"},
       "--hazard takes the scheme aidr or uk, not 'h6'"},
      {{"inundation", "a", "b", "c", "--hazard="}, "--hazard takes the scheme aidr or uk, not ''"},
      {{"inundation", "a", "b", "c", "--hazard", "nz"},
       "--hazard takes the scheme aidr or uk, not 'nz'"},
      {{"inundation", "a", "b", "--hazard", "c"}, "--hazard takes the scheme aidr or uk, not 'c'"},
      {{"inundation", "a", "b", "--hazard", "uk"}, "inundation needs EXPORT, DEM and OUTDIR"},
      {{"layers", "a", "b", "--hazard"}, "--hazard is not an option of layers"},
      {{"layers", "a", "b", "--velocity"}, "--velocity is not an option of layers"},
  });
}

// --zones takes its chances after "=" or as the next argument unless that is
// an option (alone: the default zones); --wse-interval and
// --wse-lines-profile imply --wse-lines; the shaded terrain is on unless
// --no-hillshade.
TEST(CommandLine, ZonesLinesAndShade) {
  const struct {
    std::vector<std::string> arguments;
    bool zones;
    std::vector<double> chances;
    bool lines;
    std::optional<double> interval;
    const char* profile;
    bool hillshade;
  } cases[] = {
      {{"inundation", "a", "b", "c"}, false, {}, false, std::nullopt, "", true},
      {{"inundation", "a", "b", "c", "--zones"}, true, {}, false, std::nullopt, "", true},
      {{"inundation", "a", "b", "c", "--zones", "--no-hillshade"},
       true,
       {},
       false,
       std::nullopt,
       "",
       false},
      {{"inundation", "a", "b", "c", "--zones", "1,0.2%"},
       true,
       {1, 0.2},
       false,
       std::nullopt,
       "",
       true},
      {{"inundation", "--zones=0.5", "a", "b", "c"}, true, {0.5}, false, std::nullopt, "", true},
      {{"inundation", "a", "b", "c", "--wse-lines"}, false, {}, true, std::nullopt, "", true},
      {{"inundation", "a", "b", "c", "--wse-interval", "0.5"}, false, {}, false, 0.5, "", true},
      {{"inundation", "a", "b", "c", "--wse-lines-profile", "Q100"},
       false,
       {},
       false,
       std::nullopt,
       "Q100",
       true},
  };
  for (const auto& c : cases) {
    const InundationOptions o = ParsedAs<InundationArguments>(c.arguments).options;
    const std::string line = c.arguments.back();
    EXPECT_EQ(o.zones, c.zones) << line;
    EXPECT_EQ(o.zone_chances, c.chances) << line;
    EXPECT_EQ(o.wse_lines, c.lines) << line;
    EXPECT_EQ(o.wse_interval, c.interval) << line;
    EXPECT_EQ(o.wse_lines_profile, c.profile) << line;
    EXPECT_EQ(o.hillshade, c.hillshade) << line;
  }
  ExpectUsageErrors({
      {{"inundation", "a", "b", "c", "--zones", "1,,0.2"},
       "--zones '1,,0.2': each zone's annual chance needs a percent above 0 and at most 100, "
       "the zones separated by commas (1,0.2)"},
      {{"inundation", "a", "b", "c", "--zones", "0"},
       "--zones '0': each zone's annual chance needs a percent above 0 and at most 100, the "
       "zones separated by commas (1,0.2)"},
      {{"inundation", "a", "b", "c", "--zones", "150"},
       "--zones '150': each zone's annual chance needs a percent above 0 and at most 100, the "
       "zones separated by commas (1,0.2)"},
      {{"inundation", "a", "b", "c", "--wse-interval", "-1"},
       "--wse-interval needs a number greater than 0, not '-1'"},
      {{"inundation", "a", "b", "c", "--wse-lines-profile"}, "--wse-lines-profile needs a value"},
      {{"layers", "a", "b", "--zones"}, "--zones is not an option of layers"},
  });
}

// The options GDAL's own tools take, for both commands.
TEST(CommandLine, GdalHabits) {
  const CommandLine line_of_layers = ParseCommandLine(
      {"layers", "in.sdf", "out", "-f", "GeoJSON", "-dsco", "A=1", "-lco=B=2", "-lco",
       "C=", "--config", "GDAL_CACHEMAX", "64", "--config", "CPL_DEBUG=ON", "-q"});
  const LayersOptions& layers = std::get<LayersOptions>(line_of_layers.arguments);
  EXPECT_EQ(layers.format, "GeoJSON");
  EXPECT_EQ(layers.dataset_options, (std::vector<std::string>{"A=1"}));
  EXPECT_EQ(layers.layer_options, (std::vector<std::string>{"B=2", "C="}));
  EXPECT_EQ(line_of_layers.global.config, (std::vector<std::pair<std::string, std::string>>{
                                              {"GDAL_CACHEMAX", "64"}, {"CPL_DEBUG", "ON"}}));
  EXPECT_TRUE(line_of_layers.global.quiet);
  EXPECT_EQ(ParsedAs<LayersOptions>({"layers", "a", "b", "-of", "KML"}).format, "KML");
  EXPECT_EQ(ParsedAs<LayersOptions>({"layers", "a", "b", "-of=CSV"}).format, "CSV");
  EXPECT_FALSE(ParseCommandLine({"layers", "a", "b"}).global.quiet);
  const CommandLine line_of_flood = ParseCommandLine(
      {"inundation", "a", "b", "c", "-co", "COMPRESS=ZSTD", "-co", "LEVEL=9", "--max-cells", "1e12",
       "--max-strip-bytes=4096", "--allow-remote", "--quiet"});
  const InundationArguments& flood = std::get<InundationArguments>(line_of_flood.arguments);
  EXPECT_EQ(flood.creation_options, (std::vector<std::string>{"COMPRESS=ZSTD", "LEVEL=9"}));
  EXPECT_EQ(flood.limits.max_cells, 1000000000000u);
  EXPECT_EQ(flood.limits.max_strip_bytes, 4096u);
  EXPECT_TRUE(flood.limits.allow_remote && line_of_flood.global.quiet);
  const CommandLine line_of_plain = ParseCommandLine({"inundation", "a", "b", "c"});
  const InundationArguments& plain = std::get<InundationArguments>(line_of_plain.arguments);
  EXPECT_TRUE(plain.limits.max_cells == TerrainLimits{}.max_cells &&
              plain.limits.max_strip_bytes == TerrainLimits{}.max_strip_bytes &&
              !plain.limits.allow_remote && plain.creation_options.empty() &&
              line_of_plain.global.config.empty());
  EXPECT_EQ(ParseCommandLine({"--formats"}).action, CommandLine::Action::kFormats);
  EXPECT_EQ(ParseCommandLine({"layers", "a", "b", "--formats"}).action,
            CommandLine::Action::kFormats);
  ExpectUsageErrors({
      {{"inundation", "a", "b", "c", "-co", "ZSTD"}, "-co needs NAME=VALUE, not 'ZSTD'"},
      {{"inundation", "a", "b", "c", "-co", "=1"}, "-co needs NAME=VALUE, not '=1'"},
      {{"inundation", "a", "b", "c", "-co"}, "-co needs a value"},
      {{"layers", "a", "b", "-lco", "x"}, "-lco needs NAME=VALUE, not 'x'"},
      {{"layers", "a", "b", "-dsco", ""}, "-dsco needs NAME=VALUE, not ''"},
      {{"layers", "a", "b", "--config", "KEY"}, "--config needs KEY VALUE"},
      {{"layers", "a", "b", "--config", "=1"}, "--config needs KEY VALUE, not '=1'"},
      {{"layers", "a", "b", "-f"}, "-f needs a value"},
      {{"inundation", "a", "b", "c", "--max-cells", "0"},
       "--max-cells needs a whole number greater than 0, not '0'"},
      {{"inundation", "a", "b", "c", "--max-cells", "2.5"},
       "--max-cells needs a whole number greater than 0, not '2.5'"},
      {{"inundation", "a", "b", "c", "--max-strip-bytes", "lots"},
       "--max-strip-bytes needs a whole number greater than 0, not 'lots'"},
      {{"inundation", "a", "b", "c", "--max-cells", "1e30"},
       "--max-cells needs a whole number greater than 0, not '1e30'"},
      {{"inundation", "a", "b", "c", "-of", "GPKG"}, "-of is not an option of inundation"},
      {{"inundation", "a", "b", "c", "-lco", "A=1"}, "-lco is not an option of inundation"},
      {{"layers", "a", "b", "-co", "A=1"}, "-co is not an option of layers"},
      {{"layers", "a", "b", "--allow-remote"}, "--allow-remote is not an option of layers"},
      {{"layers", "a", "b", "--max-cells", "9"}, "--max-cells is not an option of layers"},
  });
}

// The straight valley at 30 degrees to the grid, 1 m cells, three profiles
// in one run: bounds around the whole flood, bounds around its upper half,
// and no bounds (the area between the cut lines).
TEST(Inundation, StraightValleyAtAnAngle) {
  const std::string dir = MakeTestFolder("straight");
  const Valley valley = Straight({1000, 2000}, std::numbers::pi / 6);
  const double length = 1000, cell = 1;
  ModelSpec model;
  model.profiles = {kP1, kP2, kP3};
  model.reaches = {{"Main", "1", "2", {valley.at(0, 0), valley.at(length, 0)}}};
  model.sections = Sections(valley, "Main", 0, length, length, 3);
  model.bounds = {{kP1, {Band(valley, -5, length + 5, 60)}}, {kP2, {Band(valley, -5, 500, 60)}}};
  WriteFile(dir + "/valley.xml", ModelXml(model));
  const GridGeometry grid = GridAround(model, cell);
  WriteDem(dir + "/dem.tif", grid, "EPSG:32615", [&](XY p) { return valley.Ground(p); });

  CommandRun run = Inundation({dir + "/valley.xml", dir + "/dem.tif", dir + "/out"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The export names no coordinate system: it is taken to be the DEM's.
  EXPECT_NE(run.err.find("taken to be in the terrain model's, EPSG:32615"), std::string::npos)
      << run.err;
  EXPECT_EQ(
      Listing(dir + "/out"),
      "depth_Half_the_valley.tif depth_No_bounds.tif depth_PF_1.tif flood.qgz floodplain.gpkg "
      "hillshade.tif plots.pdf preview_Half_the_valley.png preview_No_bounds.png preview_PF_1.png "
      "summary.csv vadrel-map-manifest.txt ");
  EXPECT_EQ(run.out, ReadFile(dir + "/out/summary.csv"));

  std::string srs;
  const std::vector<FloodplainRow> rows = ReadFloodplain(dir + "/out/floodplain.gpkg", &srs);
  ASSERT_EQ(rows.size(), 3u);
  // A tenth of a cell along the boundary, and for the volume that strip's
  // depth: far more than the sampling at cell centres gives, far less than
  // a boundary shifted by half a cell.
  const double perimeter = 2 * length + 2 * valley.Width();
  const double area_tolerance = 0.1 * cell * perimeter;
  const double volume_tolerance = 0.1 * cell * (2 * valley.Width() * valley.h / 2);
  const struct {
    const char* what;
    double length;
  } expected[] = {{"bounds around the flood", length},
                  {"bounds around its upper half", 500},
                  {"no bounds", length}};
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].what);
    const double l = expected[i].length;
    ExpectNear("area", rows[i].area, l * valley.Width(), area_tolerance);
    ExpectNear("volume", rows[i].volume, l * valley.h * valley.h / valley.k, volume_tolerance);
    EXPECT_LE(rows[i].max_depth, valley.h + 1e-4);
    EXPECT_GE(rows[i].max_depth, valley.h - valley.k * cell);
    EXPECT_NEAR(rows[i].geometry_area, rows[i].area, 1e-6 * rows[i].area);
    EXPECT_EQ(rows[i].geometry_type, "MULTIPOLYGON");
    // The polygons lie where the valley is, in map coordinates.
    const XY first = valley.at(0, 0), middle = valley.at(expected[i].length / 2, 0);
    EXPECT_LE(rows[i].envelope.MinX, std::min(first.x, middle.x));
    EXPECT_GE(rows[i].envelope.MaxX, std::max(first.x, middle.x));
    EXPECT_LE(rows[i].envelope.MinY, std::min(first.y, middle.y));
    EXPECT_GE(rows[i].envelope.MaxY, std::max(first.y, middle.y));
    ASSERT_TRUE(rows[i].mean_depth);
    EXPECT_NEAR(*rows[i].mean_depth, rows[i].volume / rows[i].area, 1e-9);
    EXPECT_EQ(rows[i].unit, "m");
    EXPECT_EQ(rows[i].coverage_pct, 100);
    EXPECT_TRUE(rows[i].complete);
  }
  EXPECT_EQ(rows[0].profile_id + rows[1].alias + rows[2].description, "P001HalfNo bounds");

  // The depth grid: the DEM's grid and system, laid out as a cloud-optimised
  // GeoTIFF, each wet cell h - k|v| at its centre.
  const GridRead depth = ReadGrid(dir + "/out/depth_PF_1.tif");
  ASSERT_TRUE(depth.opened);
  EXPECT_EQ(depth.type, GDT_Float32);
  EXPECT_TRUE(depth.has_nodata);
  EXPECT_EQ(depth.nodata, -9999);
  EXPECT_EQ(depth.grid.width, grid.width);
  EXPECT_EQ(depth.grid.height, grid.height);
  EXPECT_EQ(depth.grid.transform, grid.transform);
  EXPECT_EQ(srs, depth.srs_wkt);
  EXPECT_NE(depth.srs_wkt.find("UTM zone 15N"), std::string::npos);
  EXPECT_EQ(depth.block_width, 512);
  EXPECT_EQ(depth.block_height, 512);
  EXPECT_EQ(depth.compression, "DEFLATE");
  EXPECT_EQ(depth.predictor, "3");
  EXPECT_EQ(depth.layout, "COG");
  EXPECT_GE(depth.overviews, 1);
  EXPECT_EQ(depth.unit, "m");
  EXPECT_EQ(depth.description, "water depth: PF 1 (P001)");
  double volume = 0, widest = 0;
  size_t checked = 0;
  for (int r = 0; r < grid.height; ++r) {
    for (int c = 0; c < grid.width; ++c) {
      if (!depth.Wet(c, r)) continue;
      const XY at = grid.ToMap({c + 0.5, r + 0.5});
      const XY uv = valley.uv(at);
      volume += depth.At(c, r) * grid.CellArea();
      ASSERT_NEAR(depth.At(c, r), valley.h - valley.k * std::fabs(uv.y), 1e-4) << c << "," << r;
      if (std::fabs(uv.x - 500) < 0.5) widest = std::max(widest, std::fabs(uv.y));
      ++checked;
    }
  }
  EXPECT_GT(checked, 0u);
  EXPECT_NEAR(volume, rows[0].volume, 1e-6 * volume);
  // The first overview: each cell the average of the wet cells of its 2 x 2.
  int width = 0, height = 0;
  const std::vector<float> overview = ReadOverview(dir + "/out/depth_PF_1.tif", 0, &width, &height);
  ASSERT_EQ(overview.size(), size_t(width) * height);
  EXPECT_EQ(width, (grid.width + 1) / 2);
  size_t averaged = 0;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      double sum = 0;
      int count = 0;
      for (int dr = 0; dr < 2; ++dr) {
        for (int dc = 0; dc < 2; ++dc) {
          const int col = 2 * c + dc, row = 2 * r + dr;
          if (col < grid.width && row < grid.height && depth.Wet(col, row)) {
            sum += depth.At(col, row);
            ++count;
          }
        }
      }
      const float value = overview[size_t(r) * width + c];
      if (count == 0) {
        ASSERT_EQ(value, -9999) << c << "," << r;
      } else {
        ASSERT_NEAR(value, sum / count, 1e-5) << c << "," << r;
        ++averaged;
      }
    }
  }
  EXPECT_GT(averaged, 0u);
  // Across the middle section the wet cells reach h/k to either side.
  EXPECT_NEAR(2 * widest, valley.Width(), 2 * cell);
}

// The valley bent into a quarter circle or so (sections radial, 100 m apart
// along the thalweg), without bounds.
TEST(Inundation, ArcValleyWithinTwoPercent) {
  const std::string dir = MakeTestFolder("arc");
  const double radius = 500, sections = 8;  // phi = 8 * 100 / 500 = 1.6 rad
  const double phi = sections * 100 / radius;
  const Valley valley = Arc({0, 0}, radius, 0.2);
  ModelSpec model;
  model.profiles = {kP1};
  model.reaches = {{"Bend", "1", "2", {}}};
  for (double u = 0; u <= phi * radius + 1e-9; u += 25) {
    model.reaches[0].center_line.push_back(valley.at(u, 0));
  }
  model.sections = Sections(valley, "Bend", 0, phi * radius, phi * radius);
  WriteFile(dir + "/arc.xml", ModelXml(model));
  const GridGeometry grid = GridAround(model, 1);
  WriteDem(dir + "/dem.tif", grid, "", [&](XY p) { return valley.Ground(p); });

  CommandRun run = Inundation({dir + "/arc.xml", dir + "/dem.tif", dir + "/out", "--no-preview"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("neither the export"), std::string::npos) << run.err;
  const std::vector<FloodplainRow> rows = ReadFloodplain(dir + "/out/floodplain.gpkg");
  ASSERT_EQ(rows.size(), 1u);
  const double area = phi * radius * valley.Width();
  const double volume = phi * radius * valley.h * valley.h / valley.k;
  ExpectNear("arc area", rows[0].area, area, 0.02 * area);
  ExpectNear("arc volume", rows[0].volume, volume, 0.02 * volume);
  EXPECT_NEAR(rows[0].max_depth, valley.h, valley.k);
  EXPECT_EQ(Listing(dir + "/out"),
            "depth_PF_1.tif flood.qgz floodplain.gpkg hillshade.tif plots.pdf summary.csv "
            "vadrel-map-manifest.txt ");
}

// A bend of 120 degrees either way (ten sections, 12 degrees apart, each cut
// line drawn from the left bank: from the inside of a left turn, the outside
// of a right one): area and volume within a tenth of a percent, and no side
// of the bend favoured. Their exact values hold for the water surface linear
// in the distance along the thalweg, which is what the sections give.
TEST(Inundation, BendOf120DegreesWithinATenthOfAPercent) {
  const double sweep = 2 * std::numbers::pi / 3, radius = 1000 / sweep;  // 1000 m of thalweg
  for (const int turn : {1, -1}) {
    const std::string dir = MakeTestFolder(turn > 0 ? "bend-left" : "bend-right");
    const Valley valley = Arc({0, 0}, radius, 0.3, turn);
    ModelSpec model;
    model.profiles = {kP1};
    model.reaches = {{"Bend", "1", "2", {}}};
    for (double u = 0; u <= 1000 + 1e-9; u += 25) {
      model.reaches[0].center_line.push_back(valley.at(u, 0));
    }
    model.sections = Sections(valley, "Bend", 0, 1000, 1000);
    WriteFile(dir + "/bend.xml", ModelXml(model));
    WriteDem(dir + "/dem.tif", GridAround(model, 1), "", [&](XY p) { return valley.Ground(p); });

    CommandRun run =
        Inundation({dir + "/bend.xml", dir + "/dem.tif", dir + "/out", "--no-preview"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<FloodplainRow> rows = ReadFloodplain(dir + "/out/floodplain.gpkg");
    ASSERT_EQ(rows.size(), 1u);
    const double area = 1000 * valley.Width();
    const double volume = 1000 * valley.h * valley.h / valley.k;
    SCOPED_TRACE(turn > 0 ? "to the left" : "to the right");
    ExpectNear("bend area", rows[0].area, area, 0.001 * area);
    ExpectNear("bend volume", rows[0].volume, volume, 0.001 * volume);
  }
}

// Two reaches of one valley, the water joined only across their junction
// (the upper reach's ToPoint is the lower's FromPoint): the 100 m between
// the upper reach's last section and the lower's first are flooded, with the
// water surface linear along the flow. The stations of the lower reach are
// higher than the upper's, so joining by station would go wrong.
TEST(Inundation, JunctionJoinsTheReachesItConnects) {
  const Valley valley = Straight({0, 0}, -0.35);
  const struct {
    const char* case_name;
    std::string lower_from;
    double flooded_length;
  } cases[] = {{"joined at J", "J", 1100}, {"not joined", "K", 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.case_name);
    const std::string dir = MakeTestFolder("junction");
    ModelSpec model;
    model.profiles = {kP1};
    model.reaches = {{"Upper", "A", "J", {valley.at(0, 0), valley.at(500, 0)}},
                     {"Lower", c.lower_from, "B", {valley.at(500, 0), valley.at(1100, 0)}}};
    model.sections = Sections(valley, "Upper", 0, 500, 500);
    for (const SectionSpec& s : Sections(valley, "Lower", 600, 1100, 2500)) {
      model.sections.push_back(s);
    }
    WriteFile(dir + "/junction.xml", ModelXml(model));
    const GridGeometry grid = GridAround(model, 1);
    WriteDem(dir + "/dem.tif", grid, "EPSG:32615", [&](XY p) { return valley.Ground(p); });

    CommandRun run = Inundation({dir + "/junction.xml", dir + "/dem.tif", dir + "/out", "--wse",
                                 "--no-preview", "--crs", "EPSG:32615"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<FloodplainRow> rows = ReadFloodplain(dir + "/out/floodplain.gpkg");
    ASSERT_EQ(rows.size(), 1u);
    const double perimeter = 2 * c.flooded_length + 4 * valley.Width();
    ExpectNear("area", rows[0].area, c.flooded_length * valley.Width(), 0.1 * perimeter);

    // In the gap the water surface is the valley's, where there is any.
    const GridRead wse = ReadGrid(dir + "/out/wse_PF_1.tif");
    const GridRead depth = ReadGrid(dir + "/out/depth_PF_1.tif");
    ASSERT_TRUE(wse.opened);
    size_t in_gap = 0;
    for (int r = 0; r < grid.height; ++r) {
      for (int col = 0; col < grid.width; ++col) {
        const XY uv = valley.uv(grid.ToMap({col + 0.5, r + 0.5}));
        if (uv.x <= 505 || uv.x >= 595 || std::fabs(uv.y) > 35) continue;
        ASSERT_EQ(wse.Wet(col, r), depth.Wet(col, r));
        if (!wse.Wet(col, r)) continue;
        ++in_gap;
        ASSERT_NEAR(wse.At(col, r), valley.Wse(uv.x), 1e-3);
        ASSERT_NEAR(wse.At(col, r) - depth.At(col, r),
                    valley.Ground(grid.ToMap({col + 0.5, r + 0.5})), 1e-3);
      }
    }
    EXPECT_EQ(in_gap > 0, c.lower_from == "J") << in_gap;
  }
}

// A pit beside the river, below the water surface but behind ground above
// it: not flooded from the river, unless --keep-disconnected.
TEST(Inundation, DisconnectedPondIsDroppedUnlessKept) {
  const std::string dir = MakeTestFolder("pond");
  const Valley valley = Straight({0, 0}, 0.6);
  const XY pond = valley.at(500, 60);  // the valley's ground there is h + 1 above the water
  auto ground = [&](XY p) {
    const double rho = std::hypot(p.x - pond.x, p.y - pond.y);
    return valley.Ground(p) - 4 * std::max(0.0, 1 - rho / 12);  // wet within 9 m of its middle
  };
  ModelSpec model;
  model.profiles = {kP1};
  model.reaches = {{"Main", "1", "2", {valley.at(0, 0), valley.at(1000, 0)}}};
  model.sections = Sections(valley, "Main", 0, 1000, 1000);
  WriteFile(dir + "/pond.xml", ModelXml(model));
  const GridGeometry grid = GridAround(model, 1);
  WriteDem(dir + "/dem.tif", grid, "EPSG:32615", ground);

  double areas[2];
  const struct {
    const char* case_name;
    std::vector<std::string> options;
  } cases[] = {{"dropped", {}}, {"kept", {"--keep-disconnected"}}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].case_name);
    const std::string out = dir + "/out" + std::to_string(i);
    std::vector<std::string> arguments{dir + "/pond.xml", dir + "/dem.tif", out, "--no-preview"};
    arguments.insert(arguments.end(), cases[i].options.begin(), cases[i].options.end());
    CommandRun run = Inundation(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    areas[i] = ReadFloodplain(out + "/floodplain.gpkg").at(0).area;
    const GridRead depth = ReadGrid(out + "/depth_PF_1.tif");
    const XY middle = grid.ToGrid(pond);
    const int col = static_cast<int>(middle.x), row = static_cast<int>(middle.y);
    EXPECT_EQ(depth.Wet(col, row), i == 1);
    if (i == 1) {
      EXPECT_NEAR(depth.At(col, row), 3, 0.4);
    }
  }
  ExpectNear("area without the pond", areas[0], 1000 * valley.Width(), 0.1 * 2160);
  ExpectNear("area of the pond", areas[1] - areas[0], std::numbers::pi * 81,
             2 * std::numbers::pi * 9);
}

// The export in another coordinate system than the DEM (--crs), and its
// elevations in feet over a DEM in metres (--z-factor): depths in feet, and
// areas and volumes with them in square and cubic feet, the fields saying so.
TEST(Inundation, ExportInAnotherSystemAndUnits) {
  const std::string dir = MakeTestFolder("crs");
  const double feet = 3.28084;
  const Valley valley = Straight({500000, 4500000}, 0.9);
  OGRSpatialReference utm, mercator;
  utm.importFromEPSG(32615);
  mercator.importFromEPSG(3857);
  utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  mercator.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRCoordinateTransformation> to_mercator(
      OGRCreateCoordinateTransformation(&utm, &mercator));
  ModelSpec model;
  model.profiles = {kP1};
  model.reaches = {{"Main", "1", "2", {}}};
  const std::vector<SectionSpec> in_metres = Sections(valley, "Main", 0, 1000, 1000);
  for (SectionSpec s : in_metres) {
    for (XY& p : s.cut_line) ASSERT_TRUE(to_mercator->Transform(1, &p.x, &p.y));
    s.wse[0] = *s.wse[0] * feet;
    model.sections.push_back(s);
  }
  WriteFile(dir + "/feet.xml", ModelXml(model));
  ModelSpec footprint;
  footprint.sections = in_metres;
  const double cell = 2;
  const GridGeometry grid = GridAround(footprint, cell);
  WriteDem(dir + "/dem.tif", grid, "EPSG:32615", [&](XY p) { return valley.Ground(p); });

  CommandRun run = Inundation({dir + "/feet.xml", dir + "/dem.tif", dir + "/out", "--crs",
                               "EPSG:3857", "--z-factor", "3.28084", "--no-preview"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<FloodplainRow> rows = ReadFloodplain(dir + "/out/floodplain.gpkg");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].unit, "ft");
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            "profile_id,alias,description,depth_file,area_ft2,volume_ft3,max_depth_ft,"
            "mean_depth_ft,dem_coverage_pct,complete");
  const double square_feet = feet * feet;
  ExpectNear("area (ft2)", rows[0].area, square_feet * 1000 * valley.Width(),
             square_feet * 0.1 * cell * 2160);
  ExpectNear("volume (ft3)", rows[0].volume,
             feet * square_feet * 1000 * valley.h * valley.h / valley.k,
             feet * square_feet * 0.1 * cell * valley.Width() * valley.h);
  EXPECT_NEAR(rows[0].max_depth, feet * valley.h, feet * valley.k * cell);
  // The polygons stay in the DEM's metres.
  EXPECT_NEAR(rows[0].geometry_area * square_feet, rows[0].area, 1e-5 * rows[0].area);
  const GridRead depth = ReadGrid(dir + "/out/depth_PF_1.tif");
  EXPECT_EQ(depth.unit, "ft");
  EXPECT_EQ(depth.description, "water depth: PF 1 (P001)");
  const XY middle = valley.at(500, 0);
  EXPECT_TRUE(rows[0].envelope.MinX < middle.x && middle.x < rows[0].envelope.MaxX &&
              rows[0].envelope.MinY < middle.y && middle.y < rows[0].envelope.MaxY);
}

// The ground lines of `sections` (the valley's ground times `scale` at 13
// points along each cut line).
void AddGroundLines(const Valley& valley, std::vector<SectionSpec>& sections, double scale) {
  for (SectionSpec& s : sections) {
    const XY a = s.cut_line.front(), b = s.cut_line.back();
    for (int i = 0; i <= 12; ++i) {
      const XY p{a.x + (b.x - a.x) * i / 12, a.y + (b.y - a.y) * i / 12};
      s.ground_line.push_back({p.x, p.y, scale * valley.Ground(p)});
    }
  }
}

// A model in feet on a DEM in metres without --z-factor: the export's own
// ground lines show it, and the run stops with the option that fixes it,
// writing nothing; --no-terrain-check maps anyway with the finding as a
// warning; with the factor the ground agrees and nothing is said.
TEST(Inundation, ForgottenZFactorIsRefusedWithTheHint) {
  const std::string dir = MakeTestFolder("zfactor");
  const double feet = 1 / 0.3048;
  const Valley valley = Straight({500000, 4500000}, 0.3);
  ModelSpec model;
  model.map_units = "US CUSTOMARY";
  model.profiles = {kP1};
  model.reaches = {{"Main", "1", "2", {}}};
  model.sections = Sections(valley, "Main", 0, 500, 500);
  for (SectionSpec& s : model.sections) s.wse[0] = *s.wse[0] * feet;
  AddGroundLines(valley, model.sections, feet);
  WriteFile(dir + "/feet.xml", ModelXml(model));
  WriteDem(dir + "/dem.tif", GridAround(model, 2), "EPSG:32615",
           [&](XY p) { return valley.Ground(p); });
  const std::string hint =
      "the export's ground lines are 3.28 times the terrain model's elevations (the median of "
      "78 points of its cut lines): feet and metres mixed up? give --z-factor 3.28084 (a terrain "
      "model in metres under a model in feet) (or --no-terrain-check to map as it is)";

  const struct {
    std::vector<std::string> options;
    int status;
    std::string err;
  } cases[] = {
      {{}, 1, "vadrel-map: " + dir + "/dem.tif: " + hint + "\n"},
      {{"--no-terrain-check"},
       0,
       "vadrel-map: warning: " + dir + "/dem.tif: " + hint + "\nvadrel-map: 1 warning\n"},
      {{"--z-factor", "3.28084"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "no option" : c.options[0]);
    std::filesystem::remove_all(dir + "/out");
    std::vector<std::string> arguments = {dir + "/feet.xml", dir + "/dem.tif", dir + "/out",
                                          "--crs",           "EPSG:32615",     "--no-preview"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const CommandRun run = Inundation(arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(std::filesystem::exists(dir + "/out"), c.status == 0);
  }
}

// A DEM that covers half of the flood (no data over the lower half, or an
// extent that ends halfway): the share is in the summary and the layer, the
// profile is not complete, and a warning says why its numbers are short.
TEST(Inundation, HalfCoveredDemIsFlagged) {
  const std::string dir = MakeTestFolder("half");
  const Valley valley = Straight({500000, 4500000}, 0);
  ModelSpec model;
  model.profiles = {kP1};
  model.reaches = {{"Main", "1", "2", {}}};
  model.sections = Sections(valley, "Main", 0, 1000, 1000);
  WriteFile(dir + "/valley.xml", ModelXml(model));
  const double cell = 2;
  const GridGeometry whole = GridAround(model, cell, 0);
  GridGeometry half = whole;
  half.width = static_cast<int>(std::round((500000 + 500 - whole.transform[0]) / cell));
  const struct {
    const char* what;
    GridGeometry grid;
    double from;  // where the ground ends, in u
  } cases[] = {{"no data beyond the middle", whole, 500}, {"an extent to the middle", half, 1e9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir + "/out");
    WriteDem(dir + "/dem.tif", c.grid, "EPSG:32615",
             [&](XY p) { return valley.uv(p).x > c.from ? NAN : valley.Ground(p); });
    const CommandRun run =
        Inundation({dir + "/valley.xml", dir + "/dem.tif", dir + "/out", "--no-preview"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("profile PF 1: the terrain model covers only 5"), std::string::npos)
        << run.err;
    const std::vector<FloodplainRow> rows = ReadFloodplain(dir + "/out/floodplain.gpkg");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0].coverage_pct);
    EXPECT_NEAR(*rows[0].coverage_pct, 50, 1);
    EXPECT_FALSE(rows[0].complete);
    EXPECT_EQ(rows[0].unit, "m");
    ExpectNear("area (m2)", rows[0].area, 500 * valley.Width(), 0.02 * 500 * valley.Width());
    const std::string line = run.out.substr(run.out.find('\n') + 1);
    EXPECT_EQ(line.substr(line.rfind(',', line.size() - 5)), ",50.0,no\n") << run.out;
  }
}

// A DEM in degrees (a geographic system) under a model in metres: the areas
// and volumes in square metres on the ellipsoid. Near its central meridian
// UTM shrinks lengths by 0.9996, so the true area is a little larger than
// the valley's area in UTM metres.
TEST(Inundation, DemInDegrees) {
  const std::string dir = MakeTestFolder("degrees");
  const Valley valley = Straight({500000, 4500000}, 0.4);
  OGRSpatialReference utm, degrees;
  utm.importFromEPSG(32615);
  degrees.importFromEPSG(4326);
  utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  degrees.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRCoordinateTransformation> to_utm(
      OGRCreateCoordinateTransformation(&degrees, &utm));
  std::unique_ptr<OGRCoordinateTransformation> to_degrees(
      OGRCreateCoordinateTransformation(&utm, &degrees));
  ModelSpec model;
  model.profiles = {kP1};
  model.reaches = {{"Main", "1", "2", {}}};
  model.sections = Sections(valley, "Main", 0, 1000, 1000);
  WriteFile(dir + "/valley.xml", ModelXml(model));
  ModelSpec in_degrees = model;
  for (SectionSpec& s : in_degrees.sections) {
    for (XY& p : s.cut_line) ASSERT_TRUE(to_degrees->Transform(1, &p.x, &p.y));
  }
  const GridGeometry grid = GridAround(in_degrees, 1.2e-5, 2e-4);
  WriteDem(dir + "/dem.tif", grid, "EPSG:4326",
           [&](XY p) { return to_utm->Transform(1, &p.x, &p.y) ? valley.Ground(p) : NAN; });

  CommandRun run = Inundation(
      {dir + "/valley.xml", dir + "/dem.tif", dir + "/out", "--crs", "EPSG:32615", "--no-preview"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<FloodplainRow> rows = ReadFloodplain(dir + "/out/floodplain.gpkg");
  ASSERT_EQ(rows.size(), 1u);
  const double scale = 0.9996 * 0.9996;
  ExpectNear("area (m2)", rows[0].area * scale, 1000 * valley.Width(), 0.005 * 80000);
  ExpectNear("volume (m3)", rows[0].volume * scale, 1000 * valley.h * valley.h / valley.k,
             0.005 * 80000);
}

// A run that fails says what and where, exits with 1 and leaves no output:
// no folder when it made none, and the folder's files as they were.
TEST(Inundation, BadInputStopsWithoutOutputs) {
  const std::string dir = MakeTestFolder("bad");
  const Valley valley = Straight({1000, 1000}, 0.2);
  ModelSpec model;
  model.profiles = {kP1};
  model.reaches = {{"Main", "1", "2", {}}};
  model.sections = Sections(valley, "Main", 0, 300, 300);
  WriteFile(dir + "/valley.xml", ModelXml(model));
  ModelSpec one_point = model;
  one_point.sections[2].cut_line.resize(1);
  WriteFile(dir + "/one-point.xml", ModelXml(one_point));
  const GridGeometry grid = GridAround(model, 2);
  WriteDem(dir + "/dem.tif", grid, "EPSG:32615", [&](XY p) { return valley.Ground(p); });
  GridGeometry far = grid;
  far.transform[0] += 1e5;
  WriteDem(dir + "/far.tif", far, "EPSG:32615", [&](XY p) { return valley.Ground(p); });
  WriteFile(dir + "/dem.txt", "not a raster\n");
  // A DEM whose lower half cannot be read: a mosaic of two tiles, one cut
  // short (its header there, its cells not).
  GridGeometry upper = grid, lower = grid;
  upper.height = grid.height / 2;
  lower.height = grid.height - upper.height;
  lower.transform[3] -= upper.height * 2;
  WriteDem(dir + "/upper.tif", upper, "EPSG:32615", [&](XY p) { return valley.Ground(p); });
  WriteDem(dir + "/lower.tif", lower, "EPSG:32615", [&](XY p) { return valley.Ground(p); });
  GDALDataset* mosaic = GDALDataset::FromHandle(GDALBuildVRT(
      (dir + "/mosaic.vrt").c_str(), 2, nullptr,
      std::vector<const char*>{(dir + "/upper.tif").c_str(), (dir + "/lower.tif").c_str()}.data(),
      nullptr, nullptr));
  ASSERT_NE(mosaic, nullptr);
  GDALClose(mosaic);
  std::filesystem::resize_file(dir + "/lower.tif",
                               std::filesystem::file_size(dir + "/lower.tif") / 2);
  // A folder that holds a file of the run's name: the DEM itself.
  std::filesystem::create_directories(dir + "/has-dem");
  std::filesystem::copy_file(dir + "/dem.tif", dir + "/has-dem/depth_PF_1.tif");
  // Two profiles of one ID and alias: their files would share names.
  std::filesystem::create_directories(dir + "/earlier");
  WriteFile(dir + "/earlier/summary.csv", "from an earlier run\n");

  const struct {
    std::string export_file, dem, out;
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {"valley.xml", "dem.txt", "out", {}, "dem.txt: GDAL cannot open it as a terrain model"},
      {"valley.xml", "missing.tif", "out", {}, "missing.tif: GDAL cannot open it"},
      {"valley.xml",
       "far.tif",
       "out",
       {},
       "far.tif: does not overlap the model: its cross sections lie at x "},
      {"valley.xml",
       "dem.tif",
       "out",
       {"--profile", "Nope"},
       "--profile 'Nope': no profile has this alias, description or ID; the export has PF_1 (PF 1, "
       "P001)"},
      {"one-point.xml",
       "dem.tif",
       "out",
       {},
       "one-point.xml:60: cross section Valley / Main / 100.000000: its cut line has 1 point; a "
       "flood map needs at least two"},
      {"missing.xml", "dem.tif", "out", {}, "missing.xml"},
      {"valley.xml", "mosaic.vrt", "out", {}, "mosaic.vrt: cannot read rows"},
      {"valley.xml", "mosaic.vrt", "earlier", {}, "mosaic.vrt: cannot read rows"},
      {"valley.xml", "has-dem/depth_PF_1.tif", "has-dem", {}, "is an input of this run"},
      {"valley.xml", "dem.tif", "dem.txt", {}, "dem.txt: is a file, not a folder"},
      {"valley.xml", "dem.tif", "no/such/folder", {}, "its folder '"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dem + " " + c.out + " " + c.message);
    const std::string out = dir + "/" + c.out;
    const bool existed = std::filesystem::exists(out);
    const bool folder = std::filesystem::is_directory(out);
    const std::string before = folder ? Listing(out) : "";
    std::vector<std::string> arguments{dir + "/" + c.export_file, dir + "/" + c.dem, out};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    CommandRun run = Inundation(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.rfind("vadrel-map: ", 0), 0u) << run.err;
    EXPECT_EQ(std::filesystem::exists(out), existed);
    if (folder) {
      EXPECT_EQ(Listing(out), before);
    }
  }
  EXPECT_EQ(ReadFile(dir + "/earlier/summary.csv"), "from an earlier run\n");
}

// A run replaces the files it writes and leaves the folder's other files;
// a profile without water gets empty maps and a warning.
TEST(Inundation, ReplacesOnlyItsOwnFiles) {
  const std::string dir = MakeTestFolder("replace");
  const Valley valley = Straight({0, 0}, 1.2);
  ModelSpec model;
  model.profiles = {kP1, {"P002", "", "No alias"}};
  model.reaches = {{"Main", "1", "2", {}}};
  model.sections = Sections(valley, "Main", 0, 300, 300, 2);
  for (SectionSpec& s : model.sections) s.wse[1].reset();
  WriteFile(dir + "/valley.xml", ModelXml(model));
  WriteDem(dir + "/dem.tif", GridAround(model, 2), "", [&](XY p) { return valley.Ground(p); });
  std::filesystem::create_directories(dir + "/out");
  WriteFile(dir + "/out/notes.txt", "mine\n");
  WriteFile(dir + "/out/depth_PF_1.tif", "old\n");

  CommandRun run = Inundation({dir + "/valley.xml", dir + "/dem.tif", dir + "/out", "--profile",
                               "PF_1", "--profile", " P002 ", "--no-preview"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Listing(dir + "/out"),
            "depth_No_alias.tif depth_PF_1.tif flood.qgz floodplain.gpkg hillshade.tif notes.txt "
            "plots.pdf "
            "summary.csv vadrel-map-manifest.txt ");
  EXPECT_EQ(ReadFile(dir + "/out/notes.txt"), "mine\n");
  EXPECT_TRUE(ReadGrid(dir + "/out/depth_PF_1.tif").opened);
  // Neither a coordinate system nor MapUnits: the unit is not known.
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            "profile_id,alias,description,depth_file,area_units2,volume_units3,max_depth_units,"
            "mean_depth_units,dem_coverage_pct,complete");
  EXPECT_NE(run.out.find("\nP002,,No alias,depth_No_alias.tif,0.00,0.00,0.0000,,,no\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("the unit of the map's numbers is not known"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("profile No alias: no two neighbouring cross sections have a water "
                         "surface elevation for it (0 have one): its maps are empty"),
            std::string::npos)
      << run.err;
  const GridRead empty = ReadGrid(dir + "/out/depth_No_alias.tif");
  ASSERT_TRUE(empty.opened);
  EXPECT_TRUE(
      std::all_of(empty.values.begin(), empty.values.end(), [](float v) { return v == -9999; }));
  const std::vector<FloodplainRow> rows = ReadFloodplain(dir + "/out/floodplain.gpkg");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_FALSE(rows[1].mean_depth);
  EXPECT_EQ(rows[1].area, 0);
  EXPECT_EQ(rows[1].geometry_type, "");
}

// Terrain models that must not be read, refused with their reason before
// any output is made: too large, reaching out of the machine, into memory or
// into raw bytes, blocking, listing too many sources, or reading a file the
// run would replace.
TEST(Inundation, TerrainRefusedBeforeAnyWork) {
  const std::string dir = MakeTestFolder("refused");
  const Valley valley = Straight({1000, 1000}, 0.2);
  ModelSpec model;
  model.profiles = {kP1};
  model.reaches = {{"Main", "1", "2", {}}};
  model.sections = Sections(valley, "Main", 0, 300, 300);
  WriteFile(dir + "/valley.xml", ModelXml(model));
  const GridGeometry grid = GridAround(model, 2);
  WriteDem(dir + "/dem.tif", grid, "EPSG:32615", [&](XY p) { return valley.Ground(p); });
  WriteFile(dir + "/secret.txt", std::string(40000, 's'));
  // A VRT of `width` x `height` cells on the DEM's georeferencing, its band
  // `band` (the XML inside VRTRasterBand).
  auto vrt = [&](const std::string& name, long width, long height, const std::string& band) {
    char transform[256];
    std::snprintf(transform, sizeof transform, "%.6f,%.6f,0,%.6f,0,%.6f", grid.transform[0],
                  grid.transform[1], grid.transform[3], grid.transform[5]);
    WriteFile(dir + "/" + name,
              "<VRTDataset rasterXSize=\"" + std::to_string(width) + "\" rasterYSize=\"" +
                  std::to_string(height) + "\">\n  <GeoTransform>" + transform +
                  "</GeoTransform>\n  <SRS>EPSG:32615</SRS>\n  " + band + "\n</VRTDataset>\n");
  };
  auto simple = [](const std::string& source) {
    return "<VRTRasterBand dataType=\"Float32\" band=\"1\"><SimpleSource><SourceFilename>" +
           source + "</SourceFilename><SourceBand>1</SourceBand></SimpleSource></VRTRasterBand>";
  };
  vrt("huge.vrt", 2000000000, 2000000000, simple(dir + "/dem.tif"));
  vrt("wide.vrt", 100000000, 10, simple(dir + "/dem.tif"));
  vrt("remote.vrt", grid.width, grid.height, simple("/vsicurl/http://127.0.0.1:9/x.tif"));
  vrt("text.vrt", grid.width, grid.height, simple(dir + "/secret.txt"));
  vrt("raw.vrt", 100, 100,
      "<VRTRasterBand dataType=\"Byte\" band=\"1\" subClass=\"VRTRawRasterBand\"><SourceFilename "
      "relativeToVRT=\"1\">secret.txt</SourceFilename><ImageOffset>0</ImageOffset><PixelOffset>1"
      "</PixelOffset><LineOffset>100</LineOffset></VRTRasterBand>");
  // A mosaic whose tile lies in the output folder under an output's name.
  std::filesystem::create_directories(dir + "/tiles");
  std::filesystem::copy_file(dir + "/dem.tif", dir + "/tiles/depth_PF_1.tif");
  vrt("mosaic.vrt", grid.width, grid.height, simple(dir + "/tiles/depth_PF_1.tif"));
  const std::string tile = ReadFile(dir + "/tiles/depth_PF_1.tif");
  vrt("gone.vrt", grid.width, grid.height, simple(dir + "/tiles/gone.tif"));
  // Cells from an address in memory, a database, a web map, the password
  // file as the data of a header beside a link to it.
  const std::string memory = "MEM:::DATAPOINTER=0x10,PIXELS=" + std::to_string(grid.width) +
                             ",LINES=" + std::to_string(grid.height) +
                             ",BANDS=1,DATATYPE=Float32";
  vrt("memory.vrt", grid.width, grid.height, simple(memory));
  const std::string database = "PG:host=127.0.0.1 port=9 dbname=dem";
  vrt("database.vrt", grid.width, grid.height, simple(database));
  WriteFile(dir + "/web.xml",
            "<GDAL_WMS><Service name=\"WMS\"><ServerUrl>http://127.0.0.1:9/wms?</ServerUrl>"
            "<Layers>dem</Layers></Service><DataWindow><UpperLeftX>-180</UpperLeftX><UpperLeftY>90"
            "</UpperLeftY><LowerRightX>180</LowerRightX><LowerRightY>-90</LowerRightY><SizeX>" +
                std::to_string(grid.width) + "</SizeX><SizeY>" + std::to_string(grid.height) +
                "</SizeY></DataWindow><BandsCount>1</BandsCount></GDAL_WMS>\n");
  vrt("web.vrt", grid.width, grid.height, simple(dir + "/web.xml"));
  vrt("warped.vrt", grid.width, grid.height,
      "<VRTRasterBand dataType=\"Float32\" band=\"1\" subClass=\"VRTWarpedRasterBand\"/>"
      "<GDALWarpOptions><SourceDataset>" +
          database + "</SourceDataset><BandList><BandMapping src=\"1\" dst=\"1\"/></BandList>"
          "</GDALWarpOptions>");
  {
    // The warped VRT's class is an attribute of its root.
    std::string text = ReadFile(dir + "/warped.vrt");
    text.insert(text.find('>'), " subClass=\"VRTWarpedDataset\"");
    WriteFile(dir + "/warped.vrt", text);
  }
  std::filesystem::create_symlink("/etc/passwd", dir + "/pw.bil");
  char header[256];
  std::snprintf(header, sizeof header,
                "NROWS %d\nNCOLS %d\nNBITS 8\nULXMAP %.6f\nULYMAP %.6f\nXDIM %.6f\nYDIM %.6f\n",
                grid.height, grid.width, grid.transform[0] + grid.transform[1] / 2,
                grid.transform[3] + grid.transform[5] / 2, grid.transform[1], -grid.transform[5]);
  WriteFile(dir + "/pw.hdr", header);
  vrt("passwd.vrt", grid.width, grid.height, simple(dir + "/pw.bil"));
  ASSERT_EQ(::mkfifo((dir + "/pipe.tif").c_str(), 0600), 0);
  // Six VRTs, each listing the one before ten times: GDAL would read the
  // DEM a million times for each cell.
  std::string before = dir + "/dem.tif";
  for (int level = 1; level <= 6; ++level) {
    std::string sources;
    for (int i = 0; i < 10; ++i) sources += simple(before);
    before = "fan" + std::to_string(level) + ".vrt";
    vrt(before, grid.width, grid.height, sources);
    before = dir + "/" + before;
  }
  const std::string not_here =
      "does not exist: it is no file on this machine (--allow-remote lets GDAL open other kinds of "
      "name: databases, web services)";
  const std::string links = "' resolves to '/etc/passwd', in another folder than '" + dir +
                            "/pw.hdr': a raw raster's files must lie in one folder, links resolved";

  const struct {
    std::string dem, out;
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {"huge.vrt",
       "out",
       {},
       "huge.vrt: the terrain model has 2000000000 x 2000000000 = 4000000000000000000 cells, more "
       "than the limit of 10000000000 (--max-cells raises it)"},
      {"dem.tif",
       "out",
       {"--max-cells", "1000"},
       "dem.tif: the terrain model has " + std::to_string(grid.width) + " x " +
           std::to_string(grid.height) + " = " + std::to_string(grid.width * grid.height) +
           " cells, more than the limit of 1000 (--max-cells raises it)"},
      {"wide.vrt",
       "out",
       {},
       "wide.vrt: a strip of the terrain model (one row of 100000000 cells) needs 3200000000 "
       "bytes, more than the limit of 1073741824 (--max-strip-bytes raises it)"},
      {"remote.vrt",
       "out",
       {},
       "remote.vrt: it reads '/vsicurl/http://127.0.0.1:9/x.tif', not a local file "
       "(--allow-remote allows it)"},
      {"text.vrt",
       "out",
       {},
       "text.vrt: its source '" + dir + "/secret.txt' is not a local raster file"},
      {"raw.vrt",
       "out",
       {},
       "raw.vrt: a band of it reads a raw file, not a raster (--allow-remote allows it)"},
      {"/vsicurl/http://127.0.0.1:9/x.tif",
       "out",
       {},
       "/vsicurl/http://127.0.0.1:9/x.tif: is not a local file: GDAL's network and virtual file "
       "systems are off (--allow-remote allows it)"},
      {"mosaic.vrt",
       "tiles",
       {},
       "tiles/depth_PF_1.tif: is an input of this run (" + dir +
           "/tiles/depth_PF_1.tif); it is not replaced"},
      {"gone.vrt", "out", {}, "gone.vrt: its source '" + dir + "/tiles/gone.tif' " + not_here},
      {"memory.vrt",
       "out",
       {},
       "memory.vrt: its source '" + memory + "' is data in memory, which vadrel-map never reads"},
      {"database.vrt", "out", {}, "database.vrt: its source '" + database + "' " + not_here},
      {"web.vrt", "out", {}, "web.vrt: its source '" + dir + "/web.xml' is not a local raster file"},
      {"warped.vrt", "out", {}, "warped.vrt: its source '" + database + "' " + not_here},
      {"passwd.vrt",
       "out",
       {},
       "passwd.vrt: its source '" + dir + "/pw.bil' is a raw raster (EHdr) whose data file '" +
           dir + "/pw.bil" + links},
      {"pw.bil", "out", {}, "pw.bil: is a raw raster (EHdr) whose data file '" + dir + "/pw.bil" + links},
      {"pipe.tif",
       "out",
       {},
       "pipe.tif: is a FIFO (named pipe), not a regular file: GDAL reads a file it can seek in, "
       "and would wait for this one for ever"},
      {"fan6.vrt",
       "out",
       {},
       "fan6.vrt: its VRTs reach more than 100000 sources, counting the sources of a VRT each time "
       "it is listed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dem);
    const std::string dem = c.dem.starts_with("/") ? c.dem : dir + "/" + c.dem;
    const std::string out = dir + "/" + c.out;
    const std::string before = std::filesystem::exists(out) ? Listing(out) : "";
    std::vector<std::string> arguments{dir + "/valley.xml", dem, out, "--crs", "EPSG:32615"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const CommandRun run = Inundation(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    const std::string prefix = c.dem.starts_with("/") ? "" : dir + "/";
    EXPECT_EQ(run.err, "vadrel-map: " + prefix + c.message + "\n");
    EXPECT_EQ(std::filesystem::exists(out) ? Listing(out) : "", before);
  }
  EXPECT_EQ(ReadFile(dir + "/tiles/depth_PF_1.tif"), tile);
}

// A float DEM without a no-data value whose gaps hold -3.4e38: the gaps are
// no data, with one warning that counts them; the depths stay the valley's.
TEST(Inundation, UndeclaredNoDataIsNoGround) {
  const std::string dir = MakeTestFolder("undeclared");
  const Valley valley = Straight({1000, 1000}, 0.2);
  ModelSpec model;
  model.profiles = {kP1};
  model.reaches = {{"Main", "1", "2", {}}};
  model.sections = Sections(valley, "Main", 0, 300, 300);
  WriteFile(dir + "/valley.xml", ModelXml(model));
  const GridGeometry grid = GridAround(model, 2);
  WriteDem(dir + "/dem.tif", grid, "EPSG:32615", [&](XY p) { return valley.Ground(p); });
  // Every third column of the west half becomes the lowest float; the band
  // loses its no-data value.
  GDALDataset* dem = GDALDataset::Open((dir + "/dem.tif").c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE,
                                       nullptr, nullptr, nullptr);
  ASSERT_NE(dem, nullptr);
  GDALRasterBand* band = dem->GetRasterBand(1);
  ASSERT_EQ(band->DeleteNoDataValue(), CE_None);
  std::vector<float> row(grid.width);
  for (int r = 0; r < grid.height; ++r) {
    ASSERT_EQ(band->RasterIO(GF_Read, 0, r, grid.width, 1, row.data(), grid.width, 1, GDT_Float32,
                             0, 0, nullptr),
              CE_None);
    for (int c = 0; c < grid.width / 2; c += 3) row[c] = std::numeric_limits<float>::lowest();
    ASSERT_EQ(band->RasterIO(GF_Write, 0, r, grid.width, 1, row.data(), grid.width, 1, GDT_Float32,
                             0, 0, nullptr),
              CE_None);
  }
  GDALClose(dem);

  const CommandRun run = Inundation({dir + "/valley.xml", dir + "/dem.tif", dir + "/out"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string warning = "vadrel-map: warning: " + dir + "/dem.tif: ";
  const size_t at = run.err.find(warning);
  ASSERT_NE(at, std::string::npos) << run.err;
  const std::string rest = run.err.substr(at + warning.size());
  EXPECT_GT(std::atol(rest.c_str()), 0) << rest;
  EXPECT_EQ(rest.substr(rest.find(' '), rest.find('\n') - rest.find(' ')),
            " cells read hold NaN or values at or beyond +-1e38 and the terrain model declares "
            "no no-data value: they are taken as no data");
  // One warning of the undeclared cells (the coverage of the profiles, which
  // they lower, has warnings of its own).
  const std::string sentence = "declares no no-data value";
  EXPECT_EQ(run.err.find(sentence, run.err.find(sentence) + 1), std::string::npos) << run.err;
  const std::vector<FloodplainRow> rows = ReadFloodplain(dir + "/out/floodplain.gpkg");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_LE(rows[0].max_depth, valley.h + 0.01);
  EXPECT_GT(rows[0].max_depth, valley.h - 0.2);
  const GridRead depth = ReadGrid(dir + "/out/depth_PF_1.tif");
  ASSERT_TRUE(depth.opened);
  for (float value : depth.values) ASSERT_TRUE(value == -9999 || value <= valley.h + 0.01f);
}

// The creation options of -co replace only the defaults of their names; -q
// prints nothing on stdout.
TEST(Inundation, CreationOptionsAndQuiet) {
  const std::string dir = MakeTestFolder("co");
  const Valley valley = Straight({0, 0}, 0.5);
  ModelSpec model;
  model.profiles = {kP1};
  model.reaches = {{"Main", "1", "2", {}}};
  model.sections = Sections(valley, "Main", 0, 300, 300);
  WriteFile(dir + "/valley.xml", ModelXml(model));
  WriteDem(dir + "/dem.tif", GridAround(model, 2), "", [&](XY p) { return valley.Ground(p); });
  const CommandRun run = Inundation({dir + "/valley.xml", dir + "/dem.tif", dir + "/out", "-co",
                                     "COMPRESS=ZSTD", "-q", "--no-preview"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  const GridRead depth = ReadGrid(dir + "/out/depth_PF_1.tif");
  ASSERT_TRUE(depth.opened);
  EXPECT_EQ(depth.compression + " " + depth.predictor + " " + depth.layout, "ZSTD 3 COG");
  EXPECT_EQ(depth.block_width, 512);
  EXPECT_EQ(ReadFile(dir + "/out/summary.csv").substr(0, 10), "profile_id");
}

namespace {

// Runs `command` through the shell; its exit status, or -1.
int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The files of `folder` by name, hidden ones included, with their bytes.
std::map<std::string, std::string> Files(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] =
        entry.is_directory() ? "(folder)" : ReadFile(entry.path().string());
  }
  return files;
}

std::string FileNames(const std::map<std::string, std::string>& files) {
  std::string names;
  for (const auto& [name, bytes] : files) names += name + " ";
  return names;
}

}  // namespace

namespace {

// Every layer of a GeoPackage, each feature's fields (timestamps aside) and
// geometry as WKB, as text.
// The date of the runs while it lives (SOURCE_DATE_EPOCH): the manifest
// and the report print it to the minute, which a slow run may pass.
struct FixedRunDate {
  FixedRunDate() { setenv("SOURCE_DATE_EPOCH", "1700000000", 1); }
  ~FixedRunDate() { unsetenv("SOURCE_DATE_EPOCH"); }
  FixedRunDate(const FixedRunDate&) = delete;
  FixedRunDate& operator=(const FixedRunDate&) = delete;
};

std::string GeoPackageFeatures(const std::string& path) {
  GDALDataset* dataset =
      GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  if (dataset == nullptr) return "cannot open " + path;
  std::string text;
  for (OGRLayer* layer : dataset->GetLayers()) {
    text += std::string("layer ") + layer->GetName() + "\n";
    for (auto& feature : *layer) {
      for (int i = 0; i < feature->GetFieldCount(); ++i) {
        const OGRFieldDefn* field = feature->GetFieldDefnRef(i);
        if (field->GetType() == OFTDateTime) continue;
        text += std::string(field->GetNameRef()) + "=" +
                (feature->IsFieldNull(i) ? "NULL" : feature->GetFieldAsString(i)) + ";";
      }
      if (const OGRGeometry* geometry = feature->GetGeometryRef()) {
        std::string wkb(geometry->WkbSize(), '\0');
        geometry->exportToWkb(wkbNDR, reinterpret_cast<unsigned char*>(wkb.data()));
        text += " geometry of " + std::to_string(wkb.size()) + " bytes " +
                std::to_string(std::hash<std::string>{}(wkb));
      }
      text += "\n";
    }
  }
  GDALClose(dataset);
  return text;
}

}  // namespace

// Three profiles with --wse, the annual-chance grids, the flood zones, the
// water-surface lines, the shaded terrain, the plots and the report, and a
// pond cut off from the channel, on one thread, on three, on seven and on as
// many as the CPUs: every file is the same byte for byte (the GeoPackage in
// its features, for it carries the time it was written; the run's date is
// fixed by SOURCE_DATE_EPOCH).
TEST(Inundation, ThreadCountChangesNoFile) {
  const std::string dir = MakeTestFolder("threads");
  const Valley valley = Straight({0, 0}, 0.4);
  const XY pond = valley.at(450, 60);
  auto ground = [&](XY p) {
    const double rho = std::hypot(p.x - pond.x, p.y - pond.y);
    return valley.Ground(p) - 4 * std::max(0.0, 1 - rho / 12);
  };
  ModelSpec model;
  model.profiles = {kP1, kP2, kP3};
  model.reaches = {{"Main", "1", "2", {valley.at(0, 0), valley.at(900, 0)}}};
  model.sections = Sections(valley, "Main", 0, 900, 900, 3);
  for (SectionSpec& s : model.sections) {
    for (size_t p = 0; p < 3; ++p) *s.wse[p] += 0.4 * p;
  }
  WriteFile(dir + "/valley.xml", ModelXml(model));
  WriteDem(dir + "/dem.tif", GridAround(model, 1), "EPSG:32615", ground);
  const FixedRunDate fixed_date;
  std::optional<std::map<std::string, std::string>> first;
  for (const char* threads : {"1", "3", "7", ""}) {
    SCOPED_TRACE(std::string("--threads ") + (*threads ? threads : "not given"));
    // One folder, written over: the project is titled after it and the
    // report names it.
    const std::string out = dir + "/flood";
    std::vector<std::string> arguments{dir + "/valley.xml", dir + "/dem.tif", out,    "--wse",
                                       "--chance",          "P001=10",        "--chance", "P002=2",
                                       "--chance",          "P003=1",         "-q",
                                       "--crs",             "EPSG:32615",     "--zones",
                                       "--wse-lines",       "--report",       "--overwrite"};
    if (*threads) {
      arguments.push_back("--threads");
      arguments.push_back(threads);
    }
    const CommandRun run = Inundation(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> files = Files(out);
    ASSERT_EQ(files.count("floodplain.gpkg"), 1u);
    files["floodplain.gpkg"] = GeoPackageFeatures(out + "/floodplain.gpkg");
    if (!first) {
      first = files;
      EXPECT_EQ(files.size(), 18u) << FileNames(files);
      for (const char* layer : {"layer flood_zones\n", "layer wse_lines\n"}) {
        EXPECT_NE(files["floodplain.gpkg"].find(layer), std::string::npos) << layer;
      }
      const GridRead depth = ReadGrid(out + "/depth_PF_1.tif");
      const XY middle = GridAround(model, 1).ToGrid(pond);
      EXPECT_FALSE(depth.Wet(static_cast<int>(middle.x), static_cast<int>(middle.y)));
      continue;
    }
    ASSERT_EQ(FileNames(files), FileNames(*first));
    for (const auto& [name, bytes] : files) EXPECT_TRUE(bytes == first->at(name)) << name;
  }
}

// The program itself (no hook of any kind in it) killed by a tracer at every
// rename of a run over an earlier one, as a crash or the OOM killer would
// stop it: once `project` has started on the folder, it holds the earlier
// maps or the new ones, each set whole, never new grids beside an old
// summary. The earlier files are untouched byte for byte; the new ones are
// the uninterrupted run's (the GeoPackage and the project carry the time
// they were written, so they are told by not being the earlier ones).
TEST(Inundation, KilledAtEveryRenameLeavesTheOldMapsOrTheNew) {
  if (Shell("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is missing or may not trace here (Debian: strace; ptrace allowed)";
  }
  const std::string dir = MakeTestFolder("killed-run");
  const FixedRunDate fixed_date;
  const Valley valley = Straight({1000, 1000}, 0.3);
  ModelSpec model;
  model.profiles = {kP1, kP2, kP3};
  model.reaches = {{"Main", "1", "2", {}}};
  model.sections = Sections(valley, "Main", 0, 300, 300, 3);
  WriteFile(dir + "/valley.xml", ModelXml(model));
  WriteDem(dir + "/dem.tif", GridAround(model, 4), "EPSG:32615",
           [&](XY p) { return valley.Ground(p); });
  const std::string program = VADREL_MAP_EXE;
  // LeakSanitizer stops the threads to look for leaks by tracing them, which
  // a process traced already does not allow: under strace it would report
  // false leaks.
  const std::string traced = "ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" strace -qq ";
  const std::string inputs = dir + "/valley.xml " + dir + "/dem.tif ";
  // The earlier run: three profiles with water surfaces; the new one two of
  // them on a terrain read 1 mm per metre higher, so every file differs.
  ASSERT_EQ(Shell(program + " inundation " + inputs + dir + "/old --wse --crs EPSG:32615 -q"), 0);
  const std::string again =
      " --profile PF_1 --profile Half --z-factor 1.001 --crs EPSG:32615 --overwrite -q";
  const std::map<std::string, std::string> old_files = Files(dir + "/old");
  ASSERT_EQ(Shell("cp -a " + dir + "/old " + dir + "/new && " + traced + "-o " + dir +
                  "/renames -e trace=renameat2 " + program + " inundation " + inputs + dir +
                  "/new" + again),
            0);
  const std::map<std::string, std::string> new_files = Files(dir + "/new");
  int renames = 0;
  std::istringstream trace(ReadFile(dir + "/renames"));
  for (std::string line; std::getline(trace, line);) renames += line.find("renameat2(") != line.npos;
  ASSERT_GE(renames, int(old_files.size() + new_files.size()));

  // The last time round nothing is killed.
  int olds = 0, news = 0;
  for (int at = 1; at <= renames + 1; ++at) {
    SCOPED_TRACE("killed at rename " + std::to_string(at));
    const std::string out = dir + "/out";
    std::filesystem::remove_all(out);
    Shell("cp -a " + dir + "/old " + out + " && " + traced + "-o /dev/null -e trace=renameat2 " +
          "-e inject=renameat2:signal=KILL:when=" + std::to_string(at) + " " + program +
          " inundation " + inputs + out + again + " 2>/dev/null");
    ASSERT_EQ(Shell(program + " project " + out + " --out check.qgs -q"), 0);
    std::filesystem::remove(out + "/check.qgs");
    const std::map<std::string, std::string> files = Files(out);
    if (files == old_files) {
      ++olds;
      continue;
    }
    ASSERT_EQ(FileNames(files), FileNames(new_files));
    for (const auto& [name, bytes] : files) {
      const bool stamped = name.ends_with(".gpkg") || name.ends_with(".qgz");
      EXPECT_TRUE(stamped ? bytes != old_files.at(name) : bytes == new_files.at(name)) << name;
    }
    ++news;
  }
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

// A disk that fills up at any point of a run (a tmpfs of every size, a
// block at a time, until the run fits): the failure names the output that
// could not be written as the user will find it, never a hidden scratch file,
// with the reason, and the folder the run made is gone again. `project` on a
// full disk says so too.
TEST(Inundation, FullDiskNamesTheOutputAndTheReason) {
  const std::string dir = MakeTestFolder("full-disk");
  {
    SmallDisk probe(dir + "/disk", 64);
    if (!probe.Mounted()) {
      GTEST_SKIP() << "a small disk cannot be mounted here (" << probe.Failure()
                   << "): the test mounts a tmpfs, as root";
    }
  }
  const Valley valley = Straight({1000, 1000}, 0.3);
  ModelSpec model;
  model.profiles = {kP1, kP2};
  model.reaches = {{"Main", "1", "2", {}}};
  model.sections = Sections(valley, "Main", 0, 300, 300, 2);
  WriteFile(dir + "/valley.xml", ModelXml(model));
  WriteDem(dir + "/dem.tif", GridAround(model, 2), "EPSG:32615",
           [&](XY p) { return valley.Ground(p); });
  const std::string out = dir + "/disk/out";
  const int block = int(SmallDisk::BlockSize(dir) / 1024);
  // On one thread the outputs are written one after the other, so each
  // kind fills the disk at some size; on three, several are written at
  // once and the first of them in the run's order is named.
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    std::set<std::string> named;
    bool fitted = false;
    for (int kib = block; !fitted && kib < 4096; kib += block) {
      SCOPED_TRACE(std::to_string(kib) + " KiB");
      SmallDisk disk(dir + "/disk", kib);
      const CommandRun run = Inundation({dir + "/valley.xml", dir + "/dem.tif", out, "--wse",
                                         "--crs", "EPSG:32615", "--threads", threads});
      fitted = run.status == 0;
      if (fitted) break;
      // The commit's journal on a disk the outputs just filled: the folder
      // itself is named, and nothing was moved in.
      if (run.err.rfind("vadrel-map: " + out + ": cannot write into the folder: ", 0) == 0) {
        EXPECT_TRUE(run.err.ends_with("nothing of this run was moved into the folder\n"))
            << run.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << run.err;
        continue;
      }
      // "vadrel-map: OUT/NAME: what: REASON"
      ASSERT_EQ(run.err.rfind("vadrel-map: " + out + "/", 0), 0u) << run.err;
      const std::string name = run.err.substr(13 + out.size());
      named.insert(name.substr(0, name.find_first_of("_.:")));
      EXPECT_NE(name[0], '.') << run.err;
      EXPECT_TRUE(run.err.ends_with(": No space left on device\n") ||
                  run.err.ends_with(": Disk full\n") ||
                  run.err.ends_with("database or disk is full\n"))
          << run.err;
      EXPECT_FALSE(std::filesystem::exists(out)) << run.err;
    }
    ASSERT_TRUE(fitted) << "the run never fitted";
    if (std::string(threads) != "1") continue;
    for (const char* kind : {"depth", "wse", "preview", "floodplain"}) {
      EXPECT_EQ(named.count(kind), 1u) << kind << " was never the file that filled the disk";
    }
  }

  // The project of the folder on a disk full to the last block.
  SmallDisk disk(dir + "/disk", 4096);
  ASSERT_EQ(Shell(std::string(VADREL_MAP_EXE) + " inundation " + dir + "/valley.xml " + dir +
                  "/dem.tif " + out + " --crs EPSG:32615 -q"),
            0);
  disk.Fill("filler", 0);
  for (const char* project : {"again.qgz", "again.qgs"}) {
    ASSERT_NE(Shell(std::string(VADREL_MAP_EXE) + " project " + out + " --out " + project +
                    " 2>" + dir + "/err"),
              0);
    EXPECT_EQ(ReadFile(dir + "/err"),
              "vadrel-map: " + out + "/" + project + ": cannot write it: Disk full\n");
  }
}
