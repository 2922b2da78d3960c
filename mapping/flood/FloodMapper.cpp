#include "mapping/flood/FloodMapper.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <memory>

#include "mapping/core/TerminalProgress.h"
#include "mapping/flood/AnnualChance.h"
#include "mapping/flood/FloodProducts.h"
#include "mapping/flood/FloodZones.h"
#include "mapping/flood/FloodplainSink.h"
#include "mapping/flood/GridOverviews.h"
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

namespace {

// The classes a grid of classes may hold, 0 up to its highest; 0 for others.
int ClassCount(const GridBand& band) {
  int highest = -1;
  for (const GridCategory& category : band.categories) highest = std::max(highest, category.value);
  return highest + 1;
}

}  // namespace

// A finished grid while it is written: its file, in strips, and its
// overviews, made from the rows as they pass.
class FinishedGrid {
 public:
  FinishedGrid(GridStore& store, const std::string& path, const std::string& name,
               const GridGeometry& grid, int strip_rows, const GridBand& band)
      : file_(store.Create(path, name, grid, strip_rows, band)),
        overviews_(
            grid.width,
            file_->AddOverviews(GridOverviews::Factors(grid.width, grid.height, kFinishedBlock)),
            band.NoData(),
            [this](size_t level, int row, const float* values) {
              file_->WriteOverviewRow(level, row, values);
            },
            ClassCount(band)) {}
  FinishedGrid(const FinishedGrid&) = delete;
  FinishedGrid& operator=(const FinishedGrid&) = delete;

  void Write(const Strip& strip, const float* values) {
    file_->WriteRows(strip.row0, strip.rows, values);
    overviews_.AddRows(strip.row0, strip.rows, values);
  }
  void Close() {
    overviews_.Finish();
    file_->Close();
  }
  const std::string& Path() const { return file_->Path(); }

 private:
  std::unique_ptr<GridFile> file_;
  GridOverviews overviews_;
};

// A profile's velocity and hazard grids while the read-back pass writes
// them, and their numbers.
class ProductGrids {
 public:
  ProductGrids(GridStore& store, const FloodJob& job, const std::string& number,
               const ScratchPath& scratch, const GridGeometry& grid, int strip_rows,
               const FloodSettings& settings)
      : velocity(store, scratch("velocity-" + number + ".done.tif"),
                 job.Output(Product::kVelocity)->name, grid, strip_rows,
                 job.Output(Product::kVelocity)->band),
        tally(Classifier(settings), settings.hazard ? HazardClasses(*settings.hazard).size() : 0) {
    if (const OutputPlan* out = job.Output(Product::kHazard); out && settings.hazard) {
      hazard = std::make_unique<FinishedGrid>(store, scratch("hazard-" + number + ".done.tif"),
                                              out->name, grid, strip_rows, out->band);
    }
  }

  FinishedGrid velocity;
  std::unique_ptr<FinishedGrid> hazard;
  ProductTally tally;

 private:
  static std::optional<HazardClassifier> Classifier(const FloodSettings& settings) {
    if (!settings.hazard) return std::nullopt;
    return HazardClassifier(*settings.hazard, settings.metres_per_unit);
  }
};

FloodMapper::FloodMapper(TerrainSource& terrain, GridStore& grids, FloodSettings settings,
                         ScratchPath scratch, TerminalProgress& progress)
    : terrain_(terrain),
      grids_(grids),
      settings_(std::move(settings)),
      scratch_(std::move(scratch)),
      progress_(progress) {}

FloodMapper::~FloodMapper() = default;

const OutputPlan* FloodJob::Output(Product product) const {
  for (const OutputPlan& output : outputs) {
    if (output.product == product) return &output;
  }
  return nullptr;
}

ProgressStep FloodMapper::Step(double from, double to, const std::string& label) const {
  return {&progress_, from / work_, to / work_, label};
}

