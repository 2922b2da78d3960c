#include "mapping/flood/FloodMapper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "mapping/core/HeapRelease.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/WorkerPool.h"
#include "mapping/flood/AnnualChance.h"
#include "mapping/flood/FinishedGrid.h"
#include "mapping/flood/FloodProducts.h"
#include "mapping/flood/FloodZones.h"
#include "mapping/flood/FloodZones.h"
#include "mapping/flood/FloodplainSink.h"
#include "mapping/flood/GridStore.h"
#include "mapping/flood/StripRaster.h"
#include "mapping/flood/SurfaceFootprint.h"
#include "mapping/flood/TerrainCheck.h"
#include "mapping/flood/TerrainSource.h"
#include "mapping/flood/WetConnectivity.h"
#include "mapping/flood/WetTally.h"
#include "mapping/preview/FloodPreview.h"

namespace {

constexpr uint8_t kWet = WetConnectivity::kWet;
constexpr uint8_t kChannel = WetConnectivity::kChannel;

// The buffers of a strip under way stay near this size, and all of them
// together under kSlotsBytes; the strips are at most kMostStripCells cells
// (a thread's own buffers hold some 13 bytes a cell of one). Smaller strips
// cost time: each is a call into GDAL and a TIFF strip of every working
// grid (bench/README.md).
constexpr size_t kSlotBytes = size_t{2} << 20;
constexpr size_t kSlotsBytes = size_t{64} << 20;
constexpr size_t kMostStripCells = size_t{1} << 18;
constexpr size_t kLeastStripCells = size_t{1} << 14;

using Stage = WorkerPool::Stage;
using Item = WorkerPool::Item;

double Lowest(const SurfaceTriangle& t) {
  return std::min({t.v[0].at.y, t.v[1].at.y, t.v[2].at.y});
}
double Highest(const SurfaceTriangle& t) {
  return std::max({t.v[0].at.y, t.v[1].at.y, t.v[2].at.y});
}

void MarkChannel(const ProfileSurface& surface, const StripIndex& index, int k, const Strip& strip,
                 uint8_t* cells) {
  for (uint32_t i : index.Items(k)) MarkSegment(surface.channel[i], strip, cells, kChannel);
}

WaterBox WaterReach(const std::vector<FloodJob>& jobs) {
  WaterBox box;
  for (const FloodJob& job : jobs) {
    for (const SurfaceTriangle& t : job.surface.triangles) {
      for (const SurfaceVertex& v : t.v) box.Add(v.at);
    }
  }
  return box;
}

// A buffer of `cells` values, or none.
template <typename T>
void Size(std::vector<T>& buffer, bool made, size_t cells) {
  if (made) {
    buffer.resize(cells);
  } else {
    buffer.clear();
  }
}

}  // namespace

// A profile while the terrain is read.
struct ProfileRun {
  std::vector<Segment> edges;  // of its bounds rings
  StripIndex triangles, edge_index, channel;
  std::unique_ptr<GridFile> depth, wse, velocity;  // the working grids
  // With annual-chance grids: its water surface over the ground (a working
  // grid), and its finished depth grid once written.
  std::unique_ptr<GridFile> rise;
  std::string finished_depth;
  WetConnectivity connectivity;
  // Cells with a water surface, those of them with ground, and the cells of
  // its footprint beyond the grid (SurfaceFootprint).
  uint64_t surface_cells = 0, covered_cells = 0;
  double beyond = 0;
  ProfileRun(const StripPlan& plan, int width)
      : triangles(plan.first_row, plan.strip_rows, plan.strips),
        edge_index(plan.first_row, plan.strip_rows, plan.strips),
        channel(plan.first_row, plan.strip_rows, plan.strips),
        connectivity(width) {}
};

// What a thread keeps for the strips it works on.
struct FloodMapper::ThreadScratch {
  std::vector<float> wse, values;
  std::vector<uint32_t> owners;  // the triangle of each cell's surface (velocity)
  std::vector<uint8_t> cells;
  StripLabels labels;
};

// One profile's part of a strip of the first pass: what goes to its working
// grids (wse, rise and velocity empty when not made) and to its
// connectivity.
struct FloodMapper::ProfileStrip {
  std::vector<float> depth, wse, rise, velocity;
  StripEdges edges;
  uint64_t surface = 0, covered = 0;
};

// A strip under way in the first pass.
struct FloodMapper::Slot {
  std::vector<float> ground;
  std::vector<uint8_t> valid;
  std::vector<ProfileStrip> profiles;
};

// A profile's finished grids while the read-back pass writes them: the
// depth first, then the others its outputs list, each filled from a buffer
// of the strip (BackSlot), and the numbers of its products.
class FloodMapper::FinishedGrids {
 public:
  enum Buffer : size_t { kDepth, kWse, kVelocity, kHazard, kDerived };
  struct Grid {
    const OutputPlan* out;
    std::unique_ptr<FinishedGrid> grid;
    size_t buffer;
    const ProductRow* derived = nullptr;  // a grid its row derives
  };

