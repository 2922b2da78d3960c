#include "mapping/flood/Inundation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "common/ProgramName.h"
#include "mapping/core/MapError.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/flood/FloodBackend.h"
#include "mapping/flood/ProductTable.h"
#include "mapping/flood/tests/FloodFakes.h"
#include "mapping/tests/SmallDisk.h"
#include "mapping/tests/TestFolder.h"

namespace {

const std::string kExport = std::string(TEST_DATA_DIR) + "/river_small.xml";

class FakeCrs : public MapCrs {
 public:
  explicit FakeCrs(std::string name) : name_(std::move(name)) {}
  std::string Name() const override { return name_; }
  std::string Wkt() const override { return "WKT " + name_; }
  bool Same(const MapCrs& other) const override { return other.Name() == name_; }
  // EPSG:4326 stands for every geographic system.
  CrsUnit Unit() const override { return {name_ == "EPSG:4326", name_ == "EPSG:4326" ? 0.0 : 1.0}; }

 private:
  std::string name_;
};

// The run's outside world in memory: a terrain model of a valley under the
// small export (x 1000..1400, y 2000..2400, cells of 10 units), 100 at its
// channel (x 1200) and rising 0.08 a unit to either side, as the export's
// ground lines do (a flat model would lie 8 below most of their points, an
// offset the terrain check stops for); systems named by their text,
// transformations that shift nothing but are counted.
class FakeBackend : public FloodBackend {
 public:
  explicit FakeBackend(std::optional<std::string> terrain_crs) {
    if (terrain_crs) terrain_crs_ = std::make_unique<FakeCrs>(*terrain_crs);
    store_.write_files = true;
  }

  std::unique_ptr<TerrainSource> OpenTerrain(const std::string&) override {
    return std::make_unique<FakeTerrain>(
        GridGeometry{{1000, 10, 0, 2400, 0, -10}, 40, 40},
        [](int col, int) { return static_cast<float>(100 + 0.08 * std::fabs(10 * col - 195)); },
        terrain_crs_.get());
  }
  std::unique_ptr<MapCrs> CrsFromUserInput(const std::string& text, std::string* error) override {
    if (text.rfind("EPSG:", 0) == 0) return std::make_unique<FakeCrs>(text);
    *error = "unknown";
    return nullptr;
  }
  std::unique_ptr<MapCrs> CrsFromRequest(const CrsRequest& request, std::string* error) override {
    // The small export's header names state plane zone 3702 in US feet.
    if (request.kind == CrsRequest::Kind::kStatePlane)
      return std::make_unique<FakeCrs>("EPSG:2272");
    *error = request.reason;
    return nullptr;
  }
  PointMap Transformation(const MapCrs& from, const MapCrs& to) override {
    transformations.push_back(from.Name() + " to " + to.Name());
    return [](XY p) { return p; };
  }
  std::unique_ptr<GridStore> Grids(const std::string& crs_wkt) override {
    output_wkt = crs_wkt;
    return std::make_unique<Forwarding>(store_);
  }
  std::unique_ptr<FloodplainSink> Floodplain(const std::string& path, const std::string&,
                                             const std::string&, const FloodUnits&,
                                             const ProductColumns&) override {
    std::ofstream(path) << "floodplain\n";
    return std::make_unique<FakeFloodplain>();
  }
  void Project(const ProjectRequest& request) override {
    project = request;
    std::ofstream(request.path) << "project\n";
  }
  void Report(const ReportRequest& request) override {
    report = request;
    std::ofstream(request.path) << "report\n";
  }

  const FakeGridStore& Store() const { return store_; }
  std::vector<std::string> transformations;
  std::string output_wkt;
  ProjectRequest project;
  ReportRequest report;

