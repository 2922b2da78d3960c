// Flood maps on the grid of a terrain model, strip by strip, on a pool of
// threads (WorkerPool):
//
// 1. The terrain is read once, in strips of whole rows, for every profile:
//    each strip gets each profile's water surface (its triangles, cut back
//    to its bounds), the depth where the surface lies above the ground, and
//    the channel cells, and its wet cells are labelled (WetConnectivity).
//    The strips are read in order (GDAL decodes the terrain's blocks on
//    threads of its own), drawn by any thread, and written to the working
//    grids and joined at their seams in order, each working grid by one
//    thread at a time.
// 2. Per profile, the working grids are read back strip by strip, on any
//    thread: wet cells that do not reach the channel are dropped (unless
//    kept), the numbers counted; then, in strip order, the numbers summed,
//    the finished grids and their overviews written and the preview drawn.
//    While the next profile is read back, the finished grids are published
//    as cloud-optimised GeoTIFFs, the wet cells polygonised (the floodplains
//    added in the profiles' order) and the previews drawn.
//
// Velocity (when asked for) is drawn in the first pass with the water
// surface, through the same triangles, into a working grid of its own; the
// hazard classes are computed in the second from the finished depth and
// velocity of each strip (FloodProducts).
//
// Strips hold at most a quarter of a million cells whatever the grid's size,
// fewer the more a strip's cell holds (profiles, products), only the rows
// around the model are read (StripPlan), and only a few strips more than
// there are threads are under way at a time: memory does not depend on the
// terrain model's size. Sums are made row by row and added in row order, so
// no output depends on the strips or the threads. The terrain, the grids and
// the floodplains are reached through TerrainSource, GridStore and
// FloodplainSink.
//
// 3. With annual-chance grids, each profile with a chance also keeps its
//    water surface over the ground from step 1 in a working grid; once every
//    profile is finished, those and the finished depth grids are read back
//    together, strip by strip, into pac.tif and pct30.tif (AnnualChance),
//    and with flood zones into a grid of zones that the floodplain sink
//    polygonises (FloodZones).
//
// A profile with water-surface lines keeps its water surface in a working
// grid too, and its finished rows pass to the sink's tracer in step 2.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <utility>
#include <vector>

#include "mapping/flood/FloodSummary.h"
#include "mapping/flood/FloodplainSink.h"
#include "mapping/flood/GridStore.h"
#include "mapping/flood/HazardScheme.h"
#include "mapping/flood/RunPlan.h"
#include "mapping/flood/StripPlan.h"
#include "mapping/flood/WaterSurface.h"
#include "mapping/geometry/Polyline.h"
#include "mapping/preview/FloodPreview.h"

class FloodPreview;
class GridFile;
class GridStore;
class TerminalProgress;
class TerrainCheck;
class TerrainSource;
class WorkerPool;
struct ProfileRun;
struct ProgressStep;
class WetTally;

struct FloodJob {
  SummaryRow row;          // the profile; its stats and coverage are filled in
  ProfileSurface surface;  // in grid coordinates
  // Its grids and previews (RunPlan), each with its path, its name in
  // messages, its band or title; a product not listed is not made. The
  // depth grid must be listed; the velocity grid when FloodSettings makes
  // velocity.
  std::vector<OutputPlan> outputs;
  // Its percent annual chance; empty: not in the annual-chance grids.
  std::optional<double> chance;
  // Its water-surface elevation lines (the sink's TraceSurface); empty: none.
  std::optional<SurfaceLines> lines;
  ProductNumbers products;  // filled in with the products

  // The output of `product`; null when not made.
  const OutputPlan* Output(Product product) const;
};

// The annual-chance grids, made (from the jobs with a chance) when planned.
struct ChanceGrids {
  std::optional<OutputPlan> pac, pct30;
  // The flood zones' chances, most frequent first (ChooseZones); empty: none.
  std::vector<double> zones;
};

struct FloodSettings {
  double z_factor = 1;             // the DEM's elevations times this are the ground
  bool keep_disconnected = false;  // keep wet cells that do not reach the channel
  // Areas on the grid times this are in the units of the numbers
  // (FloodUnits::area_scale).
  double area_scale = 1;
  // Cells per strip, whatever the grid's width; 0: as many as keep a strip's
  // buffers small (FloodMapper.h).
  size_t strip_cells = 0;
  // The threads of the pool, at least 1 (the caller's among them).
  int threads = 1;
  // The units the previews' legends and scale bars name.
  PreviewOptions preview;
  ChanceGrids chance;
  // Velocity grids (each job's surface must carry its velocity), and hazard
  // grids of this scheme (they need velocity) from depths and velocities in
  // a unit of `metres_per_unit` metres.
  bool velocity = false;
  std::optional<HazardScheme> hazard;
  double metres_per_unit = 1;
};