  FinishedGrids(GridStore& store, const FloodJob& job, const std::string& number,
                const ScratchPath& scratch, const GridGeometry& grid, int strip_rows,
                const FloodSettings& settings, bool wse) {
    auto add = [&](const OutputPlan& out, const std::string& role, size_t buffer) {
      grids.push_back(
          {&out,
           std::make_unique<FinishedGrid>(store, scratch(role + "-" + number + ".done.tif"),
                                          out.name, grid, strip_rows, out.band),
           buffer});
    };
    add(*job.Output(Product::kDepth), "depth", kDepth);
    size_t derived = kDerived;
    for (const OutputPlan& out : job.outputs) {
      const ProductRow& row = RowOf(out.product);
      if (out.product == Product::kWse && wse) add(out, "wse", kWse);
      if (out.product == Product::kVelocity && settings.velocity) add(out, "velocity", kVelocity);
      if (out.product == Product::kHazard && settings.velocity && settings.hazard) {
        add(out, "hazard", kHazard);
        hazard = true;
      }
      if (row.derive) {
        add(out, row.role, derived++);
        grids.back().derived = &row;
      }
    }
    buffers = derived;
    if (settings.velocity) {
      products.emplace(settings.hazard ? std::optional<HazardClassifier>(HazardClassifier(
                                             *settings.hazard, settings.metres_per_unit))
                                       : std::nullopt,
                       settings.hazard ? HazardClasses(*settings.hazard).size() : 0);
    }
  }

  bool Has(size_t buffer) const {
    for (const Grid& g : grids) {
      if (g.buffer == buffer) return true;
    }
    return false;
  }
  const std::string& DepthPath() const { return grids.front().grid->Path(); }

  std::vector<Grid> grids;
  size_t buffers = kDerived;             // the buffers a strip needs
  std::optional<ProductTally> products;  // with velocity
  bool hazard = false;
};

// A strip under way in the read-back pass.
struct FloodMapper::BackSlot {
  std::vector<std::vector<float>> buffers;  // FinishedGrids::Buffer
  std::vector<uint8_t> cells;
  WetRows wet;
  ProductRows products;
};

FloodMapper::FloodMapper(TerrainSource& terrain, GridStore& grids, FloodSettings settings,
                         ScratchPath scratch, TerminalProgress& progress)
    : terrain_(terrain),
      grids_(grids),
      settings_(std::move(settings)),
      scratch_(std::move(scratch)),
      progress_(progress),
      pool_(std::make_unique<WorkerPool>(std::max(settings_.threads, 1))),
      scratch_of_(pool_->Threads()) {}

FloodMapper::~FloodMapper() { WaitBeside(); }

void FloodMapper::WaitBeside() {
  for (std::future<void>* task : {&adding_, &rendering_}) {
    if (task->valid()) task->wait();
  }
}

const OutputPlan* FloodJob::Output(Product product) const {
  for (const OutputPlan& output : outputs) {
    if (output.product == product) return &output;
  }
  return nullptr;
}

ProgressStep FloodMapper::Step(double from, double to, const std::string& label) const {
  return {&progress_, from / work_, to / work_, label};
}

size_t FloodMapper::SlotsFor(size_t bytes) const {
  const size_t threads = static_cast<size_t>(pool_->Threads());
  if (threads == 1) return 1;
  // Enough for every thread and for the strips the serial stages hold.
  const size_t wanted = threads + threads / 2 + 2;
  return std::clamp<size_t>(kSlotsBytes / std::max<size_t>(bytes, 1), 2, wanted);
}

