// The run of a comparison over maps in memory: which grid it takes, what it
// refuses before any cell is read, the agreement grid put in place only
// whole. Through GDAL, on files, mapping/tests/compare_test.py runs it.
#include "mapping/compare/Comparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "mapping/core/MapError.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/tests/TestFolder.h"

namespace {

// A coordinate system known by its name.
class NamedCrs : public MapCrs {
 public:
  explicit NamedCrs(std::string name) : name_(std::move(name)) {}
  std::string Name() const override { return name_; }
  std::string Wkt() const override { return name_; }
  bool Same(const MapCrs& other) const override { return other.Name() == name_; }

 private:
  std::string name_;
};

GridGeometry Grid(double x0, double y1, double cell, int width, int height) {
  GridGeometry grid;
  grid.transform = {x0, cell, 0, y1, 0, -cell};
  grid.width = width;
  grid.height = height;
  return grid;
}

// What a map was asked, kept beyond the map's life.
struct Seen {
  std::string path;
  GridGeometry grid;   // of UseGrid
  std::string system;  // of UseSystem
  uint64_t cells_read = 0;
};

// A depth grid given by a function of the map coordinates, or rectangles of
// polygons; read on any north-up grid by the centres of its cells.
class FakeMap : public FloodMapSource {
 public:
  FakeMap(std::string path, GridGeometry grid, std::function<float(XY)> depth)
      : path_(std::move(path)), own_(grid), depth_(std::move(depth)), grid_map_(true) {
    seen_->path = path_;
  }
  FakeMap(std::string path, std::vector<MapExtent> polygons)
      : path_(std::move(path)), polygons_(std::move(polygons)) {
    seen_->path = path_;
  }

  const std::string& Path() const override { return path_; }
  bool IsGrid() const override { return grid_map_; }
  const GridGeometry& Grid() const override { return own_; }
  const std::string& DepthUnit() const override { return unit_; }
  bool HasProfiles() const override { return false; }
  const std::string& LayerName() const override { return layer_; }
  const MapCrs* Crs() const override { return crs_.get(); }
  void UseSystem(const MapCrs* crs) override { seen_->system = crs ? crs->Name() : "none"; }
  MapExtent Extent() const override {
    if (grid_map_) return ExtentOf(own_);
    MapExtent extent;
    for (const MapExtent& polygon : polygons_) extent = extent.Union(polygon);
    return extent;
  }
  void UseGrid(const GridGeometry& grid) override { grid_ = seen_->grid = grid; }
  void ReadRows(int row0, int rows, float* values) override {
    if (fail_at_row_ >= 0 && row0 + rows > fail_at_row_) throw MapError(path_, 0, "cannot read");
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < grid_.width; ++c) {
        const XY centre = grid_.ToMap({c + 0.5, row0 + r + 0.5});
        values[size_t(r) * grid_.width + c] = Value(centre);
      }
    }
    count_.cells += size_t(rows) * grid_.width;
    count_.with_data += size_t(rows) * grid_.width;
    seen_->cells_read = count_.cells;
  }
  MapDataCount DataCount() const override { return count_; }

  std::string unit_, layer_;
  std::unique_ptr<MapCrs> crs_;
  int fail_at_row_ = -1;
  std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();

 private:
  float Value(XY p) const {
    if (grid_map_) {
      const MapExtent extent = ExtentOf(own_);
      const bool inside =
          p.x > extent.xmin && p.x < extent.xmax && p.y > extent.ymin && p.y < extent.ymax;
      return inside ? depth_(p) : std::numeric_limits<float>::quiet_NaN();
    }
    for (const MapExtent& polygon : polygons_) {
      if (p.x > polygon.xmin && p.x < polygon.xmax && p.y > polygon.ymin && p.y < polygon.ymax) {
        return 1;
      }
    }
    return 0;
  }

  std::string path_;
  GridGeometry grid_;  // of UseGrid
  GridGeometry own_;
  std::function<float(XY)> depth_;
  bool grid_map_ = false;
  std::vector<MapExtent> polygons_;
  MapDataCount count_;
};

