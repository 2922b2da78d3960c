#include "mapping/flood/FloodMapper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "mapping/core/OutputFolder.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/flood/GridOverviews.h"
#include "mapping/flood/StripRaster.h"
#include "mapping/flood/WetConnectivity.h"
#include "mapping/gdal/GdalDem.h"
#include "mapping/gdal/GdalFloodplain.h"
#include "mapping/gdal/GdalGrid.h"
#include "mapping/preview/FloodPreview.h"

namespace {

// Cells per strip: some 4 MB per buffer of floats, whatever the grid's width.
constexpr size_t kStripCells = size_t{1} << 20;

constexpr uint8_t kWet = WetConnectivity::kWet;
constexpr uint8_t kChannel = WetConnectivity::kChannel;

// The area the model's water can reach, in grid coordinates.
struct Box {
  double xmin = std::numeric_limits<double>::infinity(), ymin = xmin;
  double xmax = -xmin, ymax = -xmin;
  void Add(XY p) {
    xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
  }
  bool Empty() const { return !(xmax >= xmin && ymax >= ymin); }
};

// A profile while the terrain is read.
struct ProfileRun {
  std::vector<Segment> edges;  // of its bounds rings
  StripIndex triangles, edge_index, channel;
  std::unique_ptr<GdalGrid> depth, wse;  // the working grids
  WetConnectivity connectivity;
  ProfileRun(int first_row, int strip_rows, int strips, int width)
      : triangles(first_row, strip_rows, strips),
        edge_index(first_row, strip_rows, strips),
        channel(first_row, strip_rows, strips),
        connectivity(width) {}
};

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

// A finished grid while it is written: its file, in strips, and its
// overviews, made from the rows as they pass.
class FinishedGrid {
 public:
  FinishedGrid(const std::string& path, const GridGeometry& grid, const std::string& crs_wkt,
               int strip_rows, Warnings& warnings)
      : file_(GdalGrid::Create(path, grid, crs_wkt, strip_rows, warnings)),
        overviews_(
            grid.width,
            file_->AddOverviews(GridOverviews::Factors(grid.width, grid.height, kFinishedBlock)),
            kGridNoData, [this](size_t level, int row, const float* values) {
              file_->WriteOverviewRow(level, row, values);
            }) {}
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
  std::unique_ptr<GdalGrid> file_;
  GridOverviews overviews_;
};

// The numbers of a profile's wet cells and where they lie.
class WetTally {
 public:
  // Counts the cells of `strip` that `cells` marks wet, and sets the others
  // to no data in `depth` and `wse`. A cell of row r covers cell_area(r).
  template <typename CellArea>
  void Add(const Strip& strip, const uint8_t* cells, float* depth, float* wse, CellArea cell_area) {
    for (int r = 0; r < strip.rows; ++r) {
      const size_t start = static_cast<size_t>(r) * strip.width;
      uint64_t wet = 0;
      double depths = 0;
      for (int c = 0; c < strip.width; ++c) {
        const size_t i = start + c;
        if (cells[i] & kWet) {
          ++wet;
          depths += depth[i];
          stats_.max_depth = std::max(stats_.max_depth, static_cast<double>(depth[i]));
          first_col_ = std::min(first_col_, c);
          last_col_ = std::max(last_col_, c);
        } else {
          depth[i] = kGridNoData;
          wse[i] = kGridNoData;
        }
      }
      if (wet == 0) continue;
      const double area = cell_area(strip.row0 + r);
      stats_.wet_cells += wet;
      stats_.area += static_cast<double>(wet) * area;
      stats_.volume += depths * area;
      if (first_row_ < 0) first_row_ = strip.row0 + r;
      last_row_ = strip.row0 + r;
    }
  }

  const FloodStats& Stats() const { return stats_; }
  // The wet cells' bounding box (empty when none is wet).
  GridWindow Bounds() const {
    if (first_row_ < 0) return {};
    return {first_col_, first_row_, last_col_ - first_col_ + 1, last_row_ - first_row_ + 1};
  }