void FloodMapper::Map(std::vector<FloodJob>& jobs, const PreviewLines& lines,
                      FloodplainSink& floodplain, TerrainCheck* check,
                      const std::function<void()>& terrain_read) {
  jobs_ = &jobs;
  const GridGeometry& grid = terrain_.Grid();
  size_t strip_cells = settings_.strip_cells;
  if (strip_cells == 0) {
    // What a strip's cell holds in the first pass: the ground and its
    // validity, and per profile its depth and the other working grids.
    size_t bytes = sizeof(float) + 1;
    for (const FloodJob& job : jobs) {
      bytes +=
          sizeof(float) * (1 + (job.Output(Product::kWse) != nullptr) +
                           (settings_.chance.pac && job.chance.has_value()) + settings_.velocity);
    }
    strip_cells = std::clamp(kSlotBytes / bytes, kLeastStripCells, kMostStripCells);
  }
  plan_ = PlanStrips(grid, WaterReach(jobs), strip_cells);
  preview_ = std::make_unique<FloodPreview>(plan_.preview, terrain_.Areas().CellWidth(),
                                            terrain_.Areas().CellHeight(), settings_.preview);
  work_ = 1;
  for (const FloodJob& job : jobs) work_ += ProfileWork(job);
  for (const auto* grid : {&settings_.chance.pac, &settings_.chance.pct30}) {
    if (*grid) work_ += RowOf((*grid)->product).weight;
  }
  try {
    StartProfiles();
    ReadTerrain(check);
    for (size_t j = 0; j < jobs.size(); ++j) {
      const ProfileRun& run = *runs_[j];
      const double surface = static_cast<double>(run.surface_cells) + run.beyond;
      jobs[j].row.coverage =
          surface > 0 ? std::optional<double>(run.covered_cells / surface) : std::nullopt;
    }
    if (check) check->Finish();
    if (terrain_read) terrain_read();
    for (size_t j = 0; j < jobs.size(); ++j) FinishProfile(j, lines, floodplain);
    MapChance(floodplain);
  } catch (...) {
    WaitBeside();
    throw;
  }
  // The floodplains first: their failure names the floodplain.
  for (std::future<void>* task : {&adding_, &rendering_}) {
    if (!task->valid()) continue;
    try {
      task->get();
    } catch (...) {
      WaitBeside();
      throw;
    }
  }
  grids_.Finish();
}

double FloodMapper::ProfileWork(const FloodJob& job) const {
  double work = 0;
  for (const OutputPlan& output : job.outputs) work += RowOf(output.product).weight;
  return work;
}

void FloodMapper::StartProfiles() {
  const std::vector<FloodJob>& jobs = *jobs_;
  runs_.clear();
  for (size_t j = 0; j < jobs.size(); ++j) {
    runs_.push_back(std::make_unique<ProfileRun>(plan_, terrain_.Grid().width));
  }
  const size_t strip_cells = static_cast<size_t>(plan_.strip_rows) * terrain_.Grid().width;
  for (size_t j = 0; j < jobs.size(); ++j) {
    const FloodJob& job = jobs[j];
    ProfileRun& run = *runs_[j];
    for (uint32_t i = 0; i < job.surface.triangles.size(); ++i) {
      run.triangles.Add(i, Lowest(job.surface.triangles[i]), Highest(job.surface.triangles[i]));
    }
    run.edges = RingEdges(job.surface.bounds);
    // Of a surface that reaches beyond the grid, on the pool's threads.
    run.beyond = FootprintBeyondGrid(job.surface, run.edges, terrain_.Grid().width,
                                     terrain_.Grid().height, strip_cells, 1 << 26, pool_.get());
    for (uint32_t i = 0; i < run.edges.size(); ++i) {
      const Segment& e = run.edges[i];
      run.edge_index.Add(i, std::min(e.a.y, e.b.y), std::max(e.a.y, e.b.y));
    }
    for (uint32_t i = 0; i < job.surface.channel.size(); ++i) {
      const Segment& s = job.surface.channel[i];
      run.channel.Add(i, std::min(s.a.y, s.b.y), std::max(s.a.y, s.b.y));
    }
  }
  const GridGeometry& grid = terrain_.Grid();
  for (size_t j = 0; j < jobs.size(); ++j) {
    const FloodJob& job = jobs[j];
    ProfileRun& run = *runs_[j];
    const std::string number = std::to_string(j);
    const OutputPlan& depth = *job.Output(Product::kDepth);
    // The working grids are named in messages after the outputs they make.
    run.depth = grids_.Create(scratch_("depth-" + number + ".work.tif"), depth.name, grid,
                              plan_.strip_rows, {});
    if (const OutputPlan* wse = job.Output(Product::kWse); wse || job.lines) {
      run.wse = grids_.Create(scratch_("wse-" + number + ".work.tif"), (wse ? wse : &depth)->name,
                              grid, plan_.strip_rows, {});
    }
    if (settings_.chance.pac && job.chance) {
      run.rise = grids_.Create(scratch_("rise-" + number + ".work.tif"),
                               settings_.chance.pac->name, grid, plan_.strip_rows, {});
    }
    if (settings_.velocity) {
      run.velocity =
          grids_.Create(scratch_("velocity-" + number + ".work.tif"),
                        job.Output(Product::kVelocity)->name, grid, plan_.strip_rows, {});
    }
  }
}

