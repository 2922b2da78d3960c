#include "mapping/gdal/GdalComparison.h"

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "common/ReplacingFile.h"
#include "mapping/core/MapError.h"
#include "mapping/core/OutputTarget.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/core/WorkerPool.h"
#include "mapping/gdal/GdalAccess.h"
#include "mapping/gdal/GdalErrors.h"
#include "mapping/gdal/GdalGrid.h"
#include "mapping/geometry/CellAreas.h"

namespace {

// GDAL's block cache, as for the flood pass.
constexpr int64_t kGdalCacheBytes = int64_t{64} << 20;
// About this many cells a strip (a few strips more than the threads are
// under way at a time).
constexpr size_t kStripCells = size_t{1} << 18;

// The classes of the agreement grid: value, colour (RGB), name.
const struct {
  int value;
  short red, green, blue;
  const char* name;
} kClasses[] = {{kNeitherWet, 255, 255, 255, "neither wet"},
                {kBothWet, 31, 120, 180, "both wet (hit)"},
                {kOnlyA, 227, 26, 28, "only A wet (miss)"},
                {kOnlyB, 255, 127, 0, "only B wet (false alarm)"}};

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

// GDAL's option lists, freed at the end of the scope.
struct Options {
  char** list = nullptr;
  ~Options() { CSLDestroy(list); }
  Options& Set(const std::string& name, const std::string& value) {
    list = CSLSetNameValue(list, name.c_str(), value.c_str());
    return *this;
  }
};

GDALDriver* Driver(const char* name) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(name);
  if (driver == nullptr) throw MapError(std::string("GDAL has no ") + name + " driver");
  return driver;
}

// "m2", "ft2" or "units2": the unit of the cell areas of a grid in `srs`
// (square metres on the ellipsoid for degrees), named as the flood
// summary's columns end.
std::string AreaUnit(const OGRSpatialReference* srs) {
  if (srs && srs->IsGeographic()) return "m2";
  if (srs && srs->IsProjected()) {
    const double metres = srs->GetLinearUnits();
    if (std::fabs(metres - 1) < 1e-6) return "m2";
    if (std::fabs(metres / 0.3048 - 1) < 1e-5) return "ft2";
  }
  return "units2";
}

CellAreas AreasOf(const GridGeometry& grid, const OGRSpatialReference* srs) {
  if (srs && srs->IsGeographic()) {
    return CellAreas(grid, {srs->GetSemiMajor(), srs->GetInvFlattening()});
  }
  return CellAreas(grid);
}

// The agreement grid while it is written: a Byte GeoTIFF in strips.
Dataset CreateAgreement(const std::string& path, const std::string& name, const GridGeometry& grid,
                        const OGRSpatialReference* srs, int strip_rows, Warnings& warnings) {
  GdalErrorScope errors(&warnings, name);
  Options options;
  options.Set("TILED", "NO")
      .Set("BLOCKYSIZE", std::to_string(strip_rows))
      .Set("COMPRESS", "ZSTD")
      .Set("ZSTD_LEVEL", "1")
      .Set("BIGTIFF", "IF_SAFER");
  Dataset dataset(
      Driver("GTiff")->Create(path.c_str(), grid.width, grid.height, 1, GDT_Byte, options.list));
  if (!dataset) throw MapError(name, 0, errors.Reason("cannot create it"));
  std::array<double, 6> transform = grid.transform;
  GDALRasterBand* band = dataset->GetRasterBand(1);
  GDALColorTable colours;
  for (const auto& c : kClasses) {
    const GDALColorEntry entry = {c.red, c.green, c.blue, 255};
    colours.SetColorEntry(c.value, &entry);
    band->SetMetadataItem(("CLASS_" + std::to_string(c.value)).c_str(), c.name);
  }
  if (dataset->SetGeoTransform(transform.data()) != CE_None ||
      (srs && dataset->SetSpatialRef(srs) != CE_None) || band->SetColorTable(&colours) != CE_None) {
    throw MapError(name, 0, errors.Reason("cannot write its georeferencing"));
  }
  band->SetDescription("agreement: 1 both wet, 2 only A (miss), 3 only B (false alarm), 0 neither");
  return dataset;
}

