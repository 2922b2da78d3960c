/*
 * Checks how lists of found grids and vector tables become a map project: its layers, their
 * styles, the flood it opens on and its print sheets. Two tests hand field names and rows straight
 * to StyleOfFloodplains, one asks LeadProfile for the lead, and the others fill a FoundFiles by
 * hand for PlanFloodProject. Layer lists are mostly compared as flattened strings, which fixes
 * order, grouping and ticks together. Sheets name their layers by index into that list, so a
 * change of layer order also changes the expected sheets.
 */
#include "mapping/project/ProjectPlan.h"

#include <gtest/gtest.h>

namespace {

TEST(ProjectPlan, FloodplainsOfOneRunAreColouredPerProfile) {
  // Cells belong to fields by position: in the first row "10" is the area_ft2 of P001.
  const FloodplainStyle style =
      StyleOfFloodplains({"profile_id", "alias", "description", "depth_file", "area_ft2"},
                         {{"P001", "PF_1", "PF 1", "depth_PF_1.tif", "10"},
                          {"P002", "Max_WS___1", "Max WS - 100yr", "depth_Max.tif", "30"}});
  EXPECT_EQ(style.expression, "profile_id");
  // ASSERT rather than EXPECT, because the indexing below would run past the end of a shorter
  // list.
  ASSERT_EQ(style.categories.size(), 2u);
  EXPECT_EQ(style.categories[1].value, "P002");
  // The label is the description as written; the alias "Max_WS___1" is passed over.
  EXPECT_EQ(style.categories[1].label, "Max WS - 100yr");
  // An area field present among the fields gives the drawing order, as a quoted field name.
  EXPECT_EQ(style.order_by, "\"area_ft2\"");
}

TEST(ProjectPlan, MergedFloodplainsAreColouredPerModelAndProfile) {
  // Profile ids repeat between models, so P1 alone would not tell two features apart. The quote
  // inside the model name checks that values carry it unescaped.
  const FloodplainStyle style =
      StyleOfFloodplains({"model_id", "profile_id", "description"}, {{"up\"per", "P1", "Q10"},
                                                                     {"up\"per", "P2", "Q100"},
                                                                     {"lower", "P1", "Q10"},
                                                                     {"lower", "P1", "Q10"}});
  EXPECT_EQ(style.expression, "concat(\"model_id\", ' / ', \"profile_id\")");
  ASSERT_EQ(style.categories.size(), 3u);  // the repeated row is one category
  // A category value must equal what the expression yields for a feature, so it is joined with the
  // same " / ".
  EXPECT_EQ(style.categories[0].value, "up\"per / P1");
  // Categories keep the order of their first row: up"per P1, up"per P2, then lower P1 at index 2.
  // The label joins model and description with a colon instead.
  EXPECT_EQ(style.categories[2].label, "lower: Q10");
  EXPECT_EQ(style.order_by, "$area");  // no area field
}

// Builds a grid with the unit, CRS and extent the tests share. Each role but kDepth gets the
// "wse_" prefix, the hillshade too, so a test that checks that layer's source must set the file
// itself. The extent reads xmin, ymin, xmax, ymax, valid.
FoundGrid Grid(Product role, const std::string& stem, const std::string& description) {
  const std::string prefix = role == Product::kDepth ? "depth_" : "wse_";
  return {.role = role,
          .file = prefix + stem + ".tif",
          .stem = stem,
          .description = description,
          .unit = "m",
          .crs_wkt = "WKT",
          .extent = {0, 0, 10, 10, true},
          .palette = {}};
}

// The floodplain rows name P2 before P1, so group B comes before A; C, which no row names, goes
// last. Without chances or volumes the first profile leads, so B is the one profile group ticked.
TEST(ProjectPlan, ProfilesInTheFloodplainsOrderTheFirstShown) {
  FoundFiles found;
  // The water surface of B is given before its depth, yet the plan lists depth first. The group
  // name is what follows the colon of the description, "B (P2)"; C has no description and falls
  // back to its stem.
  found.grids = {Grid(Product::kWse, "B", "water surface elevation: B (P2)"),
                 Grid(Product::kDepth, "A", "water depth: A (P1)"),
                 Grid(Product::kDepth, "B", "water depth: B (P2)"),
                 Grid(Product::kDepth, "C", "")};
  FoundVector floodplain;
  floodplain.source = "./floodplain.gpkg";
  floodplain.layer = "floodplain";
  floodplain.geometry = "Polygon";
  // The depth_file column ties a row to a grid: "depth_B.tif" is the file of stem B.
  floodplain.fields = {"profile_id", "depth_file"};
  floodplain.rows = {{"P2", "depth_B.tif"}, {"P1", "depth_A.tif"}};
  found.floodplains = {floodplain};
  const FloodProject project = PlanFloodProject(found, "run");
  std::vector<std::string> listed;
  for (const ProjectLayer& layer : project.layers) {
    // A tick is added to the text just when it is set, so a tick too many fails the comparison as
    // surely as one missing.
    listed.push_back(layer.group + " | " + layer.name + " | " + layer.source +
                     (layer.visible ? " | ticked" : "") +
                     (layer.group_visible ? " | group ticked" : ""));
  }
  // A layer's tick and its group's tick are separate: the depths of A and C are ticked inside
  // groups that are not. In B the water surface stays unticked beside the depth.
  EXPECT_EQ(listed, (std::vector<std::string>{
                        "B (P2) | Depth (m): B (P2) | ./depth_B.tif | ticked | group ticked",
                        "B (P2) | Water surface (m): B (P2) | ./wse_B.tif | group ticked",
                        "A (P1) | Depth (m): A (P1) | ./depth_A.tif | ticked",
                        "C | Depth (m): C | ./depth_C.tif | ticked",
                        "Floodplains | floodplain | ./floodplain.gpkg|layername=floodplain | "
                        "ticked | group ticked"}));
  EXPECT_EQ(project.crs_wkt, "WKT");
  EXPECT_TRUE(project.extent.valid);
}

// The flood a project opens on: the 1 % flood, else the rarest with a
// chance, else the largest volume, else the first profile.
TEST(ProjectPlan, TheLeadFloodIsTheOnePercentElseTheRarestElseTheHighest) {
  // Cells are text, and an empty one means the value is not known. In the first case B wins with
  // exactly 1 although C at 0.2 is rarer; in the second nothing is at 1, so the smallest chance,
  // 0.5, wins; in the third there are no chances and volume 3 wins.
  const struct {
    const char* name;
    std::vector<std::vector<std::string>> rows;  // depth_file, annual_chance_pct, volume_m3
    const char* lead;
  } cases[] = {
      {"1 %",
       {{"depth_A.tif", "", "9"}, {"depth_B.tif", "1", "5"}, {"depth_C.tif", "0.2", "7"}},
       "B"},
      {"rarest",
       {{"depth_A.tif", "10", "1"}, {"depth_B.tif", "0.5", "2"}, {"depth_C.tif", "2", "3"}},
       "B"},
      {"highest",
       {{"depth_A.tif", "", "1"}, {"depth_B.tif", "", "2"}, {"depth_C.tif", "", "3"}},
       "C"},
      {"unknown", {{"depth_A.tif", "", ""}, {"depth_B.tif", "", ""}}, "A"},
      {"no floodplain", {}, "A"},
  };
  for (const auto& c : cases) {
    FoundFiles found;
    FoundVector floodplain;
    floodplain.fields = {"depth_file", "annual_chance_pct", "volume_m3"};
    floodplain.rows = c.rows;
    // The last case leaves the list of floodplains empty, which is not the same input as a
    // floodplain table without rows.
    if (!c.rows.empty()) found.floodplains = {floodplain};
    // The answer is a stem from the list passed in, found through depth_file; when nothing
    // decides, it is the first of that list.
    EXPECT_EQ(LeadProfile(found, {"A", "B", "C"}), c.lead) << c.name;
  }
}

// A run with every layer: the lead flood's group first with its
// water-surface lines over its grids, alone shown; the zones in their own
// group, unticked; the shaded terrain under everything, ungrouped; the
// cross sections labelled with their stations. A sheet per flood, the
// lead's first, then the zones': each the flood's layers, the model's shown
// ones and the terrain under them, framed on the floodplains, its legend
// without the terrain.
TEST(ProjectPlan, AProjectOfEveryLayerAndItsSheets) {
  FoundFiles found;
  found.grids = {Grid(Product::kDepth, "A", "water depth: A (P1)"),
                 Grid(Product::kDepth, "B", "water depth: B (P2)"),
                 Grid(Product::kHillshade, "", "shaded terrain")};
  // The terrain reaches beyond the floodplains on purpose: a sheet framed on it would have an xmin
  // of -5 and fail the check for 2 below.
  found.grids[2].extent = {-5, -5, 20, 20, true};
  FoundVector floodplain;
  floodplain.source = "./floodplain.gpkg";
  floodplain.layer = "floodplain";
  floodplain.geometry = "Polygon";
  floodplain.fields = {"profile_id", "depth_file", "annual_chance_pct"};
  floodplain.rows = {{"P1", "depth_A.tif", "10"}, {"P2", "depth_B.tif", "1"}};
  floodplain.extent = {2, 3, 8, 6, true};
  // Both copies are taken once source and extent are filled in, so they share these with the
  // floodplain; the lines below replace what differs.
  FoundVector zones = floodplain, lines = floodplain;
  zones.role = Product::kFloodZones;
  zones.layer = "flood_zones";
  zones.fields = {"zone"};
  zones.rows = {{"1 % annual chance"}, {"10 % annual chance"}};
  lines.role = Product::kWseLines;
  lines.layer = "wse_lines";
  lines.geometry = "Line";
  lines.fields = {"elevation", "unit", "profile_id"};
  // P2 places the lines in the group of B. Their own unit, "ft", shows up in the legend name
  // although the grids are in metres.
  lines.rows = {{"12", "ft", "P2"}};
  FoundVector sections;
  sections.source = "../river.gpkg";
  sections.layer = "cross_sections";
  sections.geometry = "Line";
  // With both fields present the label takes station_text and falls back to station where that is
  // null.
  sections.fields = {"station", "station_text"};
  found.floodplains = {floodplain};
  found.zones = {zones};
  found.lines = {lines};
  found.model_layers = {sections};
  // The second argument returns as the subtitle "Study: run" and the third as the source of each
  // sheet.
  const FloodProject project = PlanFloodProject(found, "run", "from here");
  std::vector<std::string> listed;
  for (const ProjectLayer& layer : project.layers) {
    listed.push_back(layer.group + " | " + layer.name + (layer.visible ? " | ticked" : "") +
                     (layer.group_visible ? " | group ticked" : ""));
  }
  // B leads with its 1 % chance although A comes first in both the grids and the rows. The
  // positions matter below: 0 cross sections, 1 and 2 lines and depth of B, 3 depth of A, 4 zones,
  // 5 floodplain, 6 terrain.
  EXPECT_EQ(listed, (std::vector<std::string>{
                        "Model | cross_sections | ticked | group ticked",
                        "B (P2) | Water surface elevation: B (P2) | ticked | group ticked",
                        "B (P2) | Depth (m): B (P2) | ticked | group ticked",
                        "A (P1) | Depth (m): A (P1) | ticked", "Flood zones | Flood zones",
                        "Floodplains | floodplain | ticked | group ticked",
                        " | Shaded terrain | ticked | group ticked"}));
  EXPECT_EQ(project.layers[0].labels.expression, "coalesce(\"station_text\", \"station\")");
  EXPECT_EQ(project.layers[1].kind, ProjectLayer::Kind::kLines);
  EXPECT_EQ(project.layers[1].legend_name, "Water surface elevation (ft)");
  // One category for each of the two zone rows.
  EXPECT_EQ(project.layers[4].floodplains.categories.size(), 2u);
  EXPECT_EQ(project.layers[6].kind, ProjectLayer::Kind::kShade);
  ASSERT_EQ(project.layouts.size(), 3u);
  const struct {
    const char* name;
    const char* title;
    // Indexes into project.layers. The floodplain layer, 5, is on none of the sheets, and a legend
    // is its sheet's list without 6. The percentage in a title comes from the row whose depth_file
    // matches the grid.
    std::vector<size_t> layers, legend;
  } sheets[] = {
      {"B (P2)", "Flood depth, 1 % annual chance: B (P2)", {1, 2, 0, 6}, {1, 2, 0}},
      {"A (P1)", "Flood depth, 10 % annual chance: A (P1)", {3, 0, 6}, {3, 0}},
      {"Flood zones", "Flood zones", {4, 0, 6}, {4, 0}},
  };
  for (size_t k = 0; k < 3; ++k) {
    const PrintLayout& layout = project.layouts[k];
    EXPECT_EQ(layout.name, sheets[k].name);
    EXPECT_EQ(layout.title, sheets[k].title);
    EXPECT_EQ(layout.subtitle, "Study: run");
    EXPECT_EQ(layout.layers, sheets[k].layers) << layout.name;
    EXPECT_EQ(layout.legend, sheets[k].legend) << layout.name;
    EXPECT_EQ(layout.source, "from here");
    EXPECT_EQ(layout.extent.xmin, 2);
    EXPECT_EQ(layout.extent.ymax, 6);
  }
}

// Water-surface lines whose profile no group holds (no floodplain rows name
// it) are listed on their own rather than left out.
TEST(ProjectPlan, LinesOfNoGroupAreListedOnTheirOwn) {
  FoundFiles found;
  found.grids = {Grid(Product::kDepth, "A", "water depth: A (P1)")};
  FoundVector lines;
  lines.role = Product::kWseLines;
  lines.source = "./floodplain.gpkg";
  lines.layer = "wse_lines";
  lines.geometry = "Line";
  lines.fields = {"elevation", "unit", "profile_id"};
  // No floodplain is given at all, so nothing links P9 to the group of A.
  lines.rows = {{"12", "m", "P9"}};
  found.lines = {lines};
  const FloodProject project = PlanFloodProject(found, "run");
  ASSERT_EQ(project.layers.size(), 2u);
  EXPECT_EQ(project.layers[1].kind, ProjectLayer::Kind::kLines);
  EXPECT_EQ(project.layers[1].group, "");
  // Outside a group the name has no profile after it, unlike "Water surface elevation: B (P2)" in
  // the test above.
  EXPECT_EQ(project.layers[1].name, "Water surface elevation");
  EXPECT_EQ(project.layers[1].source, "./floodplain.gpkg|layername=wse_lines");
}

}  // namespace