// What the previews draw besides the depth, in grid coordinates.
struct PreviewLines {
  std::vector<std::vector<XY>> center_lines, cut_lines;
};

// The path of a temporary grid named `name`, never an output.
using ScratchPath = std::function<std::string(const std::string& name)>;

class FloodMapper {
 public:
  // Everything must remain live while the mapper is used.
  FloodMapper(TerrainSource& terrain, GridStore& grids, FloodSettings settings, ScratchPath scratch,
              TerminalProgress& progress);
  ~FloodMapper();
  FloodMapper(const FloodMapper&) = delete;
  FloodMapper& operator=(const FloodMapper&) = delete;

  // Maps every job, once: writes its grids, preview and floodplain and fills
  // in its numbers. `check` (may be null) gets the terrain as it is read and
  // is finished before any grid is published. `terrain_read` (may be empty)
  // is called once every strip of the terrain is read, before the profiles
  // are finished: what the terrain's rows fed is complete then. Throws
  // MapError.
  void Map(std::vector<FloodJob>& jobs, const PreviewLines& lines, FloodplainSink& floodplain,
           TerrainCheck* check = nullptr, const std::function<void()>& terrain_read = {});

 private:
  struct Slot;
  struct ThreadScratch;
  struct ProfileStrip;
  struct BackSlot;
  class FinishedGrids;

  void StartProfiles();
  // Step 1: every strip of the terrain for every profile.
  void ReadTerrain(TerrainCheck* check);
  // Profile j's part of strip k of the first pass, the terrain strip in
  // `slot`, into `out`, on the thread of `scratch`.
  void MapStrip(size_t j, int k, const Strip& strip, const Slot& slot, ThreadScratch& scratch,
                ProfileStrip& out) const;
  void DrawSurface(size_t j, int k, const Strip& strip, ThreadScratch& scratch) const;
  // Step 2 for profile j: its working grids read back into its finished
  // grids, the numbers counted, the preview drawn.
  // `lines` (may be null) gets the finished water surface in strip order.
  void ReadBack(size_t j, FinishedGrids& grids, WetTally& tally, SurfaceTracer* lines,
                const ProgressStep& step);
  double ProfileWork(const FloodJob& job) const;
  void FinishProfile(size_t j, const PreviewLines& lines, FloodplainSink& floodplain);
  // Publishes the finished grids of profile j (in the order of its
  // outputs) from progress `at` on; returns where the progress stands then.
  double PublishGrids(size_t j, FinishedGrids& grids, double at);
  // Draws and saves the previews profile j lists from `preview`.
  void SavePreviews(const FloodPreview& preview, size_t j, const PreviewLines& lines,
                    bool products);
  // Waits for what runs beside the passes (floodplains, previews).
  void WaitBeside();
  ProgressStep Step(double from, double to, const std::string& label) const;
  // Step 3: the annual-chance grids, after every profile is finished, and
  // the flood zones into `floodplain`.
  void MapChance(FloodplainSink& floodplain);
  // The cells the flood pass reads.
  GridWindow ReadWindow() const;
  // How many strips may be under way when each holds `bytes`.
  size_t SlotsFor(size_t bytes) const;

  TerrainSource& terrain_;
  GridStore& grids_;
  FloodSettings settings_;
  ScratchPath scratch_;
  TerminalProgress& progress_;
  std::unique_ptr<WorkerPool> pool_;

  std::vector<FloodJob>* jobs_ = nullptr;
  StripPlan plan_;
  std::unique_ptr<FloodPreview> preview_;
  std::vector<std::unique_ptr<ProfileRun>> runs_;
  std::vector<ThreadScratch> scratch_of_;  // per thread of the pool
  double work_ = 1;  // units of progress: reading is 1, each profile ProfileWork
  // Beside the next profile's pass: the floodplains polygonised, at most
  // kShapesAtOnce at a time, and added one after the other (each waits for
  // the one before), and the previews drawn (each from a copy of the
  // preview).
  static constexpr int kShapesAtOnce = 1;
  std::counting_semaphore<> shapes_at_once_{kShapesAtOnce};
  std::future<void> adding_, rendering_;
};