 private:
  class Forwarding : public GridStore {
   public:
    explicit Forwarding(FakeGridStore& store) : store_(store) {}
    std::unique_ptr<GridFile> Create(const std::string& path, const std::string& name,
                                     const GridGeometry& grid, int strip_rows,
                                     const GridBand& band) override {
      return store_.Create(path, name, grid, strip_rows, band);
    }
    std::unique_ptr<GridFile> Open(const std::string& path) override { return store_.Open(path); }
    void Publish(const std::string& source, const std::string& target, const std::string& name,
                 const ProgressStep& progress) override {
      store_.Publish(source, target, name, progress);
    }
    void SaveImage(const RgbaImage& image, const std::string& path,
                   const std::string& name) override {
      store_.SaveImage(image, path, name);
    }
    void PublishHillshade(const std::string& source, const std::string& target,
                          const std::string& name, const GridBand& band, double scale,
                          const ProgressStep& progress) override {
      store_.PublishHillshade(source, target, name, band, scale, progress);
    }

   private:
    FakeGridStore& store_;
  };

  std::unique_ptr<FakeCrs> terrain_crs_;
  FakeGridStore store_;
};

InundationOptions Options(const std::string& dir) {
  InundationOptions options;
  options.input = kExport;
  options.terrain = "dem";
  options.output = dir + "/maps";
  return options;
}

struct RunResult {
  std::string summary, err;
};

RunResult MapSmall(FakeBackend& backend, const InundationOptions& options) {
  std::ostringstream err;
  Warnings warnings(err);
  TerminalProgress progress(err, false);
  RunResult run;
  run.summary = MapInundation(options, backend, warnings, progress);
  run.err = err.str();
  return run;
}

}  // namespace

// Every output of every profile lands in the folder under the profile's
// description, with the summary the run returns (its columns in the
// header's feet, the file beside the alias and ID); the grids' bands say
// what they hold and in which unit; nothing else stays behind.
TEST(InundationRun, WritesEveryOutputAndTheSummary) {
  const std::string dir = MakeTestFolder("run");
  FakeBackend backend("EPSG:2272");
  InundationOptions options = Options(dir);
  options.write_wse = true;
  std::ofstream(dir + "/river.gpkg") << "layers\n";
  options.layers = dir + "/river.gpkg";
  const RunResult run = MapSmall(backend, options);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(dir + "/maps/summary.csv"), run.summary);
  // The project opens every grid and the floodplains, the model's layers
  // beside the folder.
  std::string opened;
  for (const ProjectFile& file : backend.project.files) opened += file.file + " ";
  EXPECT_EQ(opened,
            "depth_PF_1.tif wse_PF_1.tif depth_Max_WS_-_100yr.tif wse_Max_WS_-_100yr.tif "
            "floodplain.gpkg hillshade.tif ");
  EXPECT_EQ(backend.project.layers_relative, "../river.gpkg");
  EXPECT_EQ(backend.project.name, dir + "/maps/flood.qgz");
  EXPECT_EQ(ReadFile(dir + "/maps/flood.qgz"), "project\n");
  EXPECT_EQ(run.summary.substr(0, run.summary.find('\n')),
            "profile_id,alias,description,depth_file,area_ft2,volume_ft3,max_depth_ft,"
            "mean_depth_ft,dem_coverage_pct,complete");
  EXPECT_NE(run.summary.find("\nP001,PF_1,PF 1,depth_PF_1.tif,"), std::string::npos) << run.summary;
  EXPECT_NE(run.summary.find("\nP002,Max_WS___1,Max WS - 100yr,depth_Max_WS_-_100yr.tif,"),
            std::string::npos);
  EXPECT_EQ(Listing(dir + "/maps"),
            "depth_Max_WS_-_100yr.tif depth_PF_1.tif flood.qgz floodplain.gpkg hillshade.tif "
            "plots.pdf "
            "preview_Max_WS_-_100yr.png "
            "preview_PF_1.png summary.csv vadrel-map-manifest.txt wse_Max_WS_-_100yr.tif "
            "wse_PF_1.tif ");
  std::string bands;
  for (const auto& [path, grid] : backend.Store().published) {
    bands += path.substr(path.rfind('/') + 1) + ": " + grid.band.description + " [" +
             grid.band.unit + "]\n";
  }
  EXPECT_EQ(bands,
            "depth_Max_WS_-_100yr.tif: water depth: Max WS - 100yr (P002) [ft]\n"
            "depth_PF_1.tif: water depth: PF 1 (P001) [ft]\n"
            "hillshade.tif: shaded terrain []\n"
            "wse_Max_WS_-_100yr.tif: water surface elevation: Max WS - 100yr (P002) [ft]\n"
            "wse_PF_1.tif: water surface elevation: PF 1 (P001) [ft]\n");
  EXPECT_TRUE(backend.transformations.empty());
  EXPECT_EQ(backend.output_wkt, "WKT EPSG:2272");
}

