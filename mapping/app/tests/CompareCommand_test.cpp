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
  EXPECT_EQ(line.command, CommandLine::Command::kCompare);
  EXPECT_EQ(line.input, "observed.gpkg");
  EXPECT_EQ(line.compared, "floodplain.gpkg");
  EXPECT_EQ(line.output, "agree.tif");
  EXPECT_TRUE(line.csv && line.overwrite && line.quiet && line.allow_remote);
  EXPECT_EQ(line.profiles, std::vector<std::string>{"PF 1"});
  EXPECT_EQ(line.layer, "floodplain");
  EXPECT_EQ(line.resolution, 2.5);
  EXPECT_EQ(line.creation_options, std::vector<std::string>{"COMPRESS=ZSTD"});
  EXPECT_TRUE(ParseCommandLine({"compare", "a.tif", "b.tif"}).output.empty());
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
      {{"compare", "a", "b", "--wse"}, "--wse is not an option of compare"},
      {{"compare", "a", "b", "--crs", "EPSG:4326"}, "--crs is not an option of compare"},
      {{"project", "dir", "--allow-remote"}, "--allow-remote is not an option of project"},
      {{"inundation", "a", "b", "c", "--csv"}, "--csv is not an option of inundation"},
      {{"layers", "a", "b", "--out", "x"}, "--out is not an option of layers"},
  });
}