 private:
  FloodStats stats_;
  int first_col_ = std::numeric_limits<int>::max(), last_col_ = -1;
  int first_row_ = -1, last_row_ = -1;
};

// The whole job of one run of the mapper.
class MapperRun {
 public:
  MapperRun(GdalDem& dem, const FloodSettings& settings, OutputFolder& folder, Warnings& warnings,
            TerminalProgress& progress, std::vector<FloodJob>& jobs)
      : dem_(dem),
        settings_(settings),
        folder_(folder),
        warnings_(warnings),
        progress_(progress),
        jobs_(jobs) {}

  void Run(const PreviewLines& lines, GdalFloodplain& floodplain);

 private:
  void PlanStrips();
  void ReadTerrain();
  void DrawSurface(size_t j, int k, const Strip& strip);
  // The second pass over a profile: its working grids read back into its
  // finished grids, the numbers counted, the preview drawn.
  void ReadBack(size_t j, FinishedGrid& depth, FinishedGrid* wse, WetTally& tally,
                const ProgressStep& step);
  void FinishProfile(size_t j, const PreviewLines& lines, GdalFloodplain& floodplain);
  ProgressStep Step(double from, double to, const std::string& label) {
    return {&progress_, from / work_, to / work_, label};
  }

  GdalDem& dem_;
  const FloodSettings& settings_;
  OutputFolder& folder_;
  Warnings& warnings_;
  TerminalProgress& progress_;
  std::vector<FloodJob>& jobs_;

  int width_ = 0;
  int first_row_ = 0, strip_rows_ = 1, strips_ = 0;
  int col0_ = 0, cols_ = 0;  // the columns read
  std::unique_ptr<FloodPreview> preview_;
  std::vector<std::unique_ptr<ProfileRun>> runs_;
  double work_ = 1;  // units of progress: reading is 1, each profile 2 or 3

  // Buffers of one strip.
  std::vector<float> ground_, wse_, depth_, wse_out_;
  std::vector<uint8_t> valid_, cells_;
};

void MapperRun::PlanStrips() {
  const GridGeometry& grid = dem_.Grid();
  width_ = grid.width;
  Box box;
  for (const FloodJob& job : jobs_) {
    for (const SurfaceTriangle& t : job.surface.triangles) {
      for (const SurfaceVertex& v : t.v) box.Add(v.at);
    }
  }
  strip_rows_ = static_cast<int>(
      std::clamp<size_t>(kStripCells / std::max(width_, 1), 1, static_cast<size_t>(grid.height)));
  if (box.Empty()) {
    // No water anywhere: nothing to read; the previews show an empty grid.
    preview_ =
        std::make_unique<FloodPreview>(GridWindow{0, 0, grid.width, grid.height},
                                       dem_.CellWidthForShading(), dem_.CellHeightForShading());
    return;
  }
  // A margin around the water, for the preview's sake.
  const double margin = std::max(2.0, 0.05 * std::max(box.xmax - box.xmin, box.ymax - box.ymin));
  auto clamp = [](double value, int high) {
    return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(high)));
  };
  const int c0 = clamp(std::floor(box.xmin - margin), grid.width);
  const int c1 = clamp(std::ceil(box.xmax + margin), grid.width);
  const int r0 = clamp(std::floor(box.ymin - margin), grid.height);
  const int r1 = clamp(std::ceil(box.ymax + margin), grid.height);
  if (c1 <= c0 || r1 <= r0) {
    box = Box();
    preview_ =
        std::make_unique<FloodPreview>(GridWindow{0, 0, grid.width, grid.height},
                                       dem_.CellWidthForShading(), dem_.CellHeightForShading());
    return;
  }
  col0_ = c0;
  cols_ = c1 - c0;
  // Strips line up with the working grids' TIFF strips.
  first_row_ = r0 / strip_rows_ * strip_rows_;
  const int last_row = std::min(grid.height, (r1 + strip_rows_ - 1) / strip_rows_ * strip_rows_);
  strips_ = (last_row - first_row_ + strip_rows_ - 1) / strip_rows_;
  preview_ =
      std::make_unique<FloodPreview>(GridWindow{c0, r0, c1 - c0, r1 - r0},
                                     dem_.CellWidthForShading(), dem_.CellHeightForShading());
}