void FloodMapper::ReadTerrain(TerrainCheck* check) {
  const ProgressStep step = Step(0, 1, "reading " + terrain_.Path());
  step.Report(0);
  const std::vector<FloodJob>& jobs = *jobs_;
  const GridGeometry& grid = terrain_.Grid();
  const size_t cells = static_cast<size_t>(plan_.strip_rows) * grid.width;
  // Each strip of the terrain is shared by the profiles; each profile's
  // grids are its own.
  std::vector<Slot> slots;
  auto slot_of = [&slots](const Item& item) -> Slot& { return slots[item.slot]; };
  {
    size_t bytes = cells * (sizeof(float) + 1);
    for (const auto& run : runs_) {
      bytes += cells * sizeof(float) *
               (1 + (run->wse != nullptr) + (run->rise != nullptr) + (run->velocity != nullptr));
    }
    slots.resize(SlotsFor(bytes));
  }
  for (Slot& slot : slots) {
    slot.ground.resize(cells);
    slot.valid.resize(cells);
    slot.profiles.resize(jobs.size());
    for (size_t j = 0; j < jobs.size(); ++j) {
      ProfileStrip& p = slot.profiles[j];
      p.depth.resize(cells);
      Size(p.wse, runs_[j]->wse != nullptr, cells);
      Size(p.rise, runs_[j]->rise != nullptr, cells);
      Size(p.velocity, runs_[j]->velocity != nullptr, cells);
    }
  }
  // Read in order (the terrain's blocks stay in GDAL's cache for the next
  // strips), drawn by any thread, written to each working grid in order.
  std::vector<Stage> stages = {
      WorkerPool::Serial([&](const Item& item) {
        const Strip strip = plan_.At(static_cast<int>(item.index), grid);
        Slot& slot = slot_of(item);
        terrain_.ReadRows(strip.row0, strip.rows, plan_.col0, plan_.cols, strip.width,
                          slot.ground.data(), slot.valid.data());
      }),
      WorkerPool::Serial([&](const Item& item) {
        const Strip strip = plan_.At(static_cast<int>(item.index), grid);
        const Slot& slot = slot_of(item);
        preview_->AddGround(strip, slot.ground.data(), slot.valid.data());
        if (check) check->AddStrip(strip, slot.ground.data(), slot.valid.data());
      }),
      WorkerPool::Parallel(
          [&](const Item& item) {
            const int k = static_cast<int>(item.index);
            const Strip strip = plan_.At(k, grid);
            Slot& slot = slot_of(item);
            for (size_t j = 0; j < jobs.size(); ++j) {
              MapStrip(j, k, strip, slot, scratch_of_[item.thread], slot.profiles[j]);
            }
          },
          0),
  };
  const int drawn = static_cast<int>(stages.size()) - 1;
  for (size_t j = 0; j < jobs.size(); ++j) {
    ProfileRun* run = runs_[j].get();
    stages.push_back(WorkerPool::Serial(
        [&, j, run](const Item& item) {
          const Strip strip = plan_.At(static_cast<int>(item.index), grid);
          const ProfileStrip& p = slot_of(item).profiles[j];
          run->depth->WriteRows(strip.row0, strip.rows, p.depth.data());
          run->surface_cells += p.surface;
          run->covered_cells += p.covered;
          if (!settings_.keep_disconnected) run->connectivity.Join(p.edges);
          if (j == 0) step.Report(static_cast<double>(item.index + 1) / plan_.strips);
        },
        drawn));
    const std::pair<GridFile*, std::vector<float> ProfileStrip::*> others[] = {
        {run->wse.get(), &ProfileStrip::wse},
        {run->rise.get(), &ProfileStrip::rise},
        {run->velocity.get(), &ProfileStrip::velocity}};
    for (const auto& other : others) {
      // Named copies: a lambda may not capture a structured binding (C++20
      // allows it; clang 14, which builds the fuzz targets, does not).
      GridFile* file = other.first;
      std::vector<float> ProfileStrip::*buffer = other.second;
      if (file == nullptr) continue;
      stages.push_back(WorkerPool::Serial(
          [&, j, file, buffer](const Item& item) {
            const Strip strip = plan_.At(static_cast<int>(item.index), grid);
            file->WriteRows(strip.row0, strip.rows, (slot_of(item).profiles[j].*buffer).data());
          },
          drawn));
    }
  }
  pool_->Run(static_cast<size_t>(plan_.strips), slots.size(), stages);
  slots.clear();
  ReleaseFreedMemory();
  for (auto& run : runs_) {
    run->depth->Close();
    if (run->wse) run->wse->Close();
    if (run->rise) run->rise->Close();
    if (run->velocity) run->velocity->Close();
    if (!settings_.keep_disconnected) run->connectivity.Finish();
  }
}

