/*
 * Checks how a folder's files are found and given roles, and how they become a written project.
 * Real folders with dummy files are made for each case, since the search looks at the disk, but
 * the contents are never parsed: FakeProjectBackend makes up each layer from the file's role and
 * name. It also records every file it is asked to read, so a test can compare what was found with
 * what was passed on. Output, warnings and errors are compared as exact text.
 */
#include "mapping/project/FolderProject.h"

#include <gtest/gtest.h>

#include <sstream>

#include "mapping/core/MapError.h"
#include "mapping/core/OutputFolder.h"
#include "mapping/core/Warnings.h"
#include "mapping/project/ProjectBackend.h"
#include "mapping/tests/TestFolder.h"

namespace {

// Reads nothing from disk: each grid is what its role and name say.
class FakeProjectBackend : public ProjectBackend {
 public:
  // The call is recorded before the answer is made up, so `read` keeps the order in which the
  // files were asked for.
  FoundGrid ReadGrid(const ProjectFile& file) override {
    read.push_back(file);
    FoundGrid grid;
    grid.role = file.role;
    grid.file = file.file;
    grid.stem = file.stem;
    grid.extent = {0, 0, 10, 10, true};
    return grid;
  }
  std::vector<FoundVector> ReadFloodplains(const ProjectFile& file) override {
    read.push_back(file);
    FoundVector vector;
    vector.source = "./" + file.file;
    vector.layer = "floodplain";
    vector.geometry = "Polygon";
    vector.role = file.role;
    return {vector};
  }
  // With no model layers, the layer count in the report comes from the grids and floodplains
  // alone.
  std::vector<FoundVector> ReadModelLayers(const std::string&, const std::string&) override {
    return {};
  }
  // The XML is stored as plain text, which lets a test search the written file for a layer's path.
  void WriteProject(const std::string& path, const std::string&, const std::string& xml) override {
    WriteFile(path, xml);
  }
  std::vector<ProjectFile> read;
};

// Each file becomes "name=role/stem" and a space, with no slash when the stem is empty. The space
// follows the last file too, which is why the expected strings end in one.
std::string Files(const std::vector<ProjectFile>& files) {
  std::string text;
  for (const ProjectFile& file : files) {
    text += file.file + "=" + RowOf(file.role).role + (file.stem.empty() ? "" : "/" + file.stem) +
            " ";
  }
  return text;
}

// A folder whose manifest lists roles opens what the manifest lists (and is
// still there); a folder without one, or with an older manifest that lists
// only names, opens the files the table's name rules know.
TEST(FolderProject, TheManifestsRolesComeBeforeTheNames) {
  // In the "roles" case the unlisted depth_B.tif stays out although it exists, wse_gone.tif is
  // dropped because it is not on disk, and the preview's role yields no layer. In "not ours" the
  // first line lacks the mark, so its role line counts for nothing and depth_B.tif is found by
  // name. Expected files are in name order, not the manifest's, which puts pac.tif before
  // floodplain.gpkg.
  const std::string mark = std::string(OutputFolder::kManifestMark) + "\n";
  const struct {
    const char* name;
    std::string manifest;  // empty: none
    const char* files;
  } cases[] = {
      {"roles", mark + "# made by vadrel-map inundation\n# role depth: depth_A.tif\n"
                       "# role depth preview: preview_A.png\n# role annual chance: pac.tif\n"
                       "# role wse: wse_gone.tif\n# role floodplain: floodplain.gpkg\n"
                       "depth_A.tif\npreview_A.png\npac.tif\nwse_gone.tif\nfloodplain.gpkg\n",
       "depth_A.tif=depth/A floodplain.gpkg=floodplain pac.tif=annual chance "},
      {"names only", mark + "depth_A.tif\npac.tif\n",
       "depth_A.tif=depth/A depth_B.tif=depth/B floodplain.gpkg=floodplain "
       "floodplains.gpkg=merged floodplains pac.tif=annual chance velocity_B.tif=velocity/B "},
      {"no manifest", "",
       "depth_A.tif=depth/A depth_B.tif=depth/B floodplain.gpkg=floodplain "
       "floodplains.gpkg=merged floodplains pac.tif=annual chance velocity_B.tif=velocity/B "},
      {"not ours", "# made by hand\n# role depth: depth_A.tif\n",
       "depth_A.tif=depth/A depth_B.tif=depth/B floodplain.gpkg=floodplain "
       "floodplains.gpkg=merged floodplains pac.tif=annual chance velocity_B.tif=velocity/B "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a folder without the previous one's manifest, or "no manifest" would test
    // something else.
    const std::string dir = MakeTestFolder("folder-project");
    for (const char* file : {"depth_A.tif", "depth_B.tif", "velocity_B.tif", "preview_A.png",
                             "pac.tif", "floodplain.gpkg", "floodplains.gpkg", "notes.txt"}) {
      WriteFile(dir + "/" + file, "x");
    }
    // An empty string means that no manifest is written at all, which is not the same as an empty
    // manifest file.
    if (!c.manifest.empty()) WriteFile(dir + "/" + OutputFolder::kManifest, c.manifest);
    const std::vector<ProjectFile> files = FilesOfFolder(dir);
    EXPECT_EQ(Files(files), c.files);
    for (const ProjectFile& file : files) EXPECT_EQ(file.path, dir + "/" + file.file);
  }
}

TEST(FolderProject, WritesTheProjectOfTheFilesFound) {
  const std::string dir = MakeTestFolder("folder-project-write");
  WriteFile(dir + "/depth_A.tif", "x");
  WriteFile(dir + "/floodplain.gpkg", "x");
  FakeProjectBackend backend;
  std::ostringstream err;
  Warnings warnings(err);
  ProjectOptions options;
  options.folder = dir;
  options.out = "p.qgs";
  // The bare name "p.qgs" ends up inside the folder. The two layers are the depth grid and the
  // floodplain, one for each file.
  EXPECT_EQ(MakeFloodProject(options, backend, warnings), dir + "/p.qgs: 2 layers\n");
  EXPECT_EQ(Files(backend.read), "depth_A.tif=depth/A floodplain.gpkg=floodplain ");
  // The grid is named relative to the project, so folder and project can be moved together.
  EXPECT_NE(ReadFile(dir + "/p.qgs").find("./depth_A.tif"), std::string::npos);
  EXPECT_EQ(err.str(), "");
}

TEST(FolderProject, AFolderWithoutOutputsIsRefused) {
  const std::string dir = MakeTestFolder("folder-project-empty");
  WriteFile(dir + "/notes.txt", "x");
  FakeProjectBackend backend;
  std::ostringstream err;
  Warnings warnings(err);
  ProjectOptions options;
  options.folder = dir;
  try {
    MakeFloodProject(options, backend, warnings);
    // Reached only when nothing was thrown; without it the test would pass in silence.
    ADD_FAILURE() << "no error";
  } catch (const MapError& error) {
    EXPECT_EQ(std::string(error.what()),
              dir +
                  ": holds no flood outputs (depth_*.tif, wse_*.tif, velocity_*.tif, "
                  "hazard_*.tif, pac.tif, pct30.tif, floodplain.gpkg, hillshade.tif, "
                  "floodplains.gpkg): "
                  "there is nothing to open in a project");
  }
  // options.out was left unset, so this looks for the default name: the refusal must come before
  // anything is written.
  EXPECT_FALSE(std::filesystem::exists(dir + "/flood.qgz"));
}

}  // namespace