void MapperRun::Run(const PreviewLines& lines, GdalFloodplain& floodplain) {
  PlanStrips();
  const size_t cells = static_cast<size_t>(strip_rows_) * width_;
  ground_.resize(cells);
  wse_.resize(cells);
  depth_.resize(cells);
  wse_out_.resize(cells);
  valid_.resize(cells);
  cells_.resize(cells);

  work_ = 1;
  for (const FloodJob& job : jobs_) work_ += job.wse_path.empty() ? 2 : 3;
  for (FloodJob& job : jobs_) {
    auto run = std::make_unique<ProfileRun>(first_row_, strip_rows_, strips_, width_);
    for (uint32_t i = 0; i < job.surface.triangles.size(); ++i) {
      run->triangles.Add(i, Lowest(job.surface.triangles[i]), Highest(job.surface.triangles[i]));
    }
    run->edges = RingEdges(job.surface.bounds);
    for (uint32_t i = 0; i < run->edges.size(); ++i) {
      const Segment& e = run->edges[i];
      run->edge_index.Add(i, std::min(e.a.y, e.b.y), std::max(e.a.y, e.b.y));
    }
    for (uint32_t i = 0; i < job.surface.channel.size(); ++i) {
      const Segment& s = job.surface.channel[i];
      run->channel.Add(i, std::min(s.a.y, s.b.y), std::max(s.a.y, s.b.y));
    }
    const std::string stem = std::to_string(runs_.size());
    run->depth = GdalGrid::Create(folder_.Scratch("depth-" + stem + ".work.tif"), dem_.Grid(),
                                  settings_.crs_wkt, strip_rows_, warnings_);
    if (!job.wse_path.empty()) {
      run->wse = GdalGrid::Create(folder_.Scratch("wse-" + stem + ".work.tif"), dem_.Grid(),
                                  settings_.crs_wkt, strip_rows_, warnings_);
    }
    runs_.push_back(std::move(run));
  }
  ReadTerrain();
  for (size_t j = 0; j < jobs_.size(); ++j) FinishProfile(j, lines, floodplain);
}

void MapperRun::ReadTerrain() {
  const ProgressStep step = Step(0, 1, "reading " + dem_.Path());
  step.Report(0);
  const float z_factor = static_cast<float>(settings_.z_factor);
  for (int k = 0; k < strips_; ++k) {
    const int row0 = first_row_ + k * strip_rows_;
    const Strip strip{row0, std::min(strip_rows_, dem_.Grid().height - row0), width_};
    dem_.ReadRows(strip.row0, strip.rows, col0_, cols_, width_, ground_.data(), valid_.data());
    preview_->AddGround(strip, ground_.data(), valid_.data());
    for (size_t j = 0; j < jobs_.size(); ++j) {
      ProfileRun& run = *runs_[j];
      DrawSurface(j, k, strip);
      const size_t n = strip.Cells();
      for (size_t i = 0; i < n; ++i) {
        const float depth = valid_[i] ? wse_[i] - ground_[i] * z_factor : NAN;
        const bool wet = depth > 0;  // false for NaN: no surface or no ground
        depth_[i] = wet ? depth : kGridNoData;
        wse_out_[i] = wet ? wse_[i] : kGridNoData;
        cells_[i] = wet ? kWet : 0;
      }
      MarkChannel(jobs_[j].surface, run.channel, k, strip, cells_.data());
      run.depth->WriteRows(strip.row0, strip.rows, depth_.data());
      if (run.wse) run.wse->WriteRows(strip.row0, strip.rows, wse_out_.data());
      if (!settings_.keep_disconnected) run.connectivity.Scan({cells_.data(), n}, strip.rows);
    }
    step.Report(static_cast<double>(k + 1) / strips_);
  }
  for (auto& run : runs_) {
    run->depth->Close();
    if (run->wse) run->wse->Close();
  }
}

void MapperRun::DrawSurface(size_t j, int k, const Strip& strip) {
  const ProfileSurface& surface = jobs_[j].surface;
  const ProfileRun& run = *runs_[j];
  std::fill(wse_.begin(), wse_.begin() + strip.Cells(), std::numeric_limits<float>::quiet_NaN());
  for (uint32_t t : run.triangles.Items(k)) FillTriangle(surface.triangles[t], strip, wse_.data());
  if (!surface.bounds.empty())
    ClearOutsideRings(run.edges, run.edge_index.Items(k), strip, wse_.data());
}