// Copies the working agreement grid into the cloud-optimised GeoTIFF
// `target`: its overviews take the most common class.
void SaveAgreement(const std::string& source, const std::string& target, const std::string& name,
                   const std::vector<std::string>& user_options, int threads,
                   const ProgressStep& progress, Warnings& warnings) {
  GdalErrorScope errors(&warnings, name);
  Dataset input(GDALDataset::Open(source.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr,
                                  nullptr, nullptr));
  if (!input) throw MapError(name, 0, errors.Reason("cannot read its working grid"));
  Options options;
  options.Set("COMPRESS", "DEFLATE")
      .Set("RESAMPLING", "MODE")
      .Set("BIGTIFF", "IF_SAFER")
      .Set("NUM_THREADS", std::to_string(std::max(threads, 1)));
  for (const std::string& option : user_options) {
    const size_t equals = option.find('=');
    if (equals != std::string::npos)
      options.Set(option.substr(0, equals), option.substr(equals + 1));
  }
  Dataset output(Driver("COG")->CreateCopy(target.c_str(), input.get(), FALSE, options.list,
                                           GdalProgress, const_cast<ProgressStep*>(&progress)));
  if (!output) throw MapError(name, 0, errors.Reason("cannot write it"));
  output.reset();
  if (errors.Failed()) throw MapError(name, 0, errors.Reason("cannot finish writing it"));
}

// The grid of the comparison and its system (see the header).
struct ComparisonGrid {
  GridGeometry grid;
  const OGRSpatialReference* srs = nullptr;
};

ComparisonGrid ChooseGrid(const ComparisonOptions& options, GdalFloodMap& a, GdalFloodMap& b,
                          Warnings& warnings) {
  const bool polygons = !a.IsGrid() && !b.IsGrid();
  if (polygons && !options.resolution) {
    throw MapError(
        "both maps are polygons: give --resolution R, the cell size (in the map units of " +
        a.Path() + ") of the grid they are compared on");
  }
  if (!polygons && options.resolution) {
    throw MapError("--resolution is for two polygon maps; the grid of " +
                   (a.IsGrid() ? a.Path() : b.Path()) + " is the grid of the comparison");
  }
  GdalFloodMap& frame = a.IsGrid() || polygons ? a : b;
  GdalFloodMap& other = &frame == &a ? b : a;
  ComparisonGrid chosen;
  chosen.srs = frame.Srs();
  if (!chosen.srs != !other.Srs()) {
    const GdalFloodMap& without = chosen.srs ? other : frame;
    const GdalFloodMap& with = chosen.srs ? frame : other;
    warnings.Add(
        without.Path(), 0,
        "names no coordinate system: its coordinates are taken to be in that of " + with.Path());
  }
  frame.UseSystem(chosen.srs);
  other.UseSystem(chosen.srs);
  chosen.grid =
      polygons ? GridCovering(a.Extent().Union(b.Extent()), *options.resolution, options.max_cells)
               : frame.Grid();
  const MapExtent extent = ExtentOf(chosen.grid);
  for (const GdalFloodMap* map : {&frame, &other}) {
    if (map->IsGrid() || !map->Extent().Empty()) {
      if (!map->Extent().Overlaps(extent)) {
        throw MapError(map->Path(), 0,
                       "does not overlap the grid of the comparison (" +
                           (polygons ? std::string("the two maps' extents") : frame.Path()) +
                           "): nothing to compare");
      }
    } else {
      warnings.Add(map->Path(), 0, "holds no polygon: nothing in it is wet");
    }
  }
  return chosen;
}

