/*
 * Runs test exports through ReadExport and LayerBuilder into a RecordingOutput and checks the
 * features, counts and warnings that come out, so no GDAL file is written. Map does that run for
 * each test and returns a Mapped, which the test then reads by layer, feature and field index.
 * Most tests share river_small.sdf, so a change to that fixture moves the expected numbers of
 * several of them. The others compare it with its XML document and feed in files with unreadable
 * numbers.
 */
#include "mapping/layers/LayerBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "common/ProgramName.h"
#include "mapping/core/Warnings.h"
#include "mapping/input/ExportInput.h"
#include "mapping/layers/tests/RecordingOutput.h"

namespace {

const std::string kData = TEST_DATA_DIR;

// The layers of an export (or document) as a RecordingOutput holds them.
struct Mapped {
  // Indexed by the Layer enum, as are the counts below.
  RecordingOutput output;
  // The exact text of the warnings, program name and line number included; empty when there were
  // none.
  std::string warnings;
  std::array<size_t, kLayerCount> counts{};
};

// Reads the file at `path` into a fresh Mapped. The path also goes to LayerBuilder, and the
// expected warnings begin their places with it.
std::unique_ptr<Mapped> Map(const std::string& path) {
  // The expected warnings start with this name, whatever the test program is called.
  SetProgramName("vadrel-map");
  auto mapped = std::make_unique<Mapped>();
  std::ostringstream stream;
  Warnings warnings(stream);
  LayerBuilder layers(mapped->output, warnings, path);
  ReadExport(path, layers);
  // Must come before the warnings and counts are taken below, so that they cover the whole run.
  layers.Finish();
  mapped->warnings = stream.str();
  mapped->counts = layers.Counts();
  return mapped;
}

using Value = std::variant<std::monostate, int64_t, double, std::string>;

// What RecordingOutput keeps for a value that is neither text, integer nor real; it differs from 0
// and from an empty text.
Value Null() { return std::monostate(); }

// Compares x and y alone, with a tolerance for the rounding of interpolated positions; z and m
// need checks of their own.
void ExpectPoint(const Coordinate& got, double x, double y, const std::string& what) {
  EXPECT_NEAR(got.x, x, 1e-9) << what;
  EXPECT_NEAR(got.y, y, 1e-9) << what;
}

// The table names each layer once, and the size check makes a layer added to the schema fail here
// until it gets a row.
TEST(LayerBuilder, EveryLayerOfTheSmallRiver) {
  auto mapped = Map(kData + "/river_small.sdf");
  const struct {
    Layer layer;
    const char* name;
    size_t count;
  } layers[] = {
      {kEndpoints, "endpoints", 2},
      {kReaches, "reaches", 1},
      {kCrossSections, "cross_sections", 4},
      {kGroundLines, "ground_lines", 3},
      {kBankPoints, "bank_points", 6},
      {kBankLines, "bank_lines", 2},
      {kWaterExtents, "water_extents", 4},
      {kVelocities, "velocities", 5},
      {kIneffectivePositions, "ineffective_positions", 1},
      {kLeveePoints, "levee_points", 2},
      {kLevees, "levees", 1},
      {kIneffectiveAreas, "ineffective_areas", 1},
      {kStorageAreas, "storage_areas", 2},
      {kStorageAreaVolumes, "storage_area_volumes", 3},
      {kStorageAreaTerrain, "storage_area_terrain", 3},
      {kFloodplainBounds, "floodplain_bounds", 2},
      {kProfiles, "profiles", 2},
      {kModel, "model", 1},
  };
  // RecordingOutput drops its features on each CreateLayers, so a second call would lose what was
  // written before it.
  ASSERT_EQ(mapped->output.create_calls, 1);
  ASSERT_EQ(mapped->output.layer_specs.size(), std::size(layers));
  for (const auto& l : layers) {
    EXPECT_EQ(mapped->output.layer_specs[l.layer].name, l.name);
    EXPECT_EQ(mapped->output.features[l.layer].size(), l.count) << l.name;
    // The builder's own tally must agree with what the output really received.
    EXPECT_EQ(mapped->counts[l.layer], l.count) << l.name;
  }
  EXPECT_EQ(mapped->warnings, "");
  EXPECT_EQ(mapped->output.header_line, 3);  // BEGIN HEADER: of the export
}

TEST(LayerBuilder, CrossSectionsCarryOneWaterSurfaceFieldPerProfile) {
  auto mapped = Map(kData + "/river_small.sdf");
  const RecordingOutput& out = mapped->output;
  const LayerSpec& layer_spec = out.layer_specs[kCrossSections];
  // The fixture has two profiles, so two fields follow the fixed ones, named after the profiles
  // and in their order.
  ASSERT_EQ(layer_spec.fields.size(), kXsFixedFieldCount + 2u);
  EXPECT_EQ(layer_spec.fields[kXsFixedFieldCount].name, "PF 1");
  EXPECT_EQ(layer_spec.fields[kXsFixedFieldCount + 1].name, "Max WS - 100yr");
  // In document order: 300, 100, 200* (interpolated), 50 (no bank line).
  const auto& xs = out.features[kCrossSections];
  // The last two values are the water surfaces: 104.0 under "PF 1" and 106.5 under "Max WS -
  // 100yr". The 0.25 and 0.75 before the lengths are the bank fractions that place the bank
  // points.
  EXPECT_EQ(xs[0].values, (std::vector<Value>{"Test Creek", "Main", 300.0, "300", int64_t{0}, 0.25,
                                              0.75, 100.0, 100.0, 100.0, 104.0, 106.5}));
  // The star of "200*" is taken off the station's text and kept as the interpolated flag instead.
  EXPECT_EQ(xs[2].values[kXsStationText], Value("200"));
  EXPECT_EQ(xs[2].values[kXsInterpolated], Value(int64_t{1}));
  // A section without banks gets NULL, since 0 would be a real fraction: the start of the cut
  // line.
  EXPECT_EQ(xs[3].values[kXsLeftBank], Null());
  EXPECT_EQ(xs[3].values[kXsRightBank], Null());
  ASSERT_EQ(xs[1].points.size(), 3u);
  ExpectPoint(xs[1].points[1], 1160, 2180, "bent cut line");
}

TEST(LayerBuilder, PositionsAtTheirFractionOfTheCutLine) {
  auto mapped = Map(kData + "/river_small.sdf");
  const RecordingOutput& out = mapped->output;
  // Station 100's cut line bends: 100 along the first segment, 140 along the second.
  const auto& banks = out.features[kBankPoints];
  ASSERT_EQ(banks.size(), 6u);
  EXPECT_EQ(banks[2].values, (std::vector<Value>{"Test Creek", "Main", 100.0, "left"}));
  // The line is 240 long, so 0.25 is 60 along: 60 of the first segment's 100, from (1100, 2100)
  // towards (1160, 2180), gives 1100 + 36 and 2100 + 48.
  ExpectPoint(banks[2].points[0], 1136, 2148, "left bank at 0.25");
  EXPECT_EQ(banks[3].values[3], Value("right"));
  // 0.75 of 240 is 180, which is 80 past the bend at x 1160 and so x 1240.
  ExpectPoint(banks[3].points[0], 1240, 2180, "right bank at 0.75");

  const auto& velocities = out.features[kVelocities];
  ASSERT_EQ(velocities.size(), 5u);
  // Station 300's cut line starts at x 1100 and is 200 long: 0.4 gives 1100 + 80.
  ExpectPoint(velocities[0].points[0], 1180, 2300, "AlongF 0.4 of station 300");
  EXPECT_EQ(velocities[0].values, (std::vector<Value>{"Test Creek", "Main", 300.0, "PF 1", 1.5}));
  EXPECT_EQ(velocities[3].values[3], Value("Max WS - 100yr"));
  // Half of 240 is 120, 20 past the bend. Taking the fraction by vertices instead of length would
  // give the bend itself.
  ExpectPoint(velocities[4].points[0], 1180, 2180, "AlongF 0.5 of station 100");

  const auto& levees = out.features[kLeveePoints];
  ExpectPoint(levees[0].points[0], 1120, 2300, "levee at 0.1");
  EXPECT_EQ(levees[0].values[3], Value("L1"));
  EXPECT_EQ(levees[0].values[4], Value(108.0));

  const auto& ineffective = out.features[kIneffectivePositions];
  // An ineffective position is a stretch, so it has a point at each of its two fractions.
  ASSERT_EQ(ineffective[0].points.size(), 2u);
  ExpectPoint(ineffective[0].points[0], 1100, 2300, "BegFrac 0");
  ExpectPoint(ineffective[0].points[1], 1140, 2300, "EndFrac 0.2");
  EXPECT_EQ(ineffective[0].values[3], Value("IA1"));
}

// A bank line joins the bank points of one side along a reach, from the highest station to the
// lowest.
TEST(LayerBuilder, BankLinesRunThroughTheBanksInStationOrder) {
  auto mapped = Map(kData + "/river_small.sdf");
  const auto& lines = mapped->output.features[kBankLines];
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].values, (std::vector<Value>{"Test Creek", "Main", "left"}));
  // Stations 300, 200 and 100, though the document gives 300, 100, 200; the
  // section without banks (50) has no point.
  ASSERT_EQ(lines[0].points.size(), 3u);
  ExpectPoint(lines[0].points[0], 1150, 2300, "300");
  ExpectPoint(lines[0].points[1], 1160, 2200, "200");
  ExpectPoint(lines[0].points[2], 1136, 2148, "100");
  EXPECT_EQ(lines[1].values[2], Value("right"));
  ExpectPoint(lines[1].points[1], 1240, 2200, "right bank of 200");
}

