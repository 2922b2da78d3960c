#include "mapping/compare/Comparison.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "common/ReplacingFile.h"
#include "mapping/core/MapError.h"
#include "mapping/core/OutputTarget.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/core/WorkerPool.h"

namespace {

// About this many cells a strip (a few strips more than the threads are
// under way at a time).
constexpr size_t kStripCells = size_t{1} << 18;

// The share of the bar for the pass over the maps when the agreement grid is
// written after it.
constexpr double kPassShare = 0.8;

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
void CheckOwnSelection(const FloodMapSource& map, const PolygonSelection& own,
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

// The agreement grid's target, checked before anything is read; null when
// none is written.
std::unique_ptr<OutputTarget> AgreementTarget(const ComparisonOptions& options) {
  if (options.out.empty()) return nullptr;
  // OutputTarget refuses the reference; the other input is checked here.
  if (NamesSameFile(options.out, options.map)) {
    throw MapError(options.out, 0, "is the input file itself");
  }
  return std::make_unique<OutputTarget>(options.out, OutputTarget::Kind::kFile, options.overwrite,
                                        options.reference, std::vector<std::string>{});
}

struct TwoMaps {
  std::unique_ptr<FloodMapSource> a, b;
};

// A and B opened, each with the polygons its options choose.
TwoMaps OpenMaps(const ComparisonOptions& options, ComparisonBackend& backend, Warnings& warnings) {
  TwoMaps maps;
  maps.a =
      backend.OpenMap(options.reference, MapSelection(options.selection_a, options.selection, "a"),
                      options.max_cells);
  CheckOwnSelection(*maps.a, options.selection_a, "a");
  maps.b = backend.OpenMap(options.map, MapSelection(options.selection_b, options.selection, "b"),
                           options.max_cells);
  CheckOwnSelection(*maps.b, options.selection_b, "b");
  if ((options.selection.layer || options.selection.profile) && maps.a->IsGrid() &&
      maps.b->IsGrid()) {
    throw MapError("--layer and --profile choose polygons, and both maps are grids");
  }
  if (options.selection.profile && !maps.a->HasProfiles() && !maps.b->HasProfiles()) {
    warnings.Add("", 0,
                 "--profile " + *options.selection.profile +
                     " chooses nothing: neither map is a floodplain layer with profiles");
  }
  return maps;
}

// The grid of the comparison and its system (see the header).
struct ComparisonGrid {
  GridGeometry grid;
  const MapCrs* crs = nullptr;
};

// The map whose grid and system the comparison takes.
FloodMapSource& Frame(FloodMapSource& a, FloodMapSource& b) {
  const bool polygons = !a.IsGrid() && !b.IsGrid();
  return a.IsGrid() || polygons ? a : b;
}

// Throws MapError unless each map overlaps the grid's extent (a polygon map
// without polygons only warns: nothing in it is wet).
void CheckOverlap(const FloodMapSource& frame, const FloodMapSource& other, bool polygons,
                  const GridGeometry& grid, Warnings& warnings) {
  const MapExtent extent = ExtentOf(grid);
  for (const FloodMapSource* map : {&frame, &other}) {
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
}

ComparisonGrid ChooseGrid(const ComparisonOptions& options, FloodMapSource& a, FloodMapSource& b,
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
  FloodMapSource& frame = Frame(a, b);
  FloodMapSource& other = &frame == &a ? b : a;
  ComparisonGrid chosen;
  chosen.crs = frame.Crs();
  if (!chosen.crs != !other.Crs()) {
    const FloodMapSource& without = chosen.crs ? other : frame;
    const FloodMapSource& with = chosen.crs ? frame : other;
    warnings.Add(
        without.Path(), 0,
        "names no coordinate system: its coordinates are taken to be in that of " + with.Path());
  }
  frame.UseSystem(chosen.crs);
  other.UseSystem(chosen.crs);
  chosen.grid =
      polygons ? GridCovering(a.Extent().Union(b.Extent()), *options.resolution, options.max_cells)
               : frame.Grid();
  CheckOverlap(frame, other, polygons, chosen.grid, warnings);
  return chosen;
}

// The depth unit of two depth grids, with a warning when they differ.
std::string DepthUnit(const FloodMapSource& a, const FloodMapSource& b, Warnings& warnings) {
  if (!a.DepthUnit().empty() && !b.DepthUnit().empty() && a.DepthUnit() != b.DepthUnit()) {
    warnings.Add(b.Path(), 0,
                 "its depths are in " + b.DepthUnit() + ", those of " + a.Path() + " in " +
                     a.DepthUnit() + ": the depth differences mix the two");
  }
  return a.DepthUnit().empty() ? b.DepthUnit() : a.DepthUnit();
}

// Rows of about kStripCells cells, at least one.
int StripRows(const GridGeometry& grid) {
  return static_cast<int>(
      std::clamp<size_t>(kStripCells / static_cast<size_t>(grid.width), 1, grid.height));
}

// Both maps over the grid, strip by strip, into `tally` and, when given,
// `agreement`, on `threads` threads: each map read in order, the rows
// counted by any thread, then added and written in order.
void CountStrips(const GridGeometry& grid, const CellAreas& areas, TwoMaps& maps,
                 ComparisonTally& tally, AgreementGrid* agreement, int threads,
                 TerminalProgress& progress) {
  const int strip_rows = StripRows(grid);
  const size_t width = static_cast<size_t>(grid.width);
  const double pass_share = agreement ? kPassShare : 1.0;
  struct Slot {
    std::vector<float> a, b;
    std::vector<uint8_t> classes;
    std::vector<ComparisonRow> rows;
  };
  WorkerPool pool(std::max(threads, 1));
  std::vector<Slot> slots(pool.Threads() == 1 ? 1 : pool.Threads() + 2);
  for (Slot& slot : slots) {
    slot.a.resize(width * strip_rows);
    slot.b.resize(width * strip_rows);
    slot.classes.resize(agreement ? width * strip_rows : 0);
  }
  auto rows_of = [&](size_t strip) {
    const int row0 = static_cast<int>(strip) * strip_rows;
    return std::pair{row0, std::min(strip_rows, grid.height - row0)};
  };
  const std::vector<WorkerPool::Stage> stages = {
      WorkerPool::Serial([&](const WorkerPool::Item& item) {
        const auto [row0, rows] = rows_of(item.index);
        maps.a->ReadRows(row0, rows, slots[item.slot].a.data());
      }),
      WorkerPool::Serial([&](const WorkerPool::Item& item) {
        const auto [row0, rows] = rows_of(item.index);
        maps.b->ReadRows(row0, rows, slots[item.slot].b.data());
      }),
      WorkerPool::Parallel([&](const WorkerPool::Item& item) {
        Slot& slot = slots[item.slot];
        const int rows = rows_of(item.index).second;
        slot.rows.resize(rows);
        for (int r = 0; r < rows; ++r) {
          const size_t start = static_cast<size_t>(r) * width;
          slot.rows[r] =
              ComparisonTally::CountRow(slot.a.data() + start, slot.b.data() + start, width,
                                        agreement ? slot.classes.data() + start : nullptr);
        }
      }),
      WorkerPool::Serial([&](const WorkerPool::Item& item) {
        const auto [row0, rows] = rows_of(item.index);
        const Slot& slot = slots[item.slot];
        for (int r = 0; r < rows; ++r) tally.Add(slot.rows[r], areas.Area(row0 + r));
        if (agreement) agreement->WriteRows(row0, rows, slot.classes.data());
        progress.Update(pass_share * (row0 + rows) / grid.height, "comparing");
      }),
  };
  const size_t strips = (static_cast<size_t>(grid.height) + strip_rows - 1) / strip_rows;
  pool.Run(strips, slots.size(), stages);
}

}  // namespace

ComparisonResult CompareFloodMaps(const ComparisonOptions& options, ComparisonBackend& backend,
                                  Warnings& warnings, TerminalProgress& progress) {
  // The output is checked before anything is read.
  std::unique_ptr<OutputTarget> target = AgreementTarget(options);
  TwoMaps maps = OpenMaps(options, backend, warnings);
  const ComparisonGrid chosen = ChooseGrid(options, *maps.a, *maps.b, warnings);
  const GridGeometry& grid = chosen.grid;
  maps.a->UseGrid(grid);
  maps.b->UseGrid(grid);

  ComparisonResult result;
  result.labels = {maps.a->Path(), maps.b->Path(), backend.AreaUnit(chosen.crs), ""};
  const bool depths = maps.a->IsGrid() && maps.b->IsGrid();
  if (depths) result.labels.depth_unit = DepthUnit(*maps.a, *maps.b, warnings);
  std::unique_ptr<AgreementGrid> agreement;
  if (target) {
    agreement = backend.CreateAgreement(target->PartialPath() + ".strips.tif", options.out, grid,
                                        chosen.crs, StripRows(grid));
  }
  ComparisonTally tally(depths);
  CountStrips(grid, backend.CellAreasOn(grid, chosen.crs), maps, tally, agreement.get(),
              options.threads, progress);
  // A map with nothing in it is scored as dry, with a warning, before the
  // agreement grid is moved into place.
  for (const FloodMapSource* map : {maps.a.get(), maps.b.get()}) {
    if (map->IsGrid()) CheckMapData(map->Path(), map->DataCount(), warnings);
  }
  result.scores = tally.Scores();
  if (target) {
    agreement->Finish(target->PartialPath(),
                      ProgressStep{&progress, kPassShare, 1, "writing " + options.out});
    target->Commit();
  }
  progress.Finish();
  return result;
}