// The polygons to take from one map: its own options, else the shared ones.
PolygonSelection MapSelection(const PolygonSelection& own, const PolygonSelection& shared,
                              const std::string& which) {
  PolygonSelection selection;
  selection.layer = own.layer ? own.layer : shared.layer;
  selection.profile = own.profile ? own.profile : shared.profile;
  selection.which = which;
  return selection;
}

// Throws MapError when a map's own --layer-X or --profile-X cannot apply to
// it: it is a grid, or its layer has no profiles.
void CheckOwnSelection(const GdalFloodMap& map, const PolygonSelection& own,
                       const std::string& which) {
  std::string given;
  if (own.layer) given = "--layer-" + which;
  if (own.profile) given += (given.empty() ? "" : " and ") + ("--profile-" + which);
  if (given.empty()) return;
  if (map.IsGrid()) {
    throw MapError(map.Path(), 0,
                   "is a grid: " + given + " choose" + (own.layer && own.profile ? "" : "s") +
                       " polygons of a vector map");
  }
  if (own.profile && !map.HasProfiles()) {
    throw MapError(map.Path(), 0,
                   "layer '" + map.LayerName() +
                       "' has no profiles (no profile_id column: not a floodplain layer): "
                       "--profile-" +
                       which + " " + *own.profile + " chooses nothing in it");
  }
}

}  // namespace

