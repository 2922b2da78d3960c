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
                        "COMPRESS=ZSTD", "--overwrite", "-q"});
  EXPECT_EQ(line.command, CommandLine::Command::kCompare);
  EXPECT_EQ(line.input, "observed.gpkg");
  EXPECT_EQ(line.compared, "floodplain.gpkg");
  EXPECT_EQ(line.output, "agree.tif");
  EXPECT_TRUE(line.csv && line.overwrite && line.quiet);
  EXPECT_EQ(line.profiles, std::vector<std::string>{"PF 1"});
  EXPECT_EQ(line.layer, "floodplain");
  EXPECT_EQ(line.resolution, 2.5);
  EXPECT_EQ(line.creation_options, std::vector<std::string>{"COMPRESS=ZSTD"});
  EXPECT_TRUE(ParseCommandLine({"compare", "a.tif", "b.tif"}).output.empty());
  EXPECT_FALSE(line.max_cells || line.layer_a || line.layer_b || line.profile_a || line.profile_b);
}

// Each map's own layer and profile, beside the shared ones, and the limit.
TEST(CompareCommand, ParsesEachMapsOptions) {
  const CommandLine line = ParseCommandLine(
      {"compare", "first.gpkg", "second.gpkg", "--profile-a", "PF 1", "--profile-b=Max WS - 100yr",
       "--layer-a=plains", "--layer-b", "extent", "--profile", "P003", "--max-cells", "2e9"});
  EXPECT_EQ(line.profile_a, "PF 1");
  EXPECT_EQ(line.profile_b, "Max WS - 100yr");
  EXPECT_EQ(line.layer_a, "plains");
  EXPECT_EQ(line.layer_b, "extent");
  EXPECT_EQ(line.profiles, std::vector<std::string>{"P003"});
  EXPECT_EQ(line.max_cells, 2'000'000'000u);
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
      {{"inundation", "a", "b", "c", "--csv"}, "--csv is not an option of inundation"},
      {{"layers", "a", "b", "--out", "x"}, "--out is not an option of layers"},
  });
}