void FloodMapper::MapStrip(size_t j, int k, const Strip& strip, const Slot& slot,
                           ThreadScratch& scratch, ProfileStrip& out) const {
  const float z_factor = static_cast<float>(settings_.z_factor);
  const FloodJob& job = (*jobs_)[j];
  const ProfileRun& run = *runs_[j];
  const size_t n = strip.Cells();
  scratch.wse.resize(n);
  scratch.cells.resize(n);
  if (settings_.velocity) scratch.owners.resize(n);
  DrawSurface(j, k, strip, scratch);
  const float* wse = scratch.wse.data();
  const float* ground = slot.ground.data();
  const uint8_t* valid = slot.valid.data();
  uint8_t* cells = scratch.cells.data();
  float* depth_out = out.depth.data();
  float* wse_out = out.wse.empty() ? nullptr : out.wse.data();
  uint64_t surface = 0, covered = 0;
  for (size_t i = 0; i < n; ++i) {
    const bool water = !std::isnan(wse[i]);
    surface += water;
    covered += water && valid[i];
    const float depth = valid[i] ? wse[i] - ground[i] * z_factor : NAN;
    const bool wet = depth > 0;  // false for NaN: no surface or no ground
    depth_out[i] = wet ? depth : kGridNoData;
    if (wse_out) wse_out[i] = wet ? wse[i] : kGridNoData;
    cells[i] = wet ? kWet : 0;
  }
  out.surface = surface;
  out.covered = covered;
  if (!out.rise.empty()) {
    // The water surface over the ground, wet or not.
    for (size_t i = 0; i < n; ++i) {
      const float rise = valid[i] ? wse[i] - ground[i] * z_factor : NAN;
      out.rise[i] = std::isnan(rise)      ? kGridNoData
                    : rise == kGridNoData ? std::nextafter(rise, 0.0f)
                                          : rise;
    }
  }
  if (!out.velocity.empty()) {
    // Where wet; where the velocity is not known it is NaN, which the
    // read-back pass makes no data.
    PaintVelocity(job.surface, strip, cells, scratch.owners.data(), out.velocity.data(),
                  kGridNoData);
  }
  if (settings_.keep_disconnected) return;
  MarkChannel(job.surface, run.channel, k, strip, cells);
  scratch.labels.Label({cells, n}, strip.rows, strip.width);
  out.edges.Take(scratch.labels, {cells, n}, strip.rows, strip.width);
}

void FloodMapper::DrawSurface(size_t j, int k, const Strip& strip, ThreadScratch& scratch) const {
  const ProfileSurface& surface = (*jobs_)[j].surface;
  const ProfileRun& run = *runs_[j];
  float* wse = scratch.wse.data();
  std::fill(wse, wse + strip.Cells(), std::numeric_limits<float>::quiet_NaN());
  if (settings_.velocity) {
    // The velocity of each cell comes from the triangle that sets its surface.
    VelocityPainter painter(scratch.owners.data());
    for (uint32_t t : run.triangles.Items(k)) {
      painter.Use(t);
      FillTriangle(surface.triangles[t], strip, wse, &painter);
    }
  } else {
    for (uint32_t t : run.triangles.Items(k)) FillTriangle(surface.triangles[t], strip, wse);
  }
  if (!surface.bounds.empty()) ClearOutsideRings(run.edges, run.edge_index.Items(k), strip, wse);
}

