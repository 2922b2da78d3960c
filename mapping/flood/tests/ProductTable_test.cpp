/*
 * Checks that products, file names, role names and manifest lines convert into one another without
 * ambiguity, and that a run's options lead to the expected outputs. The table tests build a file
 * name or manifest line from a row and read it back, then try names and lines that must be
 * refused. The plan tests pass a choice of products, the profiles and the units to PlanRun, and
 * compare the resulting files, summary columns, bands and titles. Each test builds its own inputs,
 * so none depends on another having run.
 */
#include "mapping/flood/ProductTable.h"

#include <gtest/gtest.h>

#include <set>

#include "mapping/flood/RunPlan.h"

namespace {

// Files are known by the table's name rules: a per-profile file by its
// prefix and extension around a stem that is not empty, a run's file by its
// whole name.
TEST(ProductTable, FilesAreKnownByTheirNames) {
  // The rows without a role are near misses: a profile's stem on a run's file, an empty stem, a
  // second extension, another letter case, a leading folder and a longer extension.
  static const struct {
    const char* name;
    std::optional<Product> role;
    const char* stem;
  } cases[] = {
      {"depth_PF_1.tif", Product::kDepth, "PF_1"},
      {"wse_Max_WS_-_100yr.tif", Product::kWse, "Max_WS_-_100yr"},
      {"velocity_Q100.tif", Product::kVelocity, "Q100"},
      {"hazard_Q100.tif", Product::kHazard, "Q100"},
      {"pac.tif", Product::kAnnualChance, ""},
      {"pct30.tif", Product::kThirtyYearChance, ""},
      {"floodplain.gpkg", Product::kFloodplain, ""},
      {"floodplains.gpkg", Product::kMergedFloodplains, ""},
      {"preview_PF_1.png", Product::kDepthPreview, "PF_1"},
      {"velocity_Q100.png", Product::kVelocityPreview, "Q100"},
      {"hazard_Q100.png", Product::kHazardPreview, "Q100"},
      {"summary.csv", Product::kSummary, ""},
      {"flood.qgz", Product::kProject, ""},
      {"hillshade.tif", Product::kHillshade, ""},
      {"plots.pdf", Product::kPlots, ""},
      {"report.pdf", Product::kReport, ""},
      {"report_A.pdf", std::nullopt, ""},
      {"depth_.tif", std::nullopt, ""},
      {"depth_PF_1.tif.aux.xml", std::nullopt, ""},
      {"Depth_PF_1.tif", std::nullopt, ""},
      {"sub/depth_PF_1.tif", std::nullopt, ""},
      {"pac.tiff", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    // Made anew for each name, so that the stem of the case before cannot pass for this one's. A
    // name without a role must leave it empty.
    std::string stem;
    EXPECT_EQ(ProductOfFile(c.name, &stem), c.role) << c.name;
    EXPECT_EQ(stem, c.stem) << c.name;
  }
}

// Every row's name rule gives back its own product, and no two rows share
// a role or a name rule. A layer's row names the GeoPackage of a file's row
// and no file of its own: its file is that row's, and no manifest lists it.
TEST(ProductTable, EveryRowNamesItsOwnFilesAndRole) {
  std::set<std::string> roles, rules, layers;
  for (const ProductRow& row : ProductTable()) {
    // The stem has an underscore of its own: depth_Q_100.tif must give back Q_100, not 100. A
    // run's file takes no stem, so its name must read back with an empty one.
    const std::string file = ProductFileName(row.product, "Q_100");
    if (row.layer) {
      EXPECT_TRUE(layers.insert(row.layer).second) << row.layer;
      EXPECT_EQ(ProductOfFile(file), Product::kFloodplain) << row.layer;
      EXPECT_EQ(ProductOfRole(row.role), std::nullopt) << row.role;
      EXPECT_TRUE(roles.insert(row.role).second) << row.role;
      // The file checks below do not fit a layer: its file name leads to the floodplain's product,
      // and its role is not one a manifest line can give. Its role still shares the set with the
      // file rows, so a clash between the two kinds is caught.
      continue;
    }
    std::string stem;
    EXPECT_EQ(ProductOfFile(file, &stem), row.product) << file;
    EXPECT_EQ(stem, row.per_profile ? "Q_100" : "") << file;
    EXPECT_EQ(ProductOfRole(row.role), row.product) << row.role;
    EXPECT_TRUE(roles.insert(row.role).second) << row.role;
    // Prefix and extension count together, since a velocity grid and its preview differ only in
    // the extension. The bar keeps two pairs apart that would join to the same text.
    EXPECT_TRUE(rules.insert(std::string(row.prefix) + "|" + row.extension).second) << file;
    Product read = Product::kSummary;
    std::string listed;
    ASSERT_TRUE(ReadManifestRole("# " + ManifestRoleLine(row.product, file), &read, &listed));
    EXPECT_EQ(read, row.product);
    EXPECT_EQ(listed, file);
  }
}

TEST(ProductTable, ManifestLinesThatAreNoRoleAreNotRead) {
  // In turn: an unknown role, no file after the colon, no colon, no leading "# ", a bare file name
  // and a header line of another kind.
  for (const char* line : {"# role sediment: sed.tif", "# role depth:", "# role depth",
                           "role depth: depth_A.tif", "depth_A.tif", "# profiles: A (P1)"}) {
    Product product = Product::kSummary;
    // A marker that shows whether a refused line has overwritten the caller's file name.
    std::string file = "untouched";
    EXPECT_FALSE(ReadManifestRole(line, &product, &file)) << line;
    EXPECT_EQ(file, "untouched") << line;
  }
}

// The plan of each choice of options: the files of each profile in the
// table's order, then the run's, and the summary's columns with them.
TEST(RunPlan, PlansTheFilesOfTheOptionsChosen) {
  ProductChoice plain;
  ProductChoice everything;
  everything.wse = everything.velocity = everything.chance = true;
  everything.hazard = HazardScheme::kUk;
  everything.report = true;
  // Copied once everything is complete, so the two differ only in the three outputs switched off
  // here.
  ProductChoice quiet = everything;
  quiet.preview = quiet.plots = quiet.report = false;
  ProductChoice layers = plain;  // layers of floodplain.gpkg, no files
  // Of these three, chance accounts for pac.tif, pct30.tif and the one extra column; zones and
  // wse_lines add neither a file nor a column.
  layers.chance = layers.zones = layers.wse_lines = true;
  layers.hillshade = false;
  const struct {
    const char* name;
    ProductChoice choice;
    const char* files;
    size_t columns;  // velocity (2), hazard classes, chance (1)
  } cases[] = {
      {"plain", plain,
       "depth_A.tif preview_A.png depth_B.tif preview_B.png summary.csv floodplain.gpkg "
       "flood.qgz hillshade.tif plots.pdf ",
       0},
      {"everything", everything,
       "depth_A.tif wse_A.tif preview_A.png velocity_A.tif velocity_A.png hazard_A.tif "
       "hazard_A.png depth_B.tif wse_B.tif preview_B.png velocity_B.tif velocity_B.png "
       "hazard_B.tif hazard_B.png pac.tif pct30.tif summary.csv floodplain.gpkg flood.qgz "
       "hillshade.tif plots.pdf report.pdf ",
       2 + 4 + 1},
      {"no previews, plots or report", quiet,
       "depth_A.tif wse_A.tif velocity_A.tif hazard_A.tif depth_B.tif wse_B.tif velocity_B.tif "
       "hazard_B.tif pac.tif pct30.tif summary.csv floodplain.gpkg flood.qgz hillshade.tif ",
       2 + 4 + 1},
      {"zones and lines, no hillshade", layers,
       "depth_A.tif preview_A.png depth_B.tif preview_B.png pac.tif pct30.tif summary.csv "
       "floodplain.gpkg flood.qgz plots.pdf ",
       1},
  };
  FloodUnits units;
  units.length = "ft";
  for (const auto& c : cases) {
    // Each profile is a label and a file stem: A (P1) is for people to read, A goes into
    // depth_A.tif.
    RunPlan plan = PlanRun(c.choice, {{"A (P1)", "A"}, {"B (P2)", "B"}}, units);
    // Gives each output its two locations, which the loop below compares: depth_A.tif is written
    // at work/depth_A.tif and named out/depth_A.tif.
    RegisterOutputs(plan, [](const std::string& file) { return "work/" + file; }, "out");
    std::string files;
    for (const OutputPlan& output : plan.outputs) {
      files += output.file + " ";
      EXPECT_EQ(output.path, "work/" + output.file);
      EXPECT_EQ(output.name, "out/" + output.file);
    }
    // Compared as one text, so a change in the order of the outputs fails as well as a missing or
    // extra file.
    EXPECT_EQ(files, c.files) << c.name;
    const ProductColumns columns = plan.Columns();
    // A flag counts as 0 or 1 and velocity stands for two columns. With everything chosen, the UK
    // scheme's four classes make it 2 + 4 + 1 = 7.
    EXPECT_EQ((columns.velocity ? 2 : 0) + columns.hazard_labels.size() + columns.chance,
              c.columns)
        << c.name;
  }
}

TEST(RunPlan, BandsAndTitlesNameTheProfileAndUnit) {
  ProductChoice choice;
  choice.wse = choice.velocity = true;
  choice.hazard = HazardScheme::kAidr;
  FloodUnits units;
  units.length = "m";
  const RunPlan plan = PlanRun(choice, {{"PF 1 (P001)", "PF_1"}}, units);
  // The velocity unit follows from the length unit, m giving m/s. Hazard cells hold class numbers,
  // so that band has no unit but six categories, one for each AIDR class.
  const struct {
    Product product;
    const char* description;
    const char* unit;
    size_t classes;
  } grids[] = {
      {Product::kDepth, "water depth: PF 1 (P001)", "m", 0},
      {Product::kWse, "water surface elevation: PF 1 (P001)", "m", 0},
      {Product::kVelocity, "flow velocity: PF 1 (P001)", "m/s", 0},
      {Product::kHazard, "flood hazard, AIDR 7-3 combined hazard curves (H1-H6): PF 1 (P001)", "",
       6},
  };
  for (const auto& g : grids) {
    const OutputPlan* output = plan.Find(g.product, 0);
    // Stops the test here, as the lines below read through the pointer.
    ASSERT_NE(output, nullptr) << g.description;
    EXPECT_EQ(output->band.description, g.description);
    EXPECT_EQ(output->band.unit, g.unit);
    EXPECT_EQ(output->band.categories.size(), g.classes) << g.description;
  }
  // Titles put the profile's label first, whereas band descriptions put it last.
  EXPECT_EQ(plan.Find(Product::kDepthPreview, 0)->title, "PF 1 (P001): water depth");
  EXPECT_EQ(plan.Find(Product::kVelocityPreview, 0)->title, "PF 1 (P001): flow velocity");
  EXPECT_EQ(plan.Find(Product::kHazardPreview, 0)->title,
            "PF 1 (P001): flood hazard, AIDR 7-3 combined hazard curves (H1-H6)");
  // Chance was not chosen, so the plan holds no such output and the search gives null.
  EXPECT_EQ(plan.Find(Product::kAnnualChance), nullptr);
  EXPECT_EQ(plan.Find(Product::kDepth), nullptr);  // a profile's, not the run's
}

}  // namespace