ComparisonResult CompareFloodMaps(const ComparisonOptions& options, Warnings& warnings,
                                  TerminalProgress& progress) {
  StartGdal(kGdalCacheBytes, options.allow_remote);
  // The output is checked before anything is read.
  std::unique_ptr<OutputTarget> target;
  if (!options.out.empty()) {
    // OutputTarget refuses the reference; the other input is checked here.
    if (NamesSameFile(options.out, options.map)) {
      throw MapError(options.out, 0, "is the input file itself");
    }
    target =
        std::make_unique<OutputTarget>(options.out, OutputTarget::Kind::kFile, options.overwrite,
                                       options.reference, std::vector<std::string>{});
  }
  TerrainLimits limits;
  limits.allow_remote = options.allow_remote;
  limits.max_cells = options.max_cells;
  GdalFloodMap a(options.reference, MapSelection(options.selection_a, options.selection, "a"),
                 limits, warnings);
  CheckOwnSelection(a, options.selection_a, "a");
  GdalFloodMap b(options.map, MapSelection(options.selection_b, options.selection, "b"), limits,
                 warnings);
  CheckOwnSelection(b, options.selection_b, "b");
  if ((options.selection.layer || options.selection.profile) && a.IsGrid() && b.IsGrid()) {
    throw MapError("--layer and --profile choose polygons, and both maps are grids");
  }
  if (options.selection.profile && !a.HasProfiles() && !b.HasProfiles()) {
    warnings.Add("", 0,
                 "--profile " + *options.selection.profile +
                     " chooses nothing: neither map is a floodplain layer with profiles");
  }
  const ComparisonGrid chosen = ChooseGrid(options, a, b, warnings);
  const GridGeometry& grid = chosen.grid;
  a.UseGrid(grid);
  b.UseGrid(grid);

  ComparisonResult result;
  result.labels = {a.Path(), b.Path(), AreaUnit(chosen.srs), ""};
  const bool depths = a.IsGrid() && b.IsGrid();
  if (depths) {
    result.labels.depth_unit = a.DepthUnit().empty() ? b.DepthUnit() : a.DepthUnit();
    if (!a.DepthUnit().empty() && !b.DepthUnit().empty() && a.DepthUnit() != b.DepthUnit()) {
      warnings.Add(b.Path(), 0,
                   "its depths are in " + b.DepthUnit() + ", those of " + a.Path() + " in " +
                       a.DepthUnit() + ": the depth differences mix the two");
    }
  }
  const CellAreas areas = AreasOf(grid, chosen.srs);
  const int strip_rows = static_cast<int>(
      std::clamp<size_t>(kStripCells / static_cast<size_t>(grid.width), 1, grid.height));
  const std::string working = target ? target->PartialPath() + ".strips.tif" : "";
  Dataset agreement;
  if (target) {
    agreement = CreateAgreement(working, options.out, grid, chosen.srs, strip_rows, warnings);
  }
  const size_t width = static_cast<size_t>(grid.width);
  ComparisonTally tally(depths);
  const double pass_share = target ? 0.8 : 1.0;
  // Each map read in order, the rows counted by any thread, then added and
  // written in order.
  struct Slot {
    std::vector<float> a, b;
    std::vector<uint8_t> classes;
    std::vector<ComparisonRow> rows;
  };
  WorkerPool pool(std::max(options.threads, 1));
  std::vector<Slot> slots(pool.Threads() == 1 ? 1 : pool.Threads() + 2);
  for (Slot& slot : slots) {
    slot.a.resize(width * strip_rows);
    slot.b.resize(width * strip_rows);
    slot.classes.resize(target ? width * strip_rows : 0);
  }
  auto rows_of = [&](size_t strip) {
    const int row0 = static_cast<int>(strip) * strip_rows;
    return std::pair{row0, std::min(strip_rows, grid.height - row0)};
  };
  const std::vector<WorkerPool::Stage> stages = {
      WorkerPool::Serial([&](const WorkerPool::Item& item) {
        const auto [row0, rows] = rows_of(item.index);
        a.ReadRows(row0, rows, slots[item.slot].a.data());
      }),
      WorkerPool::Serial([&](const WorkerPool::Item& item) {
        const auto [row0, rows] = rows_of(item.index);
        b.ReadRows(row0, rows, slots[item.slot].b.data());
      }),
      WorkerPool::Parallel([&](const WorkerPool::Item& item) {
        Slot& slot = slots[item.slot];
        const int rows = rows_of(item.index).second;
        slot.rows.resize(rows);
        for (int r = 0; r < rows; ++r) {
          const size_t start = static_cast<size_t>(r) * width;
          slot.rows[r] =
              ComparisonTally::CountRow(slot.a.data() + start, slot.b.data() + start, width,
                                        target ? slot.classes.data() + start : nullptr);
        }
      }),
      WorkerPool::Serial([&](const WorkerPool::Item& item) {
        const auto [row0, rows] = rows_of(item.index);
        Slot& slot = slots[item.slot];
        for (int r = 0; r < rows; ++r) tally.Add(slot.rows[r], areas.Area(row0 + r));
        if (agreement) {
          GdalErrorScope errors(&warnings, options.out);
          if (agreement->GetRasterBand(1)->RasterIO(GF_Write, 0, row0, grid.width, rows,
                                                    slot.classes.data(), grid.width, rows, GDT_Byte,
                                                    0, 0, nullptr) != CE_None) {
            throw MapError(options.out, 0, errors.Reason("cannot write rows"));
          }
        }
        progress.Update(pass_share * (row0 + rows) / grid.height, "comparing");
      }),
  };
  const size_t strips = (static_cast<size_t>(grid.height) + strip_rows - 1) / strip_rows;
  pool.Run(strips, slots.size(), stages);
  // A map with nothing in it gives scores that mean nothing: refused, before
  // the agreement grid is moved into place.
  for (const GdalFloodMap* map : {&a, &b}) {
    if (map->IsGrid()) CheckMapData(map->Path(), map->DataCount(), warnings);
  }
  result.scores = tally.Scores();
  if (target) {
    {
      GdalErrorScope errors(&warnings, options.out);
      agreement.reset();
      if (errors.Failed()) throw MapError(options.out, 0, errors.Reason("cannot write it"));
    }
    const ProgressStep step{&progress, pass_share, 1, "writing " + options.out};
    SaveAgreement(working, target->PartialPath(), options.out, options.creation_options,
                  options.threads, step, warnings);
    std::error_code error;
    std::filesystem::remove(working, error);
    target->Commit();
  }
  progress.Finish();
  return result;
}