TEST(LayerBuilder, StreamNetworkAreasAndTables) {
  auto mapped = Map(kData + "/river_small.sdf");
  const RecordingOutput& out = mapped->output;
  const auto& reach = out.features[kReaches][0];
  // The end points "1" and "2" are held as text, not as integers.
  EXPECT_EQ(reach.values, (std::vector<Value>{"Test Creek", "Main", "1", "2", 400.0}));
  ASSERT_EQ(reach.points.size(), 3u);
  EXPECT_EQ(reach.points[1].m, 200);  // the station, M

  const auto& extent = out.features[kWaterExtents][1];
  // The second extent is still of station 300 but of the second profile, and its elevation equals
  // that section's water surface field.
  EXPECT_EQ(extent.values,
            (std::vector<Value>{"Test Creek", "Main", 300.0, "Max WS - 100yr", 106.5}));

  // Bounds of "Max WS - 100yr": two polygons, closed rings of five points.
  const auto& bounds = out.features[kFloodplainBounds][1];
  EXPECT_EQ(bounds.values, (std::vector<Value>{"P002", "Max_WS___1", "Max WS - 100yr"}));
  // Each entry is the index one past a part's last point: the first ring is points 0 to 4, the
  // second 5 to 9.
  EXPECT_EQ(bounds.part_ends, (std::vector<size_t>{5, 10}));

  // Storage areas numbered in order; each block belongs to the polygon before it.
  const auto& storage = out.features[kStorageAreas];
  // Numbering starts at 1, so the second area is 2.
  EXPECT_EQ(storage[1].values[0], Value(int64_t{2}));
  EXPECT_EQ(storage[1].points.size(), 4u);  // a triangle, closed
  EXPECT_EQ(out.features[kStorageAreaVolumes][2].values,
            (std::vector<Value>{int64_t{1}, 102.0, 12800.0}));
  const auto& terrain = out.features[kStorageAreaTerrain];
  // The number changes between the second and third terrain points, where the document goes on to
  // the next polygon.
  EXPECT_EQ(terrain[1].values[0], Value(int64_t{1}));
  EXPECT_EQ(terrain[2].values[0], Value(int64_t{2}));
  EXPECT_EQ(terrain[2].points[0].z, 100);

  const auto& model = out.features[kModel][0].values;
  EXPECT_EQ(model[kModelTitle], Value("Test Creek"));
  EXPECT_EQ(model[kModelZone], Value("3702"));
  // Counts all four sections, the interpolated one and the one without banks included.
  EXPECT_EQ(model[kModelCrossSections], Value(int64_t{4}));
  EXPECT_EQ(model[kModelYMax], Value(2400.0));
  // The same three values as the floodplain bounds of this profile carry, so the two layers can be
  // matched.
  EXPECT_EQ(out.features[kProfiles][1].values,
            (std::vector<Value>{"P002", "Max_WS___1", "Max WS - 100yr"}));
}