// The agreement grid as rows of classes, its finished file their bytes.
class FakeAgreement : public AgreementGrid {
 public:
  explicit FakeAgreement(std::vector<uint8_t>& classes) : classes_(classes) {}
  void WriteRows(int, int rows, const uint8_t* classes) override {
    classes_.insert(classes_.end(), classes, classes + size_t(rows) * width_);
  }
  void Finish(const std::string& path, const ProgressStep&) override {
    WriteFile(path, std::string(classes_.begin(), classes_.end()));
  }
  int width_ = 0;

 private:
  std::vector<uint8_t>& classes_;
};

class FakeBackend : public ComparisonBackend {
 public:
  std::unique_ptr<FloodMapSource> OpenMap(const std::string& path, const PolygonSelection&,
                                          uint64_t) override {
    auto found = maps.find(path);
    if (found == maps.end()) throw MapError(path, 0, "not a flood map");
    opened.push_back(found->second->seen_);
    return std::move(found->second);
  }
  CellAreas CellAreasOn(const GridGeometry& grid, const MapCrs*) override {
    return CellAreas(grid);
  }
  std::string AreaUnit(const MapCrs* crs) override { return crs ? "m2" : "units2"; }
  std::unique_ptr<AgreementGrid> CreateAgreement(const std::string&, const std::string&,
                                                 const GridGeometry& grid, const MapCrs*,
                                                 int) override {
    auto agreement = std::make_unique<FakeAgreement>(classes);
    agreement->width_ = grid.width;
    return agreement;
  }

  std::map<std::string, std::unique_ptr<FakeMap>> maps;
  std::vector<std::shared_ptr<Seen>> opened;
  std::vector<uint8_t> classes;
};

struct Outcome {
  ComparisonResult result;
  std::string failure;
  std::string warnings;
};

Outcome Compare(const ComparisonOptions& options, FakeBackend& backend) {
  std::ostringstream err, bar;
  Warnings warnings(err);
  TerminalProgress progress(bar, false);
  Outcome run;
  try {
    run.result = CompareFloodMaps(options, backend, warnings, progress);
  } catch (const MapError& error) {
    run.failure = error.what();
  }
  run.warnings = err.str();
  return run;
}

ComparisonOptions Options(std::string a, std::string b) {
  ComparisonOptions options;
  options.reference = std::move(a);
  options.map = std::move(b);
  return options;
}

// Wet in the left half of the square 0..100 (depth 1), or in its top half
// (depth 3).
float LeftHalf(XY p) { return p.x < 50 ? 1.0f : 0.0f; }
float TopHalf(XY p) { return p.y > 50 ? 3.0f : 0.0f; }

}  // namespace