void FloodMapper::Map(std::vector<FloodJob>& jobs, const PreviewLines& lines,
                      FloodplainSink& floodplain, TerrainCheck* check) {
  jobs_ = &jobs;
  const GridGeometry& grid = terrain_.Grid();
  plan_ = PlanStrips(grid, WaterReach(jobs), settings_.strip_cells);
  preview_ = std::make_unique<FloodPreview>(plan_.preview, terrain_.Areas().CellWidth(),
                                            terrain_.Areas().CellHeight(), settings_.preview);
  const size_t cells = static_cast<size_t>(plan_.strip_rows) * grid.width;
  ground_.resize(cells);
  wse_.resize(cells);
  depth_.resize(cells);
  wse_out_.resize(cells);
  valid_.resize(cells);
  cells_.resize(cells);
  if (settings_.velocity) {
    velocity_.resize(cells);
    owners_.resize(cells);
  }
  if (settings_.hazard) hazard_.resize(cells);

  work_ = 1;
  for (const FloodJob& job : jobs) work_ += ProfileWork(job);
  for (const auto* grid : {&settings_.chance.pac, &settings_.chance.pct30}) {
    if (*grid) work_ += RowOf((*grid)->product).weight;
  }
  StartProfiles();
  ReadTerrain(check);
  for (size_t j = 0; j < jobs.size(); ++j) {
    const ProfileRun& run = *runs_[j];
    const double surface = static_cast<double>(run.surface_cells) + run.beyond;
    jobs[j].row.coverage =
        surface > 0 ? std::optional<double>(run.covered_cells / surface) : std::nullopt;
  }
  if (check) check->Finish();
  for (size_t j = 0; j < jobs.size(); ++j) FinishProfile(j, lines, floodplain);
  MapChance(floodplain);
  grids_.Finish();
}

double FloodMapper::ProfileWork(const FloodJob& job) const {
  double work = 0;
  for (const OutputPlan& output : job.outputs) work += RowOf(output.product).weight;
  return work;
}

void FloodMapper::StartProfiles() {
  for (const FloodJob& job : *jobs_) {
    auto run = std::make_unique<ProfileRun>(plan_, terrain_.Grid().width);
    for (uint32_t i = 0; i < job.surface.triangles.size(); ++i) {
      run->triangles.Add(i, Lowest(job.surface.triangles[i]), Highest(job.surface.triangles[i]));
    }
    run->edges = RingEdges(job.surface.bounds);
    run->beyond = FootprintBeyondGrid(job.surface, run->edges, terrain_.Grid().width,
                                      terrain_.Grid().height, settings_.strip_cells);
    for (uint32_t i = 0; i < run->edges.size(); ++i) {
      const Segment& e = run->edges[i];
      run->edge_index.Add(i, std::min(e.a.y, e.b.y), std::max(e.a.y, e.b.y));
    }
    for (uint32_t i = 0; i < job.surface.channel.size(); ++i) {
      const Segment& s = job.surface.channel[i];
      run->channel.Add(i, std::min(s.a.y, s.b.y), std::max(s.a.y, s.b.y));
    }
    const std::string stem = std::to_string(runs_.size());
    // The working grids are named in messages after the outputs they make.
    const GridGeometry& grid = terrain_.Grid();
    run->depth = grids_.Create(scratch_("depth-" + stem + ".work.tif"),
                               job.Output(Product::kDepth)->name, grid, plan_.strip_rows, {});
    if (const OutputPlan* wse = job.Output(Product::kWse); wse || job.lines) {
      run->wse = grids_.Create(scratch_("wse-" + stem + ".work.tif"),
                               (wse ? wse : job.Output(Product::kDepth))->name, grid,
                               plan_.strip_rows, {});
    }
    if (settings_.chance.pac && job.chance) {
      run->rise = grids_.Create(scratch_("rise-" + stem + ".work.tif"), settings_.chance.pac->name,
                                grid, plan_.strip_rows, {});
    }
    if (settings_.velocity) {
      run->velocity = grids_.Create(scratch_("velocity-" + stem + ".work.tif"),
                                    job.Output(Product::kVelocity)->name, grid, plan_.strip_rows,
                                    {});
    }
    runs_.push_back(std::move(run));
  }
}