// The export's system (its header's, or --crs) against the terrain model's:
// transformed when they differ, warned about when one is missing, the
// outputs in the terrain model's system when it has one.
// The run's plan names exactly the files it writes: the manifest lists a
// role for each file in the folder and for nothing else, each role is the
// one the product table's name rule gives that file, and the project is
// handed every file it opens with the role the run gave it.
TEST(InundationRun, ThePlanNamesExactlyTheFilesWrittenAndTheProjectGetsTheirRoles) {
  const struct {
    const char* name;
    bool wse, velocity, preview;
    std::optional<HazardScheme> hazard;
    std::vector<std::pair<std::string, double>> chances;
  } cases[] = {
      {"plain", false, false, true, std::nullopt, {}},
      {"everything", true, true, true, HazardScheme::kUk, {{"PF 1", 10}, {"Max WS - 100yr", 1}}},
      {"no previews", true, false, false, HazardScheme::kAidr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeTestFolder(std::string("plan-") + c.name);
    FakeBackend backend("EPSG:2272");
    InundationOptions options = Options(dir);
    options.write_wse = c.wse;
    options.write_velocity = c.velocity;
    options.preview = c.preview;
    options.hazard = c.hazard;
    options.chances = c.chances;
    MapSmall(backend, options);
    std::istringstream manifest(ReadFile(dir + "/maps/vadrel-map-manifest.txt"));
    std::map<std::string, Product> roles;
    std::string listed, line;
    while (std::getline(manifest, line)) {
      Product role;
      std::string file;
      if (ReadManifestRole(line, &role, &file)) {
        EXPECT_TRUE(roles.emplace(file, role).second) << file;
        EXPECT_EQ(ProductOfFile(file), role) << file;
        listed += file + " ";
      }
    }
    std::string written;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/maps")) {
      const std::string file = entry.path().filename().string();
      if (file != "vadrel-map-manifest.txt") written += file + " ";
    }
    std::vector<std::string> sorted_listed, sorted_written;
    for (std::istringstream in(listed); in >> line;) sorted_listed.push_back(line);
    for (std::istringstream in(written); in >> line;) sorted_written.push_back(line);
    std::sort(sorted_listed.begin(), sorted_listed.end());
    std::sort(sorted_written.begin(), sorted_written.end());
    EXPECT_EQ(sorted_listed, sorted_written);
    size_t shown = 0;
    for (const auto& [file, role] : roles) {
      shown += RowOf(role).style.look != ProjectStyle::Look::kNone;
    }
    EXPECT_EQ(backend.project.files.size(), shown);
    for (const ProjectFile& file : backend.project.files) {
      ASSERT_EQ(roles.count(file.file), 1u) << file.file;
      EXPECT_EQ(file.role, roles.at(file.file)) << file.file;
      // Read where the run wrote it, in its work folder, before the commit.
      EXPECT_TRUE(file.path.ends_with("/" + file.file)) << file.path;
      EXPECT_NE(file.path, dir + "/maps/" + file.file);
    }
  }
}

TEST(InundationRun, PlacesTheExportOnTheTerrain) {
  const struct {
    const char* name;
    std::optional<std::string> option, terrain;
    std::vector<std::string> transformations;
    std::string wkt, warning;
  } cases[] = {
      {"same", std::nullopt, "EPSG:2272", {}, "WKT EPSG:2272", ""},
      {"different", std::nullopt, "EPSG:6565", {"EPSG:2272 to EPSG:6565"}, "WKT EPSG:6565", ""},
      {"--crs", "EPSG:6565", "EPSG:6565", {}, "WKT EPSG:6565", ""},
      {"terrain without",
       std::nullopt,
       std::nullopt,
       {},
       "WKT EPSG:2272",
       "terrain: the terrain model has no coordinate system: it is taken "
       "to be the export's, EPSG:2272\n"},
  };
  for (const auto& c : cases) {
    const std::string dir = MakeTestFolder("crs");
    FakeBackend backend(c.terrain);
    InundationOptions options = Options(dir);
    options.crs = c.option;
    const RunResult run = MapSmall(backend, options);
    EXPECT_EQ(backend.transformations, c.transformations) << c.name;
    EXPECT_EQ(backend.output_wkt, c.wkt) << c.name;
    EXPECT_EQ(run.err, c.warning.empty() ? "" : ProgramName() + ": warning: " + c.warning)
        << c.name;
  }
}