// The scores of two halves of a square held against each other, exactly:
// a quarter each is a hit, a miss and a false alarm, whichever map's grid the
// comparison takes (A's when A is a grid, B's when only B is one, square
// cells of the resolution over both for two polygon maps).
TEST(CompareFloodMaps, TheGridOfTheComparisonAndItsScores) {
  const GridGeometry fine = Grid(0, 100, 1, 100, 100), coarse = Grid(0, 100, 10, 10, 10);
  const struct {
    std::function<std::unique_ptr<FakeMap>()> a, b;
    std::optional<double> resolution;
    GridGeometry grid;
    uint64_t cells_each;  // hits, misses and false alarms alike
    bool depths;
  } cases[] = {
      {[&] { return std::make_unique<FakeMap>("a.tif", fine, LeftHalf); },
       [&] { return std::make_unique<FakeMap>("b.tif", coarse, TopHalf); },
       {},
       fine,
       2500,
       true},
      {[&] { return std::make_unique<FakeMap>("a.tif", coarse, LeftHalf); },
       [&] { return std::make_unique<FakeMap>("b.tif", fine, TopHalf); },
       {},
       coarse,
       25,
       true},
      {[] {
         return std::make_unique<FakeMap>("a.gpkg", std::vector<MapExtent>{{0, 0, 50, 100}});
       },
       [&] { return std::make_unique<FakeMap>("b.tif", coarse, TopHalf); },
       {},
       coarse,
       25,
       false},
      {[] {
         return std::make_unique<FakeMap>("a.gpkg", std::vector<MapExtent>{{0, 0, 50, 100}});
       },
       [] {
         return std::make_unique<FakeMap>("b.gpkg", std::vector<MapExtent>{{0, 50, 100, 100}});
       },
       5.0, Grid(0, 100, 5, 20, 20), 100, false},
  };
  for (const auto& c : cases) {
    FakeBackend backend;
    backend.maps["A"] = c.a();
    backend.maps["B"] = c.b();
    ComparisonOptions options = Options("A", "B");
    options.resolution = c.resolution;
    const Outcome run = Compare(options, backend);
    ASSERT_EQ(run.failure, "");
    SCOPED_TRACE(backend.opened[0]->path + " against " + backend.opened[1]->path);
    for (const auto& map : backend.opened) {
      EXPECT_EQ(map->grid.transform, c.grid.transform);
      EXPECT_EQ(map->grid.width, c.grid.width);
    }
    const ComparisonScores& s = run.result.scores;
    EXPECT_EQ(s.hits, c.cells_each);
    EXPECT_EQ(s.misses, c.cells_each);
    EXPECT_EQ(s.false_alarms, c.cells_each);
    EXPECT_DOUBLE_EQ(*s.csi, 1.0 / 3);
    EXPECT_DOUBLE_EQ(s.hits_area, 2500);
    EXPECT_EQ(s.mean_depth_difference.has_value(), c.depths);
    if (c.depths) {
      EXPECT_DOUBLE_EQ(*s.mean_depth_difference, 2);
    }
    EXPECT_EQ(run.result.labels.area_unit, "units2");
  }
}

// What is refused, by the file at fault, before any cell is read.
TEST(CompareFloodMaps, Refusals) {
  const GridGeometry square = Grid(0, 100, 10, 10, 10), away = Grid(500, 600, 10, 10, 10);
  auto grid = [](std::string path, GridGeometry g) {
    return std::make_unique<FakeMap>(path, g, LeftHalf);
  };
  auto polygons = [](std::string path) {
    return std::make_unique<FakeMap>(path, std::vector<MapExtent>{{0, 0, 50, 100}});
  };
  const struct {
    std::function<void(FakeBackend&, ComparisonOptions&)> set_up;
    std::string failure;
  } cases[] = {
      {[&](FakeBackend& b, ComparisonOptions&) {
         b.maps["A"] = polygons("a.gpkg");
         b.maps["B"] = polygons("b.gpkg");
       },
       "both maps are polygons: give --resolution R, the cell size (in the map units of a.gpkg) "
       "of the grid they are compared on"},
      {[&](FakeBackend& b, ComparisonOptions& o) {
         b.maps["A"] = polygons("a.gpkg");
         b.maps["B"] = grid("b.tif", square);
         o.resolution = 2;
       },
       "--resolution is for two polygon maps; the grid of b.tif is the grid of the comparison"},
      {[&](FakeBackend& b, ComparisonOptions& o) {
         b.maps["A"] = grid("a.tif", square);
         b.maps["B"] = grid("b.tif", square);
         o.selection.layer = "plains";
       },
       "--layer and --profile choose polygons, and both maps are grids"},
      {[&](FakeBackend& b, ComparisonOptions& o) {
         b.maps["A"] = grid("a.tif", square);
         b.maps["B"] = grid("b.tif", square);
         o.selection_b.layer = "plains";
         o.selection_b.profile = "PF 1";
       },
       "b.tif: is a grid: --layer-b and --profile-b choose polygons of a vector map"},
      {[&](FakeBackend& b, ComparisonOptions& o) {
         b.maps["A"] = polygons("a.gpkg");
         b.maps["B"] = grid("b.tif", square);
         o.selection_a.profile = "PF 1";
       },
       "a.gpkg: layer '' has no profiles (no profile_id column: not a floodplain layer): "
       "--profile-a PF 1 chooses nothing in it"},
      {[&](FakeBackend& b, ComparisonOptions&) {
         b.maps["A"] = grid("a.tif", square);
         b.maps["B"] = grid("b.tif", away);
       },
       "b.tif: does not overlap the grid of the comparison (a.tif): nothing to compare"},
      {[&](FakeBackend& b, ComparisonOptions&) { b.maps["A"] = grid("a.tif", square); },
       "B: not a flood map"},
  };
  for (const auto& c : cases) {
    FakeBackend backend;
    ComparisonOptions options = Options("A", "B");
    c.set_up(backend, options);
    const Outcome run = Compare(options, backend);
    EXPECT_EQ(run.failure, c.failure);
    for (const auto& map : backend.opened) EXPECT_EQ(map->cells_read, 0u) << c.failure;
  }
}