void FloodMapper::ReadTerrain(TerrainCheck* check) {
  const ProgressStep step = Step(0, 1, "reading " + terrain_.Path());
  step.Report(0);
  std::vector<FloodJob>& jobs = *jobs_;
  ProfileBuffers own{wse_.data(),      depth_.data(), wse_out_.data(),
                     velocity_.data(), owners_.data(), cells_.data()};
  // With more than one profile, the odd ones are drawn on a second thread,
  // in buffers of its own for as long as the terrain is read: each strip of
  // the terrain is shared, each profile's grids are its own.
  const size_t cells = static_cast<size_t>(plan_.strip_rows) * terrain_.Grid().width;
  std::vector<float> helper_floats;
  std::vector<uint32_t> helper_owners;
  std::vector<uint8_t> helper_cells;
  ProfileBuffers helper{};
  if (jobs.size() > 1) {
    helper_floats.resize(cells * (settings_.velocity ? 4 : 3));
    helper_cells.resize(cells);
    helper = {helper_floats.data(), helper_floats.data() + cells,
              helper_floats.data() + 2 * cells, nullptr, nullptr, helper_cells.data()};
    if (settings_.velocity) {
      helper_owners.resize(cells);
      helper.velocity = helper_floats.data() + 3 * cells;
      helper.owners = helper_owners.data();
    }
  }
  for (int k = 0; k < plan_.strips; ++k) {
    const Strip strip = plan_.At(k, terrain_.Grid());
    terrain_.ReadRows(strip.row0, strip.rows, plan_.col0, plan_.cols, strip.width, ground_.data(),
                      valid_.data());
    std::future<void> odd;
    if (jobs.size() > 1) {
      odd = std::async(std::launch::async, [this, k, &strip, &helper] {
        for (size_t j = 1; j < jobs_->size(); j += 2) MapStrip(j, k, strip, helper);
      });
    }
    // The helper only reads the terrain strip, as these do.
    preview_->AddGround(strip, ground_.data(), valid_.data());
    if (check) check->AddStrip(strip, ground_.data(), valid_.data());
    const size_t stride = jobs.size() > 1 ? 2 : 1;
    try {
      for (size_t j = 0; j < jobs.size(); j += stride) MapStrip(j, k, strip, own);
    } catch (...) {
      if (odd.valid()) odd.wait();
      throw;
    }
    if (odd.valid()) odd.get();
    step.Report(static_cast<double>(k + 1) / plan_.strips);
  }
  for (auto& run : runs_) {
    run->depth->Close();
    if (run->wse) run->wse->Close();
    if (run->rise) run->rise->Close();
    if (run->velocity) run->velocity->Close();
  }
}

void FloodMapper::MapStrip(size_t j, int k, const Strip& strip, const ProfileBuffers& b) {
  const float z_factor = static_cast<float>(settings_.z_factor);
  const FloodJob& job = (*jobs_)[j];
  ProfileRun& run = *runs_[j];
  DrawSurface(j, k, strip, b);
  const size_t n = strip.Cells();
  uint64_t surface = 0, covered = 0;
  for (size_t i = 0; i < n; ++i) {
    const bool water = !std::isnan(b.wse[i]);
    surface += water;
    covered += water && valid_[i];
    const float depth = valid_[i] ? b.wse[i] - ground_[i] * z_factor : NAN;
    const bool wet = depth > 0;  // false for NaN: no surface or no ground
    b.depth[i] = wet ? depth : kGridNoData;
    b.wse_out[i] = wet ? b.wse[i] : kGridNoData;
    b.cells[i] = wet ? kWet : 0;
  }
  if (run.velocity) {
    // Where wet; where the velocity is not known it is NaN, which the
    // read-back pass makes no data.
    PaintVelocity(job.surface, strip, b.cells, b.owners, b.velocity, kGridNoData);
  }
  run.surface_cells += surface;
  run.covered_cells += covered;
  MarkChannel(job.surface, run.channel, k, strip, b.cells);
  run.depth->WriteRows(strip.row0, strip.rows, b.depth);
  if (run.wse) run.wse->WriteRows(strip.row0, strip.rows, b.wse_out);
  if (run.rise) {
    // wse_out is free again: it takes the water surface over the ground.
    for (size_t i = 0; i < n; ++i) {
      const float rise = valid_[i] ? b.wse[i] - ground_[i] * z_factor : NAN;
      b.wse_out[i] = std::isnan(rise)      ? kGridNoData
                     : rise == kGridNoData ? std::nextafter(rise, 0.0f)
                                           : rise;
    }
    run.rise->WriteRows(strip.row0, strip.rows, b.wse_out);
  }
  if (run.velocity) run.velocity->WriteRows(strip.row0, strip.rows, b.velocity);
  if (!settings_.keep_disconnected) run.connectivity.Scan({b.cells, n}, strip.rows);
}