void MapperRun::ReadBack(size_t j, FinishedGrid& depth, FinishedGrid* wse, WetTally& tally,
                         const ProgressStep& step) {
  FloodJob& job = jobs_[j];
  ProfileRun& run = *runs_[j];
  // The working grids are opened again for reading.
  std::unique_ptr<GdalGrid> raw_depth = GdalGrid::Open(run.depth->Path(), warnings_);
  std::unique_ptr<GdalGrid> raw_wse =
      run.wse ? GdalGrid::Open(run.wse->Path(), warnings_) : nullptr;
  preview_->ClearDepth();
  for (int k = 0; k < strips_; ++k) {
    const int row0 = first_row_ + k * strip_rows_;
    const Strip strip{row0, std::min(strip_rows_, dem_.Grid().height - row0), width_};
    const size_t n = strip.Cells();
    raw_depth->ReadRows(strip.row0, strip.rows, depth_.data());
    if (raw_wse) raw_wse->ReadRows(strip.row0, strip.rows, wse_out_.data());
    for (size_t i = 0; i < n; ++i) cells_[i] = depth_[i] > 0 ? kWet : 0;
    if (!settings_.keep_disconnected) {
      MarkChannel(job.surface, run.channel, k, strip, cells_.data());
      run.connectivity.Keep({cells_.data(), n}, strip.rows);
    }
    tally.Add(strip, cells_.data(), depth_.data(), wse_out_.data(),
              [this](int row) { return dem_.CellArea(row); });
    preview_->AddDepth(strip, depth_.data());
    depth.Write(strip, depth_.data());
    if (wse) wse->Write(strip, wse_out_.data());
    step.Report(static_cast<double>(k + 1) / strips_);
  }
  // The working grids are done with.
  run.depth.reset();
  run.wse.reset();
}

void MapperRun::FinishProfile(size_t j, const PreviewLines& lines, GdalFloodplain& floodplain) {
  FloodJob& job = jobs_[j];
  double at = 1;
  for (size_t i = 0; i < j; ++i) at += jobs_[i].wse_path.empty() ? 2 : 3;

  // Read back: drop what does not reach the channel, count, draw.
  const std::string number = std::to_string(j);
  FinishedGrid depth(folder_.Scratch("depth-" + number + ".done.tif"), dem_.Grid(),
                     settings_.crs_wkt, strip_rows_, warnings_);
  std::unique_ptr<FinishedGrid> wse;
  if (runs_[j]->wse) {
    wse = std::make_unique<FinishedGrid>(folder_.Scratch("wse-" + number + ".done.tif"),
                                         dem_.Grid(), settings_.crs_wkt, strip_rows_, warnings_);
  }
  WetTally tally;
  ReadBack(j, depth, wse.get(), tally, Step(at, at + 0.3, "checking " + job.depth_name));
  job.row.stats = tally.Stats();
  depth.Close();
  if (wse) wse->Close();

  // Write.
  SaveCloudOptimized(depth.Path(), job.depth_path, job.depth_name,
                     Step(at + 0.3, at + 1.3, "writing " + job.depth_name), warnings_);
  double next = at + 1.3;
  if (wse) {
    SaveCloudOptimized(wse->Path(), job.wse_path, job.wse_name,
                       Step(next, next + 1, "writing " + job.wse_name), warnings_);
    next += 1;
  }
  floodplain.Add(job.row, depth.Path(), tally.Bounds(),
                 Step(next, next + 0.7, "polygonising the floodplain of " + job.row.alias));
  if (!job.preview_path.empty()) {
    SavePng(
        preview_->Render(job.title, job.row.stats.max_depth, lines.center_lines, lines.cut_lines),
        job.preview_path, job.preview_name, warnings_);
  }
  Step(next + 0.7, next + 0.7, job.row.alias + " done").Report(1);
}

}  // namespace

FloodMapper::FloodMapper(GdalDem& dem, FloodSettings settings, OutputFolder& folder,
                         Warnings& warnings, TerminalProgress& progress)
    : dem_(dem),
      settings_(std::move(settings)),
      folder_(folder),
      warnings_(warnings),
      progress_(progress) {}

void FloodMapper::Map(std::vector<FloodJob>& jobs, const PreviewLines& lines,
                      GdalFloodplain& floodplain) {
  MapperRun run(dem_, settings_, folder_, warnings_, progress_, jobs);
  run.Run(lines, floodplain);
}
