#include "mapping/core/OutputTarget.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "mapping/core/MapError.h"
#include "mapping/tests/TestFolder.h"

namespace {

namespace fs = std::filesystem;
const std::vector<std::string> kLayers = {"reaches", "cross_sections"};

std::string Refusal(const std::string& target, OutputTarget::Kind kind, bool overwrite,
                    const std::string& input) {
  try {
    OutputTarget output(target, kind, overwrite, input, kLayers);
  } catch (const MapError& error) {
    return error.what();
  }
  return "";
}

TEST(OutputTarget, WritesBesideAndRenamesOnlyWhenComplete) {
  std::string dir = MakeTestFolder("target");
  WriteFile(dir + "/in.sdf", "export");
  {
    OutputTarget target(dir + "/out.gpkg", OutputTarget::Kind::kFile, false, dir + "/in.sdf",
                        kLayers);
    EXPECT_EQ(fs::path(target.PartialPath()).parent_path(), fs::path(dir));
    EXPECT_TRUE(target.PartialPath().ends_with(".gpkg"));
    WriteFile(target.PartialPath(), "half");
    WriteFile(target.PartialPath() + "-journal", "journal");
    // Not committed: nothing is left behind.
  }
  EXPECT_EQ(Listing(dir), "in.sdf ");
  {
    OutputTarget target(dir + "/out.gpkg", OutputTarget::Kind::kFile, false, dir + "/in.sdf",
                        kLayers);
    WriteFile(target.PartialPath(), "whole");
    target.Commit();
  }
  EXPECT_EQ(Listing(dir), "in.sdf out.gpkg ");
  EXPECT_EQ(ReadFile(dir + "/out.gpkg"), "whole");
}

TEST(OutputTarget, ReplacesOnlyWithOverwrite) {
  std::string dir = MakeTestFolder("overwrite");
  WriteFile(dir + "/in.sdf", "export");
  WriteFile(dir + "/out.gpkg", "old");
  EXPECT_EQ(Refusal(dir + "/out.gpkg", OutputTarget::Kind::kFile, false, dir + "/in.sdf"),
            dir + "/out.gpkg: exists; give --overwrite to replace it");
  {
    OutputTarget target(dir + "/out.gpkg", OutputTarget::Kind::kFile, true, dir + "/in.sdf",
                        kLayers);
    WriteFile(target.PartialPath(), "failed half way");
    // A failure: the old output stays as it was.
  }
  EXPECT_EQ(ReadFile(dir + "/out.gpkg"), "old");

  // A folder of layer files is replaced as a whole.
  fs::create_directory(dir + "/layers");
  WriteFile(dir + "/layers/reaches.shp", "old");
  WriteFile(dir + "/layers/reaches.dbf", "old");
  {
    OutputTarget target(dir + "/layers", OutputTarget::Kind::kFolder, true, dir + "/in.sdf",
                        kLayers);
    fs::create_directory(target.PartialPath());
    WriteFile(target.PartialPath() + "/cross_sections.geojson", "new");
    target.Commit();
  }
  EXPECT_EQ(Listing(dir + "/layers"), "cross_sections.geojson ");
  EXPECT_EQ(Listing(dir), "in.sdf layers out.gpkg ");
}

TEST(OutputTarget, Refusals) {
  std::string dir = MakeTestFolder("refusals");
  WriteFile(dir + "/in.sdf", "export");
  fs::create_symlink(dir + "/in.sdf", dir + "/link.sdf");
  fs::create_directory(dir + "/home");
  WriteFile(dir + "/home/notes.txt", "mine");
  WriteFile(dir + "/home/reaches.shp", "layer");
  fs::create_directory(dir + "/mixed");
  WriteFile(dir + "/mixed/reaches.geojson", "layer");
  // The input itself, under a layer's name.
  fs::create_hard_link(dir + "/in.sdf", dir + "/mixed/reaches.sdf");
  using K = OutputTarget::Kind;
  struct {
    std::string target;
    K kind;
    std::string refusal;
  } cases[] = {
      {"", K::kFile, "the output name is empty"},
      {dir + "/no/such/out.gpkg", K::kFile,
       dir + "/no/such/out.gpkg: its folder '" + dir + "/no/such' does not exist"},
      {dir + "/in.sdf", K::kFile, dir + "/in.sdf: is the input file itself"},
      {dir + "/link.sdf", K::kFile, dir + "/link.sdf: is the input file itself"},
      {dir + "/home", K::kFile, dir + "/home: is a folder; the output of this format is one file"},
      {dir + "/home", K::kFolder,
       dir + "/home: is a folder that holds other files than map layers; not replaced"},
      {dir + "/mixed", K::kFolder,
       dir + "/mixed: is a folder that holds other files than map layers; not replaced"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Refusal(c.target, c.kind, true, dir + "/in.sdf"), c.refusal) << c.target;
  }
  EXPECT_EQ(ReadFile(dir + "/home/notes.txt"), "mine");
}

}  // namespace