void FloodMapper::DrawSurface(size_t j, int k, const Strip& strip, const ProfileBuffers& b) {
  const ProfileSurface& surface = (*jobs_)[j].surface;
  const ProfileRun& run = *runs_[j];
  std::fill(b.wse, b.wse + strip.Cells(), std::numeric_limits<float>::quiet_NaN());
  if (settings_.velocity) {
    // The velocity of each cell comes from the triangle that sets its surface.
    VelocityPainter painter(b.owners);
    for (uint32_t t : run.triangles.Items(k)) {
      painter.Use(t);
      FillTriangle(surface.triangles[t], strip, b.wse, &painter);
    }
  } else {
    for (uint32_t t : run.triangles.Items(k)) FillTriangle(surface.triangles[t], strip, b.wse);
  }
  if (!surface.bounds.empty()) ClearOutsideRings(run.edges, run.edge_index.Items(k), strip, b.wse);
}

void FloodMapper::ReadBack(size_t j, FinishedGrid& depth, FinishedGrid* wse, ProductGrids* products,
                           DerivedGrids& derived, WetTally& tally, SurfaceTracer* lines,
                           const ProgressStep& step) {
  FloodJob& job = (*jobs_)[j];
  ProfileRun& run = *runs_[j];
  // The working grids are opened again for reading.
  std::unique_ptr<GridFile> raw_depth = grids_.Open(run.depth->Path());
  std::unique_ptr<GridFile> raw_wse = run.wse ? grids_.Open(run.wse->Path()) : nullptr;
  std::unique_ptr<GridFile> raw_velocity =
      run.velocity ? grids_.Open(run.velocity->Path()) : nullptr;
  preview_->ClearDepth();
  if (products) preview_->ClearProducts();
  for (int k = 0; k < plan_.strips; ++k) {
    const Strip strip = plan_.At(k, terrain_.Grid());
    const size_t n = strip.Cells();
    raw_depth->ReadRows(strip.row0, strip.rows, depth_.data());
    if (raw_wse) raw_wse->ReadRows(strip.row0, strip.rows, wse_out_.data());
    for (size_t i = 0; i < n; ++i) cells_[i] = depth_[i] > 0 ? kWet : 0;
    if (!settings_.keep_disconnected) {
      MarkChannel(job.surface, run.channel, k, strip, cells_.data());
      run.connectivity.Keep({cells_.data(), n}, strip.rows);
    }
    tally.Add(strip, cells_.data(), depth_.data(), wse_out_.data(), terrain_.Areas());
    preview_->AddDepth(strip, depth_.data());
    depth.Write(strip, depth_.data());
    if (wse) wse->Write(strip, wse_out_.data());
    if (lines) lines->AddRows(strip, wse_out_.data());
    if (products && raw_velocity) {
      raw_velocity->ReadRows(strip.row0, strip.rows, velocity_.data());
      products->tally.Add(strip, depth_.data(), velocity_.data(),
                          products->hazard ? hazard_.data() : nullptr, terrain_.Areas(),
                          kGridNoData);
      products->velocity.Write(strip, velocity_.data());
      preview_->AddVelocity(strip, velocity_.data());
      if (products->hazard) {
        products->hazard->Write(strip, hazard_.data());
        preview_->AddHazard(strip, hazard_.data());
      }
    }
    for (auto& [row, grid] : derived) {
      row->derive(depth_.data(), products && raw_velocity ? velocity_.data() : nullptr, n,
                  derived_.data());
      grid->Write(strip, derived_.data());
    }
    step.Report(static_cast<double>(k + 1) / plan_.strips);
  }
  // The working grids are done with.
  run.depth.reset();
  run.wse.reset();
  run.velocity.reset();
}

