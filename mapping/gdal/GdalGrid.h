// The grids a flood map writes, through GDAL. A working grid is a Float32
// GeoTIFF on the terrain model's grid, written and read in strips of whole
// rows (its own TIFF strips, quickly compressed, strips never written take
// no room and read as no data). A finished grid is a cloud-optimised
// GeoTIFF copied from a working grid: tiled, DEFLATE with the
// floating-point predictor, with overviews averaged from the cells. A grid
// of classes (GridBand::categories) is Byte instead, no data 0, with a colour
// table and the class names as band metadata, the horizontal predictor and
// overviews of the most common class.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mapping/core/TerminalProgress.h"
#include "mapping/flood/GridOverviews.h"
#include "mapping/flood/GridStore.h"
#include "mapping/geometry/GridGeometry.h"

class GDALDataset;
class GDALRasterBand;
struct RgbaImage;
class Warnings;

class GdalGrid : public GridFile {
 public:
  // Creates a working grid at `path` with strips of `strip_rows` rows, the
  // coordinate system `crs_wkt` (may be empty) and the band's description
  // and unit type from `band`, its strips compressed by `threads` threads
  // of GDAL's. Throws MapError naming `name`.
  static std::unique_ptr<GdalGrid> Create(const std::string& path, const std::string& name,
                                          const GridGeometry& grid, const std::string& crs_wkt,
                                          int strip_rows, const GridBand& band,
                                          Warnings& warnings, int threads = 1);
  // Opens the closed working grid at `path` for reading. Throws MapError.
  static std::unique_ptr<GdalGrid> Open(const std::string& path, Warnings& warnings);
  ~GdalGrid() override;
  GdalGrid(const GdalGrid&) = delete;
  GdalGrid& operator=(const GdalGrid&) = delete;

  void WriteRows(int row0, int rows, const float* values) override;
  void ReadRows(int row0, int rows, float* values) override;
  std::vector<GridOverviews::Level> AddOverviews(const std::vector<int>& factors) override;
  void WriteOverviewRow(size_t level, int row, const float* values) override;
  void Close() override;
  const std::string& Path() const override { return path_; }

 private:
  GdalGrid(std::string path, std::string name, Warnings& warnings)
      : path_(std::move(path)), name_(std::move(name)), warnings_(warnings) {}
  // An overview level's row of blocks while its rows come.
  struct OverviewRows {
    GDALRasterBand* band = nullptr;
    int block_width = 1, block_rows = 1;
    int block_row = -1;
    std::vector<float> cells;  // the block row's rows, no data where none came
    bool filled = false;
  };
  void UseBand();  // of the open dataset_
  bool WholeStrip(int row0, int rows) const;
  // Writes block (x, y) of `band` of `block_width` x `block_rows` cells from
  // `rows` rows of `width` values, `stride` apart (no data beyond them).
  void WriteBlock(GDALRasterBand& band, int x, int y, const float* values, int width, int rows,
                  int stride, int block_width, int block_rows);
  void WriteOverviewBlocks(OverviewRows& rows);

  std::string path_;
  std::string name_;  // in messages
  Warnings& warnings_;
  std::string failure_;  // GDAL's first while writing it (GdalErrorScope)
  GDALDataset* dataset_ = nullptr;
  GDALRasterBand* band_ = nullptr;
  int width_ = 0, height_ = 0;
  int strip_width_ = 0, strip_rows_ = 1;
  bool direct_ = false;  // whole strips go straight to the file
  double nodata_ = 0;
  std::vector<uint8_t> block_;  // a block in the band's type
  std::vector<OverviewRows> overviews_;
};

// Copies the closed working grid `source` into the cloud-optimised GeoTIFF
// `target`, reporting to `progress`: its overviews are the source's when it
// has them, its tiles compressed by `threads` threads of GDAL's. `options`
// ("NAME=VALUE", -co) replace the defaults of their names. `name` names the
// output in messages. Throws MapError.
void SaveCloudOptimized(const std::string& source, const std::string& target,
                        const std::string& name, const ProgressStep& progress, Warnings& warnings,
                        const std::vector<std::string>& options = {}, int threads = 1);

// Writes `image` as the PNG file `path`. Throws MapError naming `name`.
void SavePng(const RgbaImage& image, const std::string& path, const std::string& name,
             Warnings& warnings);

// GDAL's progress callback over a ProgressStep (passed as its data).
int GdalProgress(double fraction, const char* message, void* step);

// The grids of a flood map as GeoTIFFs (working and finished grids in the
// coordinate system `crs_wkt`, which may be empty), published as
// cloud-optimised GeoTIFFs, the previews as PNG files. With more than one
// thread, publishing runs beside the caller, which goes on with the next
// grid or profile at once: several grids at a time, as many as keep the
// copies' buffers (some two rows of a grid's tiles each) within
// kPublishingBytes, the run's threads shared between them to compress their
// tiles (GDAL's NUM_THREADS), the others waiting their turn; with one
// thread in the caller's thread, one grid after the other. Any thread may
// publish and save pictures.
class GdalGridStore : public GridStore {
 public:
  // `warnings` must remain live. `options` are the user's creation options
  // of the finished grids (SaveCloudOptimized); `threads` those of the run.
  GdalGridStore(std::string crs_wkt, Warnings& warnings, std::vector<std::string> options = {},
                int threads = 1);
  // Waits for what is being published (a failed run removes its files).
  ~GdalGridStore() override;

  // The most memory the copies under way may hold together, and the most
  // threads of GDAL's that compress one copy's tiles.
  static constexpr int64_t kPublishingBytes = int64_t{64} << 20;
  static constexpr int kCopyThreads = 8;
  // The most threads of GDAL's that compress the strips of one working or
  // finished grid (each holds a strip of its own).
  static constexpr int kGridThreads = 4;

  std::unique_ptr<GridFile> Create(const std::string& path, const std::string& name,
                                   const GridGeometry& grid, int strip_rows,
                                   const GridBand& band) override {
    widest_ = std::max(widest_, grid.width);
    return GdalGrid::Create(path, name, grid, crs_wkt_, strip_rows, band, warnings_,
                            std::min(threads_, kGridThreads));
  }
  std::unique_ptr<GridFile> Open(const std::string& path) override {
    return GdalGrid::Open(path, warnings_);
  }
  // Copies, or starts the copy (its progress then not drawn: the caller's
  // is).
  void Publish(const std::string& source, const std::string& target, const std::string& name,
               const ProgressStep& progress) override;
  // Rethrows the failure of the first grid or picture, in the order they
  // were given, that could not be written. REQUIRES: no thread publishes.
  void Finish() override;
  // SaveHillshade, beside the caller as Publish (in the caller's thread on
  // one thread).
  void PublishHillshade(const std::string& source, const std::string& target,
                        const std::string& name, const GridBand& band, double scale,
                        const ProgressStep& progress) override;
  // Queued behind the grids being published: compressing the picture is
  // work for the second core too.
  void SaveImage(const RgbaImage& image, const std::string& path, const std::string& name) override;

 private:
  // Starts `task` beside the caller.
  void Start(std::function<void()> task);

  std::string crs_wkt_;
  Warnings& warnings_;
  std::vector<std::string> options_;
  int threads_;
  int widest_ = 0;  // of the grids created
  // What is being written, oldest first.
  std::mutex tasks_mutex_;
  std::deque<std::future<void>> publishing_;
  std::exception_ptr failure_;  // of one let go before Finish
  // The copies running, each started in its turn (its ticket).
  std::mutex copies_mutex_;
  std::condition_variable copy_ended_;
  size_t copying_ = 0, tickets_ = 0, started_ = 0;
};