// A --crs that names no system stops the run before any output.
TEST(InundationRun, UnknownCrsStopsTheRun) {
  const std::string dir = MakeTestFolder("bad-crs");
  FakeBackend backend("EPSG:2272");
  InundationOptions options = Options(dir);
  options.crs = "bogus";
  EXPECT_THROW(
      {
        try {
          MapSmall(backend, options);
        } catch (const MapError& error) {
          EXPECT_STREQ(error.what(), "--crs 'bogus': unknown");
          throw;
        }
      },
      MapError);
  EXPECT_EQ(Listing(dir), "");
}

// A geographic system whose coordinates cannot be degrees is refused on
// either side, saying what to give instead, before anything is written: the
// areas on such a system would be nonsense (negative, in square degrees).
TEST(InundationRun, GeographicSystemsOfProjectedNumbersAreRefused) {
  const std::string dir = MakeTestFolder("degrees");
  struct {
    std::optional<std::string> terrain_crs, crs;
    std::string start, end;
  } cases[] = {
      {"EPSG:4326", std::nullopt,
       "terrain: its coordinate system, EPSG:4326, is geographic, but its cells lie at x 1000.00 "
       "to "
       "1400.00, y 2000.00 to 2400.00: beyond 360 degrees of longitude and 90 of latitude, so no "
       "longitudes and latitudes",
       ": give the terrain model its projected system (gdal_edit.py -a_srs)"},
      {"EPSG:2272", "EPSG:4326",
       kExport + ": --crs 'EPSG:4326' is geographic, but the cross sections lie at x ",
       ": beyond 360 degrees of longitude and 90 of latitude, so no longitudes and latitudes: "
       "give the export's projected system with --crs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    FakeBackend backend(c.terrain_crs);
    InundationOptions options = Options(dir);
    options.crs = c.crs;
    try {
      MapSmall(backend, options);
      ADD_FAILURE() << "mapped";
    } catch (const MapError& error) {
      const std::string what = error.what();
      EXPECT_EQ(what.substr(0, c.start.size()), c.start);
      EXPECT_TRUE(what.ends_with(c.end)) << what;
    }
    EXPECT_EQ(Listing(dir), "");
  }
}

// A run describes the whole folder: a rerun that maps fewer profiles, or no
// water surface grids, is refused while the earlier run's other outputs are
// there, and with --overwrite leaves only its own outputs beside the user's.
TEST(InundationRun, ARerunLeavesOneConsistentFolder) {
  const std::string dir = MakeTestFolder("rerun");
  FakeBackend backend("EPSG:2272");
  InundationOptions options = Options(dir);
  options.write_wse = true;
  MapSmall(backend, options);
  WriteFile(dir + "/maps/notes.txt", "mine");
  const std::string before = Listing(dir + "/maps");
  const std::string summary = ReadFile(dir + "/maps/summary.csv");

  options.write_wse = false;
  options.profiles = {"PF_1"};
  EXPECT_THROW(
      {
        try {
          MapSmall(backend, options);
        } catch (const MapError& error) {
          EXPECT_STREQ(
              error.what(),
              (dir + "/maps: holds outputs of an earlier run that this run does not write "
                     "(wse_PF_1.tif, depth_Max_WS_-_100yr.tif, wse_Max_WS_-_100yr.tif, "
                     "preview_Max_WS_-_100yr.png); beside this run's they would contradict "
                     "its summary: give --overwrite to remove them, or another folder")
                  .c_str());
          throw;
        }
      },
      MapError);
  EXPECT_EQ(Listing(dir + "/maps"), before);
  EXPECT_EQ(ReadFile(dir + "/maps/summary.csv"), summary);

  options.overwrite = true;
  const RunResult run = MapSmall(backend, options);
  EXPECT_EQ(Listing(dir + "/maps"),
            "depth_PF_1.tif flood.qgz floodplain.gpkg hillshade.tif notes.txt plots.pdf "
            "preview_PF_1.png "
            "summary.csv vadrel-map-manifest.txt ");
  EXPECT_EQ(ReadFile(dir + "/maps/summary.csv"), run.summary);
  EXPECT_EQ(run.summary.find("Max WS"), std::string::npos);
  const std::string manifest = ReadFile(dir + "/maps/vadrel-map-manifest.txt");
  EXPECT_NE(manifest.find("# profiles: PF 1 (P001)\n"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("\ndepth_PF_1.tif\npreview_PF_1.png\nsummary.csv\nfloodplain.gpkg\n"),
            std::string::npos)
      << manifest;
}

// The water-surface lines go to the profile asked for, else the highest
// (no profile of the small export has a chance), every interval given or
// one unit; the manifest says which. The shaded terrain is published from
// the ground the flood pass read, not shaded for degrees.
TEST(InundationRun, WaterSurfaceLinesOfTheProfileChosen) {
  const struct {
    std::string profile;
    std::optional<double> interval;
    const char* line;
  } cases[] = {
      {"", std::nullopt, "# water-surface lines: Max WS - 100yr (P002), every 1\n"},
      {"PF_1", 0.25, "# water-surface lines: PF 1 (P001), every 0.25\n"},
  };
  for (const auto& c : cases) {
    const std::string dir = MakeTestFolder("lines");
    FakeBackend backend("EPSG:2272");
    InundationOptions options = Options(dir);
    options.wse_lines = true;
    options.wse_lines_profile = c.profile;
    options.wse_interval = c.interval;
    MapSmall(backend, options);
    const std::string manifest = ReadFile(dir + "/maps/vadrel-map-manifest.txt");
    EXPECT_NE(manifest.find(c.line), std::string::npos) << manifest;
    EXPECT_EQ(backend.Store().shade_scale, 1);
    size_t shades = 0;
    for (const auto& [path, grid] : backend.Store().published) {
      if (!path.ends_with("/hillshade.tif")) continue;
      ++shades;
      EXPECT_EQ(grid.band.description, "shaded terrain");
      for (float ground : grid.cells) {
        EXPECT_TRUE(ground >= 100 && ground <= 100 + 0.08 * 205) << ground;
      }
    }
    EXPECT_EQ(shades, 1u);
  }
}

// The run's own text files on a disk that fills up as they are written: the
// failure names the file in the folder, as the user will find it, and says
// the disk is full; the folder keeps the earlier run's files as they were.
TEST(InundationRun, TextFilesOnAFullDiskNameTheOutput) {
  const std::string dir = MakeTestFolder("full-text");
  SmallDisk disk(dir + "/disk", 1024);
  if (!disk.Mounted()) {
    GTEST_SKIP() << "a small disk cannot be mounted here (" << disk.Failure()
                 << "): the test mounts a tmpfs, as root";
  }
  FakeBackend backend("EPSG:2272");
  InundationOptions options = Options(dir + "/disk");
  options.overwrite = true;
  MapSmall(backend, options);
  // The blocks the run's files take, the manifest's last.
  const unsigned long size = SmallDisk::BlockSize(dir + "/disk");
  unsigned long blocks = 0;
  for (const auto& entry : std::filesystem::directory_iterator(options.output)) {
    blocks += (entry.file_size() + size - 1) / size;
  }
  const std::string before = Listing(options.output);
  const std::string maps = options.output;
  const struct {
    unsigned long free;
    std::string failure;
  } cases[] = {
      {0, maps + "/summary.csv: cannot write it: Disk full"},
      {blocks - 1, maps + "/vadrel-map-manifest.txt: cannot write it: Disk full"},
      {blocks,
       maps + ": cannot write into the folder: Disk full; nothing of this run was moved into the "
              "folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.free);
    std::filesystem::remove(dir + "/disk/filler");
    disk.Fill("filler", c.free);
    std::string failure;
    try {
      MapSmall(backend, options);
    } catch (const MapError& error) {
      failure = error.what();
    }
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(Listing(maps), before);
  }
}