void FloodMapper::ReadBack(size_t j, FinishedGrids& finished, WetTally& tally,
                           SurfaceTracer* lines, const ProgressStep& step) {
  const FloodJob& job = (*jobs_)[j];
  ProfileRun& run = *runs_[j];
  const GridGeometry& grid = terrain_.Grid();
  const size_t cells = static_cast<size_t>(plan_.strip_rows) * grid.width;
  // The working grids, opened again for reading by each thread.
  struct Readers {
    std::unique_ptr<GridFile> depth, wse, velocity;
  };
  std::vector<Readers> readers(pool_->Threads());
  for (Readers& r : readers) {
    r.depth = grids_.Open(run.depth->Path());
    if (run.wse && (finished.Has(FinishedGrids::kWse) || lines)) {
      r.wse = grids_.Open(run.wse->Path());
    }
    if (run.velocity && finished.products) r.velocity = grids_.Open(run.velocity->Path());
  }
  const bool products = finished.products.has_value() && run.velocity != nullptr;
  std::vector<BackSlot> slots(SlotsFor(cells * (1 + sizeof(float) * finished.buffers)));
  for (BackSlot& slot : slots) {
    slot.cells.resize(cells);
    slot.buffers.resize(finished.buffers);
    for (size_t b = 0; b < finished.buffers; ++b) {
      const bool used = b == FinishedGrids::kDepth || finished.Has(b) ||
                        (b == FinishedGrids::kWse && lines && run.wse) ||
                        (b == FinishedGrids::kVelocity && products);
      Size(slot.buffers[b], used, cells);
    }
  }
  preview_->ClearDepth();
  if (products) preview_->ClearProducts();
  auto buffer = [](BackSlot& slot, size_t b) {
    return slot.buffers[b].empty() ? nullptr : slot.buffers[b].data();
  };
  std::vector<Stage> stages = {WorkerPool::Parallel([&](const Item& item) {
    const int k = static_cast<int>(item.index);
    const Strip strip = plan_.At(k, grid);
    const size_t n = strip.Cells();
    BackSlot& slot = slots[item.slot];
    Readers& read = readers[item.thread];
    float* depth = buffer(slot, FinishedGrids::kDepth);
    float* wse = buffer(slot, FinishedGrids::kWse);
    float* velocity = buffer(slot, FinishedGrids::kVelocity);
    read.depth->ReadRows(strip.row0, strip.rows, depth);
    if (wse) read.wse->ReadRows(strip.row0, strip.rows, wse);
    uint8_t* cell = slot.cells.data();
    for (size_t i = 0; i < n; ++i) cell[i] = depth[i] > 0 ? kWet : 0;
    if (!settings_.keep_disconnected) {
      MarkChannel(job.surface, run.channel, k, strip, cell);
      run.connectivity.Keep(item.index, {cell, n}, strip.rows, scratch_of_[item.thread].labels);
    }
    slot.wet.Count(strip, cell, depth, wse);
    if (products) {
      read.velocity->ReadRows(strip.row0, strip.rows, velocity);
      finished.products->Count(strip, depth, velocity, buffer(slot, FinishedGrids::kHazard),
                               kGridNoData, slot.products);
    }
    for (const FinishedGrids::Grid& g : finished.grids) {
      if (g.derived)
        g.derived->derive(depth, products ? velocity : nullptr, n, buffer(slot, g.buffer));
    }
  })};
  // In strip order: the numbers, each finished grid with its overviews, and
  // the preview. Whatever else takes the finished strips in order is one
  // more serial stage here.
  stages.push_back(WorkerPool::Serial(
      [&](const Item& item) {
        const BackSlot& slot = slots[item.slot];
        tally.Add(slot.wet, terrain_.Areas());
        if (products) finished.products->Add(slot.products, terrain_.Areas());
        step.Report(static_cast<double>(item.index + 1) / plan_.strips);
      },
      0));
  for (FinishedGrids::Grid& g : finished.grids) {
    stages.push_back(WorkerPool::Serial(
        [&, file = g.grid.get(), b = g.buffer](const Item& item) {
          file->Write(plan_.At(static_cast<int>(item.index), grid),
                      slots[item.slot].buffers[b].data());
        },
        0));
  }
  stages.push_back(WorkerPool::Serial(
      [&](const Item& item) {
        const Strip strip = plan_.At(static_cast<int>(item.index), grid);
        BackSlot& slot = slots[item.slot];
        preview_->AddDepth(strip, buffer(slot, FinishedGrids::kDepth));
        if (!products) return;
        preview_->AddVelocity(strip, buffer(slot, FinishedGrids::kVelocity));
        if (finished.hazard) preview_->AddHazard(strip, buffer(slot, FinishedGrids::kHazard));
      },
      0));
  if (lines) {
    stages.push_back(WorkerPool::Serial(
        [&](const Item& item) {
          lines->AddRows(plan_.At(static_cast<int>(item.index), grid),
                         buffer(slots[item.slot], FinishedGrids::kWse));
        },
        0));
  }
  pool_->Run(static_cast<size_t>(plan_.strips), slots.size(), stages);
  // The working grids are done with.
  slots.clear();
  readers.clear();
  ReleaseFreedMemory();
  run.depth.reset();
  run.wse.reset();
  run.velocity.reset();
}

