// The command line of compare; its runs are tested through the program by
// mapping/tests/compare_test.py, with GDAL's readers.
#include "mapping/app/CompareCommand.h"

#include <gtest/gtest.h>

#include "mapping/app/CommandLine.h"
#include "mapping/app/tests/UsageErrors.h"

TEST(CompareCommand, ParsesItsOptions) {
  const CommandLine line =
      ParseCommandLine({"compare", "observed.gpkg", "floodplain.gpkg", "--out=agree.tif", "--csv",
                        "--profile", "PF 1", "--layer", "floodplain", "--resolution", "2.5", "-co",
                        "COMPRESS=ZSTD", "--overwrite", "-q", "--allow-remote"});
  EXPECT_EQ(line.command, "compare");
  const CompareArguments& compare = std::get<CompareArguments>(line.arguments);
  const ComparisonOptions& o = compare.options;
  EXPECT_EQ(o.reference, "observed.gpkg");
  EXPECT_EQ(o.map, "floodplain.gpkg");
  EXPECT_EQ(o.out, "agree.tif");
  EXPECT_TRUE(compare.csv && o.overwrite && line.global.quiet && compare.allow_remote);
  EXPECT_EQ(o.selection.profile, "PF 1");
  EXPECT_EQ(o.selection.layer, "floodplain");
  EXPECT_EQ(o.resolution, 2.5);
  EXPECT_EQ(compare.creation_options, std::vector<std::string>{"COMPRESS=ZSTD"});
  EXPECT_TRUE(ParsedAs<CompareArguments>({"compare", "a.tif", "b.tif"}).options.out.empty());
  const ComparisonOptions& none = ParsedAs<CompareArguments>({"compare", "a.tif", "b.tif"}).options;
  EXPECT_FALSE(none.selection_a.layer || none.selection_b.layer || none.selection_a.profile ||
               none.selection_b.profile);
  EXPECT_EQ(none.max_cells, kComparisonMaxCells);
}

// Each map's own layer and profile, beside the shared ones, and the limit.
TEST(CompareCommand, ParsesEachMapsOptions) {
  const ComparisonOptions o = ParsedAs<CompareArguments>(
      {"compare", "first.gpkg", "second.gpkg", "--profile-a", "PF 1", "--profile-b=Max WS - 100yr",
       "--layer-a=plains", "--layer-b", "extent", "--profile", "P003", "--max-cells", "2e9"})
      .options;
  EXPECT_EQ(o.selection_a.profile, "PF 1");
  EXPECT_EQ(o.selection_b.profile, "Max WS - 100yr");
  EXPECT_EQ(o.selection_a.layer, "plains");
  EXPECT_EQ(o.selection_b.layer, "extent");
  EXPECT_EQ(o.selection.profile, "P003");
  EXPECT_EQ(o.max_cells, 2'000'000'000u);
}

TEST(CompareCommand, UsageErrors) {
  ExpectUsageErrors({
      {{"compare", "a.tif"}, "compare needs A and B (two flood maps)"},
      {{"compare", "a.tif", "b.tif", "c.tif"}, "compare needs A and B (two flood maps)"},
      {{"compare", "a", "b", "--resolution", "0"},
       "--resolution needs a number greater than 0, not '0'"},
      {{"compare", "a", "b", "--resolution", "fine"},
       "--resolution needs a number greater than 0, not 'fine'"},
      {{"compare", "a", "b", "--out"}, "--out needs a value"},
      {{"compare", "a", "b", "--out="}, "--out needs a file name"},
      {{"compare", "a", "b", "--out", "-"},
       "--out writes a GeoTIFF file: give its name, not standard output"},
      {{"compare", "a", "b", "--profile", "x", "--profile", "y"}, "compare takes one --profile"},
      {{"compare", "a", "b", "--profile-b", "x", "--profile-b=y"}, "compare takes one --profile-b"},
      {{"compare", "a", "b", "--profile-a"}, "--profile-a needs a value"},
      {{"compare", "a", "b", "--max-cells", "0"},
       "--max-cells needs a whole number greater than 0, not '0'"},
      {{"inundation", "a", "b", "c", "--layer-a", "x"}, "--layer-a is not an option of inundation"},
      {{"inundation", "a", "b", "c", "--profile-b", "x"},
       "--profile-b is not an option of inundation"},
      {{"compare", "a", "b", "--wse"}, "--wse is not an option of compare"},
      {{"compare", "a", "b", "--crs", "EPSG:4326"}, "--crs is not an option of compare"},
      {{"project", "dir", "--allow-remote"}, "--allow-remote is not an option of project"},
      {{"inundation", "a", "b", "c", "--csv"}, "--csv is not an option of inundation"},
      {{"layers", "a", "b", "--out", "x"}, "--out is not an option of layers"},
  });
}