// A map without a coordinate system is taken to be in the other's, said
// once; both are taken into the system of the map whose grid is used.
TEST(CompareFloodMaps, AMapWithoutASystemTakesTheOthers) {
  FakeBackend backend;
  backend.maps["A"] = std::make_unique<FakeMap>("a.tif", Grid(0, 100, 10, 10, 10), LeftHalf);
  backend.maps["B"] = std::make_unique<FakeMap>("b.tif", Grid(0, 100, 10, 10, 10), TopHalf);
  backend.maps["B"]->crs_ = std::make_unique<NamedCrs>("EPSG:32615");
  const Outcome run = Compare(Options("A", "B"), backend);
  ASSERT_EQ(run.failure, "");
  EXPECT_NE(run.warnings.find("warning: a.tif: names no coordinate system: its coordinates are "
                              "taken to be in that of b.tif"),
            std::string::npos)
      << run.warnings;
  EXPECT_EQ(backend.opened[0]->system, "none");
  EXPECT_EQ(backend.opened[1]->system, "none");
  EXPECT_EQ(run.result.labels.area_unit, "units2");
}

// The agreement grid holds each cell's class and is put in place only when
// the whole comparison succeeded; a failure half-way leaves nothing.
TEST(CompareFloodMaps, TheAgreementGridOnlyWhole) {
  const std::string dir = MakeTestFolder("compare-agreement");
  for (const bool fails : {false, true}) {
    FakeBackend backend;
    backend.maps["A"] = std::make_unique<FakeMap>("a.tif", Grid(0, 100, 50, 2, 2), LeftHalf);
    backend.maps["B"] = std::make_unique<FakeMap>("b.tif", Grid(0, 100, 50, 2, 2), TopHalf);
    if (fails) backend.maps["B"]->fail_at_row_ = 1;
    ComparisonOptions options = Options("A", "B");
    options.out = dir + "/agree.tif";
    options.overwrite = true;
    const Outcome run = Compare(options, backend);
    if (fails) {
      EXPECT_EQ(run.failure, "b.tif: cannot read");
      EXPECT_EQ(Listing(dir), "agree.tif ") << "the earlier grid stays, alone";
      continue;
    }
    ASSERT_EQ(run.failure, "");
    // Top left both, top right only B, bottom left only A, bottom right neither.
    EXPECT_EQ(ReadFile(dir + "/agree.tif"),
              std::string({char(kBothWet), char(kOnlyB), char(kOnlyA), char(kNeitherWet)}));
    EXPECT_EQ(Listing(dir), "agree.tif ");
  }
  std::filesystem::remove_all(dir);
}