void FloodMapper::FinishProfile(size_t j, const PreviewLines& lines, FloodplainSink& floodplain) {
  FloodJob& job = (*jobs_)[j];
  double at = 1;
  for (size_t i = 0; i < j; ++i) at += ProfileWork((*jobs_)[i]);

  // Read back: drop what does not reach the channel, count, draw.
  const std::string number = std::to_string(j);
  const GridGeometry& grid = terrain_.Grid();
  const OutputPlan& depth_out = *job.Output(Product::kDepth);
  FinishedGrid depth(grids_, scratch_("depth-" + number + ".done.tif"), depth_out.name, grid,
                     plan_.strip_rows, depth_out.band);
  std::unique_ptr<FinishedGrid> wse;
  if (const OutputPlan* out = job.Output(Product::kWse); out && runs_[j]->wse) {
    wse = std::make_unique<FinishedGrid>(grids_, scratch_("wse-" + number + ".done.tif"),
                                         out->name, grid, plan_.strip_rows, out->band);
  }
  std::unique_ptr<ProductGrids> products;
  if (settings_.velocity) {
    products = std::make_unique<ProductGrids>(grids_, job, number, scratch_, grid, plan_.strip_rows,
                                              settings_);
  }
  DerivedGrids derived;
  for (const OutputPlan& out : job.outputs) {
    const ProductRow& row = RowOf(out.product);
    if (!row.derive) continue;
    derived.emplace_back(&row, std::make_unique<FinishedGrid>(
                                   grids_, scratch_(row.role + std::string("-") + number + ".done.tif"),
                                   out.name, grid, plan_.strip_rows, out.band));
  }
  if (!derived.empty()) derived_.resize(static_cast<size_t>(plan_.strip_rows) * grid.width);
  WetTally tally;
  std::unique_ptr<SurfaceTracer> tracer;
  if (job.lines) tracer = floodplain.TraceSurface(job.row, *job.lines, grid, ReadWindow());
  ReadBack(j, depth, wse.get(), products.get(), derived, tally, tracer.get(),
           Step(at, at + 0.3, "checking " + depth_out.name));
  if (tracer) tracer->Finish();
  job.row.stats = tally.Stats();
  job.row.stats.area *= settings_.area_scale;
  job.row.stats.volume *= settings_.area_scale;
  depth.Close();
  if (wse) wse->Close();
  for (auto& [row, finished] : derived) finished->Close();
  runs_[j]->finished_depth = depth.Path();
  if (products) {
    job.products.velocity = products->tally.Velocity();
    products->velocity.Close();
    if (products->hazard) {
      // Without a velocity no cell has a class: the areas are not known.
      if (job.products.VelocityKnown()) {
        job.products.hazard_area = products->tally.HazardAreas(settings_.area_scale);
      }
      products->hazard->Close();
    }
  }

  const double next = PublishGrids(j, depth, wse.get(), products.get(), derived, at);
  floodplain.Add(job.row, job.products, depth.Path(), tally.Bounds(),
                 Step(next, next + 0.7, "polygonising the floodplain of " + job.row.alias));
  SavePreviews(j, lines, products != nullptr);
  Step(next + 0.7, next + 0.7, job.row.alias + " done").Report(1);
}

double FloodMapper::PublishGrids(size_t j, FinishedGrid& depth, FinishedGrid* wse,
                                 ProductGrids* products, DerivedGrids& derived, double at) {
  const FloodJob& job = (*jobs_)[j];
  const OutputPlan& depth_out = *job.Output(Product::kDepth);
  // The depth's share: checked (0.3), written (1), polygonised (0.7).
  grids_.Publish(depth.Path(), depth_out.path, depth_out.name,
                 Step(at + 0.3, at + 1.3, "writing " + depth_out.name));
  double next = at + 1.3;
  for (const OutputPlan& out : job.outputs) {
    FinishedGrid* grid = nullptr;
    if (out.product == Product::kWse) grid = wse;
    if (out.product == Product::kVelocity && products) grid = &products->velocity;
    if (out.product == Product::kHazard && products) grid = products->hazard.get();
    for (auto& [row, finished] : derived) {
      if (row->product == out.product) grid = finished.get();
    }
    if (grid == nullptr) continue;
    const double weight = RowOf(out.product).weight;
    grids_.Publish(grid->Path(), out.path, out.name,
                   Step(next, next + weight, "writing " + out.name));
    next += weight;
  }
  return next;
}