void FloodMapper::FinishProfile(size_t j, const PreviewLines& lines, FloodplainSink& floodplain) {
  FloodJob& job = (*jobs_)[j];
  double at = 1;
  for (size_t i = 0; i < j; ++i) at += ProfileWork((*jobs_)[i]);

  // Read back: drop what does not reach the channel, count, draw.
  const OutputPlan& depth_out = *job.Output(Product::kDepth);
  FinishedGrids finished(grids_, job, std::to_string(j), scratch_, terrain_.Grid(),
                         plan_.strip_rows, settings_, runs_[j]->wse != nullptr);
  WetTally tally;
  std::unique_ptr<SurfaceTracer> tracer;
  if (job.lines) {
    // The tracer writes to the sink as the rows pass: the floodplains
    // before it are added first.
    if (adding_.valid()) adding_.get();
    tracer = floodplain.TraceSurface(job.row, *job.lines, terrain_.Grid(), ReadWindow());
  }
  ReadBack(j, finished, tally, tracer.get(), Step(at, at + 0.3, "checking " + depth_out.name));
  if (tracer) tracer->Finish();
  job.row.stats = tally.Stats();
  job.row.stats.area *= settings_.area_scale;
  job.row.stats.volume *= settings_.area_scale;
  for (FinishedGrids::Grid& g : finished.grids) g.grid->Close();
  runs_[j]->finished_depth = finished.DepthPath();
  if (finished.products) {
    job.products.velocity = finished.products->Velocity();
    // Without a velocity no cell has a class: the areas are not known.
    if (finished.hazard && job.products.VelocityKnown()) {
      job.products.hazard_area = finished.products->HazardAreas(settings_.area_scale);
    }
  }

  const double next = PublishGrids(j, finished, at);
  if (pool_->Threads() == 1) {
    floodplain.Add(job.row, job.products, finished.DepthPath(), tally.Bounds(),
                   Step(next, next + 0.7, "polygonising the floodplain of " + job.row.alias));
    SavePreviews(*preview_, j, lines, finished.products.has_value());
    Step(next + 0.7, next + 0.7, job.row.alias + " done").Report(1);
    return;
  }
  // Beside the next profile's pass: the floodplain polygonised (at most
  // kShapesAtOnce at a time) and added in the profiles' order, the previews
  // drawn from a copy of what they show and saved.
  const ProgressStep quiet{nullptr, 0, 1, ""};
  std::future<std::unique_ptr<FloodplainSink::Shape>> shape;
  if (job.row.stats.wet_cells > 0) {
    shape = std::async(std::launch::async, [this, &floodplain, path = finished.DepthPath(),
                                            window = tally.Bounds(), quiet] {
      shapes_at_once_.acquire();
      struct Release {
        std::counting_semaphore<>& gate;
        ~Release() { gate.release(); }
      } release{shapes_at_once_};
      return floodplain.MakeShape(path, window, quiet);
    });
  }
  adding_ = std::async(std::launch::async, [before = std::move(adding_), shape = std::move(shape),
                                            &floodplain, &job]() mutable {
    if (before.valid()) before.get();
    floodplain.Add(job.row, job.products, shape.valid() ? shape.get() : nullptr);
    ReleaseFreedMemory();
  });
  // One copy of the preview at a time.
  if (rendering_.valid()) rendering_.get();
  rendering_ = std::async(
      std::launch::async,
      [this, preview = std::make_shared<FloodPreview>(*preview_), j, &lines,
       products = finished.products.has_value()] { SavePreviews(*preview, j, lines, products); });
  Step(next + 0.7, next + 0.7, job.row.alias + " done").Report(1);
}

double FloodMapper::PublishGrids(size_t j, FinishedGrids& finished, double at) {
  const FloodJob& job = (*jobs_)[j];
  // The depth's share: checked (0.3), written (1), polygonised (0.7).
  const FinishedGrids::Grid& depth = finished.grids.front();
  grids_.Publish(depth.grid->Path(), depth.out->path, depth.out->name,
                 Step(at + 0.3, at + 1.3, "writing " + depth.out->name));
  double next = at + 1.3;
  for (const OutputPlan& out : job.outputs) {
    for (const FinishedGrids::Grid& g : finished.grids) {
      if (g.out != &out || &g == &depth) continue;
      const double weight = RowOf(out.product).weight;
      grids_.Publish(g.grid->Path(), out.path, out.name,
                     Step(next, next + weight, "writing " + out.name));
      next += weight;
    }
  }
  return next;
}

void FloodMapper::SavePreviews(const FloodPreview& preview, size_t j, const PreviewLines& lines,
                               bool products) {
  const FloodJob& job = (*jobs_)[j];
  for (const OutputPlan& out : job.outputs) {
    switch (RowOf(out.product).preview) {
      case PreviewOf::kDepth:
        grids_.SaveImage(
            preview.Render(out.title, job.row.stats.max_depth, lines.center_lines, lines.cut_lines),
            out.path, out.name);
        break;
      case PreviewOf::kVelocity:
        if (!products) break;
        grids_.SaveImage(preview.RenderVelocity(out.title, job.products.velocity->max,
                                                lines.center_lines, lines.cut_lines),
                         out.path, out.name);
        break;
      case PreviewOf::kHazard: {
        if (!products || !settings_.hazard) break;
        std::vector<FloodPreview::LegendClass> classes;
        for (const HazardClass& c : HazardClasses(*settings_.hazard)) {
          classes.push_back({c.label, {c.r, c.g, c.b}});
        }
        grids_.SaveImage(
            preview.RenderHazard(out.title, "hazard", classes, lines.center_lines, lines.cut_lines),
            out.path, out.name);
        break;
      }
      case PreviewOf::kNone:
        break;
    }
  }
}

GridWindow FloodMapper::ReadWindow() const {
  const int rows =
      std::min(plan_.strips * plan_.strip_rows, terrain_.Grid().height - plan_.first_row);
  return {plan_.col0, plan_.first_row, plan_.cols, std::max(rows, 0)};
}