// Fields are compared by value, but points only by their number, so a difference in coordinates
// alone does not show here.
TEST(LayerBuilder, TheDocumentGivesWhatTheExportGives) {
  auto from_export = Map(kData + "/river_small.sdf");
  auto from_document = Map(kData + "/river_small.xml");
  for (int layer = 0; layer < kLayerCount; ++layer) {
    const auto& a = from_export->output.features[layer];
    const auto& b = from_document->output.features[layer];
    // Stops the test on unequal sizes, because the loop below indexes both lists with one counter.
    ASSERT_EQ(a.size(), b.size()) << from_export->output.layer_specs[layer].name;
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].values, b[i].values)
          << from_export->output.layer_specs[layer].name << " " << i;
      EXPECT_EQ(a[i].points.size(), b[i].points.size());
    }
  }
}

TEST(LayerBuilder, BadNumbersBecomeNullOrSkipTheirFeatureWithOneWarning) {
  // The export's own lines are named, also when it is converted on the fly.
  for (const char* name : {"bad_numbers.sdf", "bad_numbers.xml"}) {
    const std::string path = kData + "/" + name;
    const bool xml = std::string(name).ends_with(".xml");
    auto mapped = Map(path);
    auto line = [&](int export_line, int document_line) {
      return path + ":" + std::to_string(xml ? document_line : export_line) + ": ";
    };
    // The whole text is compared, so an extra, repeated or reordered warning fails too. The merely
    // empty values checked below, a length and a water elevation, are absent from it: they become
    // NULL without a warning.
    EXPECT_EQ(mapped->warnings,
              "vadrel-map: warning: " + line(13, 15) +
                  "end point 1 skipped: no numeric Y\n"
                  "vadrel-map: warning: " +
                  line(21, 24) +
                  "right bank 'oops' is no fraction of the cut line: cross section Brook / One / "
                  "10 has no bank point there\n"
                  "vadrel-map: warning: " +
                  line(29, 38) +
                  "velocity skipped: AlongF is no fraction of the cut line of cross section "
                  "Brook / One / 10\n"
                  "vadrel-map: warning: " +
                  line(38, 51) +
                  "cross section Brook / One / 20 skipped with its positions along the cut line: "
                  "a cut line point without a numeric Y\n"
                  "vadrel-map: warning: " +
                  line(49, 73) + "storage area terrain point skipped: no numeric Z\n")
        << name;
    const RecordingOutput& out = mapped->output;
    ASSERT_EQ(out.features[kEndpoints].size(), 1u);
    // Section 10 stays although its right bank is unreadable; section 20 goes, because a cut line
    // with a broken point cannot place anything.
    ASSERT_EQ(out.features[kCrossSections].size(), 1u);
    const auto& xs = out.features[kCrossSections][0].values;
    EXPECT_EQ(xs[kXsLengthChannel], Null());  // "10, , 12"
    // The empty item keeps its place in the list, so 12 stays the right length and does not move
    // up to the channel's.
    EXPECT_EQ(xs[kXsLengthRight], Value(12.0));
    EXPECT_EQ(xs[kXsRightBank], Null());  // "oops"
    EXPECT_EQ(xs[kXsFixedFieldCount], Value(5.5));
    EXPECT_EQ(xs[kXsFixedFieldCount + 1], Null());  // an empty water elevation
    // Only the left bank is left; the unreadable right one has no place on the cut line.
    EXPECT_EQ(out.features[kBankPoints].size(), 1u);
    // The second velocity has a place but no value.
    ASSERT_EQ(out.features[kVelocities].size(), 1u);
    EXPECT_EQ(out.features[kVelocities][0].values[4], Null());
    // The skipped section's surface line stands on its own coordinates.
    EXPECT_EQ(out.features[kGroundLines].size(), 1u);
    EXPECT_EQ(out.features[kStorageAreaTerrain].size(), 1u);
    // What was skipped is nowhere, least of all at 0 (the fixture has no point there).
    ExpectPoint(out.features[kEndpoints][0].points[0], 20, 30, "the readable end point");
    // Looks through every point of every layer, so that a number which failed to parse cannot slip
    // through as 0 or NaN in a layer not checked above.
    for (int layer = 0; layer < kLayerCount; ++layer) {
      for (const RecordedFeature& f : out.features[layer]) {
        for (const Coordinate& c : f.points) {
          EXPECT_FALSE(c.y == 0 || std::isnan(c.x) || std::isnan(c.y))
              << out.layer_specs[layer].name;
        }
      }
    }
  }
}

}  // namespace