void FloodMapper::SavePreviews(size_t j, const PreviewLines& lines, bool products) {
  const FloodJob& job = (*jobs_)[j];
  for (const OutputPlan& out : job.outputs) {
    switch (RowOf(out.product).preview) {
      case PreviewOf::kDepth:
        grids_.SaveImage(preview_->Render(out.title, job.row.stats.max_depth, lines.center_lines,
                                          lines.cut_lines),
                         out.path, out.name);
        break;
      case PreviewOf::kVelocity:
        if (!products) break;
        grids_.SaveImage(preview_->RenderVelocity(out.title, job.products.velocity->max,
                                                  lines.center_lines, lines.cut_lines),
                         out.path, out.name);
        break;
      case PreviewOf::kHazard: {
        if (!products || !settings_.hazard) break;
        std::vector<FloodPreview::LegendClass> classes;
        for (const HazardClass& c : HazardClasses(*settings_.hazard)) {
          classes.push_back({c.label, {c.r, c.g, c.b}});
        }
        grids_.SaveImage(preview_->RenderHazard(out.title, "hazard", classes, lines.center_lines,
                                                lines.cut_lines),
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
    std::unique_ptr<GridFile> depth, rise;
  };
  std::vector<Source> sources;
  for (size_t j = 0; j < jobs_->size(); ++j) {
    ProfileRun& run = *runs_[j];
    if (!run.rise) continue;
    sources.push_back(
        {*(*jobs_)[j].chance, grids_.Open(run.finished_depth), grids_.Open(run.rise->Path())});
  }
  std::sort(sources.begin(), sources.end(),
            [](const Source& a, const Source& b) { return a.percent > b.percent; });

  const double at = work_ - 2;
  const GridGeometry& grid = terrain_.Grid();
  FinishedGrid pac(grids_, scratch_("pac.done.tif"), out.pac->name, grid, plan_.strip_rows,
                   out.pac->band);
  FinishedGrid pct30(grids_, scratch_("pct30.done.tif"), out.pct30->name, grid, plan_.strip_rows,
                     out.pct30->band);
  const ProgressStep step = Step(at, at + 1, "mapping the annual chance");
  // The flood zones from the same strips, into a grid of zone numbers.
  std::optional<ZoneCells> zones;
  std::unique_ptr<GridFile> zone_grid;
  if (!out.zones.empty()) {
    zones.emplace(out.zones);
    zone_grid = grids_.Create(scratch_("zones.work.tif"), out.pac->name, grid, plan_.strip_rows,
                              ZoneBand(out.zones));
  }
  ChanceCells cells;
  for (int k = 0; k < plan_.strips; ++k) {
    const Strip strip = plan_.At(k, grid);
    // The strip's buffers, free by now, hold the cells' state.
    cells.Start(strip.Cells(), wse_out_.data(), ground_.data(), cells_.data());
    for (Source& source : sources) {
      source.depth->ReadRows(strip.row0, strip.rows, depth_.data());
      source.rise->ReadRows(strip.row0, strip.rows, wse_.data());
      cells.Add(source.percent, depth_.data(), wse_.data());
    }
    cells.Finish(ground_.data());
    pac.Write(strip, wse_out_.data());
    pct30.Write(strip, ground_.data());
    if (zones) {
      zones->Add(strip, wse_out_.data(), depth_.data(), terrain_.Areas());
      zone_grid->WriteRows(strip.row0, strip.rows, depth_.data());
    }
    step.Report(static_cast<double>(k + 1) / plan_.strips);
  }
  sources.clear();
  for (auto& run : runs_) run->rise.reset();
  pac.Close();
  pct30.Close();
  grids_.Publish(pac.Path(), out.pac->path, out.pac->name,
                 Step(at + 1, at + 1.5, "writing " + out.pac->name));
  grids_.Publish(pct30.Path(), out.pct30->path, out.pct30->name,
                 Step(at + 1.5, at + 2, "writing " + out.pct30->name));
  if (zones) {
    zone_grid->Close();
    floodplain.AddZones(zones->Zones(settings_.area_scale), zone_grid->Path(), zones->Bounds(),
                        Step(at + 2, at + 2, "polygonising the flood zones"));
  }
}