void FloodMapper::MapChance(FloodplainSink& floodplain) {
  const ChanceGrids& out = settings_.chance;
  if (!out.pac || !out.pct30) return;
  // The profiles with a chance, most frequent first, each with its finished
  // depth grid and its rise.
  struct Source {
    double percent;
    std::string depth, rise;
  };
  std::vector<Source> sources;
  for (size_t j = 0; j < jobs_->size(); ++j) {
    ProfileRun& run = *runs_[j];
    if (!run.rise) continue;
    sources.push_back({*(*jobs_)[j].chance, run.finished_depth, run.rise->Path()});
  }
  std::stable_sort(sources.begin(), sources.end(),
                   [](const Source& a, const Source& b) { return a.percent > b.percent; });
  // Each thread reads the sources through grids of its own.
  std::vector<std::vector<std::unique_ptr<GridFile>>> readers(pool_->Threads());
  for (auto& files : readers) {
    for (const Source& source : sources) {
      files.push_back(grids_.Open(source.depth));
      files.push_back(grids_.Open(source.rise));
    }
  }

  const double at = work_ - 2;
  const GridGeometry& grid = terrain_.Grid();
  FinishedGrid pac(grids_, scratch_("pac.done.tif"), out.pac->name, grid, plan_.strip_rows,
                   out.pac->band);
  FinishedGrid pct30(grids_, scratch_("pct30.done.tif"), out.pct30->name, grid, plan_.strip_rows,
                     out.pct30->band);
  const ProgressStep step = Step(at, at + 1, "mapping the annual chance");
  const size_t cells = static_cast<size_t>(plan_.strip_rows) * grid.width;
  // The flood zones from the same strips, into a grid of zone numbers.
  std::optional<ZoneCells> zones;
  std::unique_ptr<GridFile> zone_grid;
  if (!out.zones.empty()) {
    zones.emplace(out.zones);
    zone_grid = grids_.Create(scratch_("zones.work.tif"), out.pac->name, grid, plan_.strip_rows,
                              ZoneBand(out.zones));
  }
  struct ChanceSlot {
    std::vector<float> pac, pct30, zones;
    std::vector<uint8_t> low;
  };
  std::vector<ChanceSlot> slots(SlotsFor(cells * ((2 + zones.has_value()) * sizeof(float) + 1)));
  for (ChanceSlot& slot : slots) {
    slot.pac.resize(cells);
    slot.pct30.resize(cells);
    Size(slot.zones, zones.has_value(), cells);
    slot.low.resize(cells);
  }
  std::vector<Stage> stages = {
      WorkerPool::Parallel([&](const Item& item) {
        const Strip strip = plan_.At(static_cast<int>(item.index), grid);
        ChanceSlot& slot = slots[item.slot];
        ThreadScratch& scratch = scratch_of_[item.thread];
        scratch.wse.resize(cells);
        scratch.values.resize(cells);
        // pct30 holds the rises of the lower surfaces until the end.
        ChanceCells chance;
        chance.Start(strip.Cells(), slot.pac.data(), slot.pct30.data(), slot.low.data());
        for (size_t s = 0; s < sources.size(); ++s) {
          readers[item.thread][2 * s]->ReadRows(strip.row0, strip.rows, scratch.values.data());
          readers[item.thread][2 * s + 1]->ReadRows(strip.row0, strip.rows, scratch.wse.data());
          chance.Add(sources[s].percent, scratch.values.data(), scratch.wse.data());
        }
        chance.Finish(slot.pct30.data());
      }),
      WorkerPool::Serial([&](const Item& item) {
        pac.Write(plan_.At(static_cast<int>(item.index), grid), slots[item.slot].pac.data());
        step.Report(static_cast<double>(item.index + 1) / plan_.strips);
      }),
      WorkerPool::Serial(
          [&](const Item& item) {
            pct30.Write(plan_.At(static_cast<int>(item.index), grid),
                        slots[item.slot].pct30.data());
          },
          0),
  };
  if (zones) {
    // Zones and their areas counted in strip order.
    stages.push_back(WorkerPool::Serial(
        [&](const Item& item) {
          const Strip strip = plan_.At(static_cast<int>(item.index), grid);
          ChanceSlot& slot = slots[item.slot];
          zones->Add(strip, slot.pac.data(), slot.zones.data(), terrain_.Areas());
          zone_grid->WriteRows(strip.row0, strip.rows, slot.zones.data());
        },
        0));
  }
  pool_->Run(static_cast<size_t>(plan_.strips), slots.size(), stages);
  readers.clear();
  for (auto& run : runs_) run->rise.reset();
  pac.Close();
  pct30.Close();
  grids_.Publish(pac.Path(), out.pac->path, out.pac->name,
                 Step(at + 1, at + 1.5, "writing " + out.pac->name));
  grids_.Publish(pct30.Path(), out.pct30->path, out.pct30->name,
                 Step(at + 1.5, at + 2, "writing " + out.pct30->name));
  if (zones) {
    zone_grid->Close();
    // After the floodplains, in the sink's one writer.
    if (adding_.valid()) adding_.get();
    floodplain.AddZones(zones->Zones(settings_.area_scale), zone_grid->Path(), zones->Bounds(),
                        Step(at + 2, at + 2, "polygonising the flood zones"));
  }
}
