#include "mapping/gdal/GdalGrid.h"

#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string_view>

#include "mapping/core/HeapRelease.h"
#include "mapping/core/MapError.h"
#include "mapping/core/OutputFile.h"
#include "mapping/gdal/GdalErrors.h"
#include "mapping/render/Paint.h"

namespace {

// GDAL's option lists, freed at the end of the scope.
struct Options {
  char** list = nullptr;
  ~Options() { CSLDestroy(list); }
  Options& Set(const char* name, const std::string& value) {
    list = CSLSetNameValue(list, name, value.c_str());
    return *this;
  }
};

GDALDriver* Driver(const char* name) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(name);
  if (driver == nullptr) throw MapError(std::string("GDAL has no ") + name + " driver");
  return driver;
}

// The colour table of a grid of classes, and each class's name as band
// metadata (CLASS_1=...), which the GeoTIFF holds inside the file (GDAL
// keeps category names in a side file, which an output folder would not
// carry).
void WriteCategories(GDALRasterBand& band, const std::vector<GridCategory>& categories,
                     const std::string& path, GdalErrorScope& errors) {
  GDALColorTable table;
  const GDALColorEntry none{0, 0, 0, 0};
  table.SetColorEntry(0, &none);
  std::string classes;
  for (const GridCategory& category : categories) {
    const GDALColorEntry colour{category.r, category.g, category.b, 255};
    table.SetColorEntry(category.value, &colour);
    const std::string value = std::to_string(category.value);
    const std::string key = std::string("CLASS_").append(value);
    if (!classes.empty()) classes.append(1, ',');
    classes.append(value);
    if (band.SetMetadataItem(key.c_str(), category.name.c_str()) != CE_None) {
      throw MapError(path, 0, errors.Reason("cannot write its class names"));
    }
  }
  if (band.SetColorTable(&table) != CE_None ||
      band.SetColorInterpretation(GCI_PaletteIndex) != CE_None ||
      band.SetMetadataItem("CLASSES", classes.c_str()) != CE_None) {
    throw MapError(path, 0, errors.Reason("cannot write its colour table"));
  }
}

}  // namespace

int GdalProgress(double fraction, const char*, void* step) {
  static_cast<const ProgressStep*>(step)->Report(fraction);
  return TRUE;
}

std::unique_ptr<GdalGrid> GdalGrid::Create(const std::string& path, const std::string& name,
                                           const GridGeometry& grid, const std::string& crs_wkt,
                                           int strip_rows, const GridBand& band,
                                           Warnings& warnings, int threads) {
  std::unique_ptr<GdalGrid> out(new GdalGrid(path, name, warnings));
  GdalErrorScope errors(&warnings, name);
  // Level 1: these files live for one run; reading and writing them must
  // cost little next to the finished grids. Each strip is compressed by
  // one of `threads` threads of GDAL's while the caller goes on.
  Options options;
  options.Set("TILED", "NO")
      .Set("BLOCKYSIZE", std::to_string(strip_rows))
      .Set("COMPRESS", "ZSTD")
      .Set("ZSTD_LEVEL", "1")
      .Set("SPARSE_OK", "TRUE")
      .Set("BIGTIFF", "IF_SAFER")
      .Set("NUM_THREADS", std::to_string(std::max(threads, 1)));
  const GDALDataType type = band.Classes() ? GDT_Byte : GDT_Float32;
  out->dataset_ =
      Driver("GTiff")->Create(path.c_str(), grid.width, grid.height, 1, type, options.list);
  if (out->dataset_ == nullptr) throw MapError(name, 0, errors.Reason("cannot create it"));
  out->UseBand();
  std::array<double, 6> transform = grid.transform;
  if (out->dataset_->SetGeoTransform(transform.data()) != CE_None ||
      (!crs_wkt.empty() && out->dataset_->SetProjection(crs_wkt.c_str()) != CE_None) ||
      out->band_->SetNoDataValue(band.NoData()) != CE_None) {
    throw MapError(name, 0, errors.Reason("cannot write its georeferencing"));
  }
  out->nodata_ = band.NoData();
  // The GeoTIFF keeps both in its GDAL metadata, and the copy as a
  // cloud-optimised GeoTIFF keeps them too.
  if (!band.description.empty()) out->band_->SetDescription(band.description.c_str());
  if (!band.unit.empty() && out->band_->SetUnitType(band.unit.c_str()) != CE_None) {
    throw MapError(name, 0, errors.Reason("cannot write its unit"));
  }
  if (band.Classes()) WriteCategories(*out->band_, band.categories, name, errors);
  return out;
}

std::unique_ptr<GdalGrid> GdalGrid::Open(const std::string& path, Warnings& warnings) {
  std::unique_ptr<GdalGrid> out(new GdalGrid(path, path, warnings));
  GdalErrorScope errors(&warnings, path);
  out->dataset_ =
      GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  if (out->dataset_ == nullptr) throw MapError(path, 0, errors.Reason("cannot open it"));
  out->UseBand();
  return out;
}

GdalGrid::~GdalGrid() {
  if (dataset_) GDALClose(dataset_);
}

bool GdalGrid::WholeStrip(int row0, int rows) const {
  // A strip of its own of Float32 cells, all its rows: handed to the TIFF
  // strip as it is, past GDAL's block cache (no copy in and out, no cached
  // block held).
  return direct_ && rows == strip_rows_ && row0 % strip_rows_ == 0;
}

void GdalGrid::WriteBlock(GDALRasterBand& band, int x, int y, const float* values, int width,
                          int rows, int stride, int block_width, int block_rows) {
  // Whole blocks go to the file past GDAL's block cache: a written block
  // left in the cache would be written by whichever thread needs the room,
  // while this grid's thread may be waiting for GDAL's threads, which would
  // wait for it (a deadlock GDAL 3.6 allows). Cells beyond the rows and
  // columns given are no data.
  const GDALDataType type = band.GetRasterDataType();
  const int size = GDALGetDataTypeSizeBytes(type);
  block_.assign(static_cast<size_t>(block_width) * block_rows * size, 0);
  const double nodata = nodata_;
  GDALCopyWords64(&nodata, GDT_Float64, 0, block_.data(), type, size,
                  static_cast<GPtrDiff_t>(block_width) * block_rows);
  for (int r = 0; r < rows; ++r) {
    GDALCopyWords64(values + static_cast<size_t>(r) * stride, GDT_Float32, sizeof(float),
                    block_.data() + static_cast<size_t>(r) * block_width * size, type, size, width);
  }
  GdalErrorScope errors(&warnings_, name_, &failure_);
  if (band.WriteBlock(x, y, block_.data()) != CE_None) {
    throw MapError(name_, 0, errors.Reason("cannot write rows"));
  }
}

void GdalGrid::WriteRows(int row0, int rows, const float* values) {
  if (WholeStrip(row0, rows)) {
    GdalErrorScope errors(&warnings_, name_, &failure_);
    if (band_->WriteBlock(0, row0 / strip_rows_, const_cast<float*>(values)) != CE_None) {
      throw MapError(name_, 0, errors.Reason("cannot write rows"));
    }
    return;
  }
  if (strip_width_ == width_ && row0 % strip_rows_ == 0 &&
      (rows == strip_rows_ || row0 + rows == height_)) {
    // The last strip, shorter, or a grid of classes.
    WriteBlock(*band_, 0, row0 / strip_rows_, values, width_, rows, width_, width_, strip_rows_);
    return;
  }
  GdalErrorScope errors(&warnings_, name_, &failure_);
  if (band_->RasterIO(GF_Write, 0, row0, width_, rows, const_cast<float*>(values), width_, rows,
                      GDT_Float32, 0, 0, nullptr) != CE_None ||
      band_->FlushCache() != CE_None) {
    throw MapError(name_, 0, errors.Reason("cannot write rows"));
  }
}

void GdalGrid::ReadRows(int row0, int rows, float* values) {
  GdalErrorScope errors(&warnings_, name_, &failure_);
  const CPLErr read = WholeStrip(row0, rows)
                          ? band_->ReadBlock(0, row0 / strip_rows_, values)
                          : band_->RasterIO(GF_Read, 0, row0, width_, rows, values, width_, rows,
                                            GDT_Float32, 0, 0, nullptr);
  if (read != CE_None) throw MapError(name_, 0, errors.Reason("cannot read rows"));
}

void GdalGrid::UseBand() {
  band_ = dataset_->GetRasterBand(1);
  width_ = dataset_->GetRasterXSize();
  height_ = dataset_->GetRasterYSize();
  band_->GetBlockSize(&strip_width_, &strip_rows_);
  direct_ = strip_width_ == width_ && band_->GetRasterDataType() == GDT_Float32;
  int has_nodata = 0;
  const double nodata = band_->GetNoDataValue(&has_nodata);
  nodata_ = has_nodata ? nodata : 0;
}

std::vector<GridOverviews::Level> GdalGrid::AddOverviews(const std::vector<int>& factors) {
  GdalErrorScope errors(&warnings_, name_, &failure_);
  std::vector<GridOverviews::Level> levels;
  if (factors.empty()) return levels;
  // "NONE": the levels are made, empty; their cells come with the rows.
  if (dataset_->BuildOverviews("NONE", static_cast<int>(factors.size()), factors.data(), 0, nullptr,
                               nullptr, nullptr, nullptr) != CE_None ||
      band_->GetOverviewCount() != static_cast<int>(factors.size())) {
    throw MapError(name_, 0, errors.Reason("cannot add overviews"));
  }
  overviews_.clear();
  for (size_t i = 0; i < factors.size(); ++i) {
    GDALRasterBand* overview = band_->GetOverview(static_cast<int>(i));
    levels.push_back({factors[i], overview->GetXSize(), overview->GetYSize()});
    OverviewRows rows;
    rows.band = overview;
    overview->GetBlockSize(&rows.block_width, &rows.block_rows);
    overviews_.push_back(std::move(rows));
  }
  return levels;
}

void GdalGrid::WriteOverviewRow(size_t level, int row, const float* values) {
  // Held until the level's row of blocks is whole (or the grid closes).
  OverviewRows& rows = overviews_[level];
  const int width = rows.band->GetXSize();
  const int block_row = row / rows.block_rows;
  if (block_row != rows.block_row) {
    WriteOverviewBlocks(rows);
    rows.block_row = block_row;
    rows.cells.assign(static_cast<size_t>(rows.block_rows) * width, static_cast<float>(nodata_));
  }
  std::copy(values, values + width,
            rows.cells.begin() + static_cast<size_t>(row - block_row * rows.block_rows) * width);
  rows.filled = true;
  const int last = std::min(rows.band->GetYSize(), (block_row + 1) * rows.block_rows) - 1;
  if (row == last) WriteOverviewBlocks(rows);
}

void GdalGrid::WriteOverviewBlocks(OverviewRows& rows) {
  if (!rows.filled) return;
  const int width = rows.band->GetXSize();
  const int height = std::min(rows.block_rows,
                              rows.band->GetYSize() - rows.block_row * rows.block_rows);
  for (int x = 0; x * rows.block_width < width; ++x) {
    const int cols = std::min(rows.block_width, width - x * rows.block_width);
    WriteBlock(*rows.band, x, rows.block_row, rows.cells.data() + x * rows.block_width, cols,
               height, width, rows.block_width, rows.block_rows);
  }
  rows.filled = false;
}

void GdalGrid::Close() {
  for (OverviewRows& rows : overviews_) WriteOverviewBlocks(rows);
  overviews_.clear();
  GdalErrorScope errors(&warnings_, name_, &failure_);
  GDALDataset* dataset = dataset_;
  dataset_ = nullptr;
  band_ = nullptr;
  // Closing writes the blocks GDAL still holds.
  GDALClose(dataset);
  if (errors.Failed()) {
    throw MapError(name_, 0, errors.Reason("cannot finish writing it"));
  }
}

void SaveCloudOptimized(const std::string& source, const std::string& target,
                        const std::string& name, const ProgressStep& progress, Warnings& warnings,
                        const std::vector<std::string>& user_options, int threads) {
  GdalErrorScope errors(&warnings, name);
  GDALDataset* input = GDALDataset::Open(source.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr,
                                         nullptr, nullptr);
  if (input == nullptr) throw MapError(name, 0, errors.Reason("cannot read its working grid"));
  // A grid of classes is never averaged, and its bytes take the horizontal
  // predictor (the floating-point one is for floats alone).
  const bool classes =
      input->GetRasterCount() > 0 && input->GetRasterBand(1)->GetRasterDataType() == GDT_Byte;
  Options options;
  options.Set("COMPRESS", "DEFLATE")
      .Set("PREDICTOR", classes ? "YES" : "FLOATING_POINT")
      .Set("RESAMPLING", classes ? "MODE" : "AVERAGE")
      .Set("SPARSE_OK", "TRUE")
      .Set("BIGTIFF", "IF_SAFER")
      .Set("NUM_THREADS", std::to_string(std::max(threads, 1)));
  for (const std::string& option : user_options) {
    const size_t equals = option.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = option.substr(0, equals);
    if (classes && (EQUAL(key.c_str(), "PREDICTOR") || EQUAL(key.c_str(), "RESAMPLING"))) continue;
    options.Set(key.c_str(), option.substr(equals + 1));
  }
  GDALDataset* output =
      Driver("COG")->CreateCopy(target.c_str(), input, FALSE, options.list, GdalProgress,
                                const_cast<ProgressStep*>(&progress));
  GDALClose(input);
  if (output == nullptr) throw MapError(name, 0, errors.Reason("cannot write it"));
  GDALClose(output);
  if (errors.Failed()) {
    throw MapError(name, 0, errors.Reason("cannot finish writing it"));
  }
}

void SavePng(const RgbaImage& image, const std::string& path, const std::string& name,
             Warnings& warnings) {
  GdalErrorScope errors(&warnings, name);
  // An opaque picture is written as RGB: a quarter smaller, as fast to read.
  bool opaque = true;
  for (size_t i = 3; i < image.pixels.size() && opaque; i += 4) opaque = image.pixels[i] == 255;
  const int bands = opaque ? 3 : 4;
  GDALDataset* memory =
      Driver("MEM")->Create("", image.width, image.height, bands, GDT_Byte, nullptr);
  if (memory == nullptr) throw MapError(name, 0, errors.Reason("cannot draw it"));
  // The bands read in place from the interleaved pixels.
  if (memory->RasterIO(GF_Write, 0, 0, image.width, image.height,
                       const_cast<uint8_t*>(image.pixels.data()), image.width, image.height,
                       GDT_Byte, bands, nullptr, 4, GSpacing{4} * image.width, 1,
                       nullptr) != CE_None) {
    GDALClose(memory);
    throw MapError(name, 0, errors.Reason("cannot draw it"));
  }
  // Encoded in memory, then written as every file of bytes is, so that a
  // failure says why (libpng only says "Write Error").
  static std::atomic<unsigned> pictures{0};
  const std::string encoded = "/vsimem/vadrel-map-picture-" + std::to_string(++pictures) + ".png";
  // zlib's level 4 rather than its 6: some 40 % less time for some 6 % more
  // bytes (bench/README.md).
  const char* png_options[] = {"ZLEVEL=4", nullptr};
  GDALDataset* png = Driver("PNG")->CreateCopy(encoded.c_str(), memory, FALSE,
                                               const_cast<char**>(png_options), nullptr, nullptr);
  GDALClose(memory);
  if (png) GDALClose(png);
  vsi_l_offset size = 0;
  GByte* bytes = png && !errors.Failed() ? VSIGetMemFileBuffer(encoded.c_str(), &size, TRUE)
                                         : nullptr;
  VSIUnlink(encoded.c_str());
  if (bytes == nullptr) throw MapError(name, 0, errors.Reason("cannot draw it"));
  const std::unique_ptr<GByte, decltype(&VSIFree)> owned(bytes, VSIFree);
  WriteOutputFile(path, name, std::string_view(reinterpret_cast<const char*>(bytes), size));
}

GdalGridStore::GdalGridStore(std::string crs_wkt, Warnings& warnings,
                             std::vector<std::string> options, int threads)
    : crs_wkt_(std::move(crs_wkt)),
      warnings_(warnings),
      options_(std::move(options)),
      threads_(std::max(threads, 1)) {
  // The drivers build their lists of creation options when first asked, which
  // two copies starting at once would do together (GDAL then warns that it
  // cannot parse the list): asked here, once.
  for (const char* driver : {"GTiff", "COG", "PNG"}) {
    if (GDALDriver* found = GetGDALDriverManager()->GetDriverByName(driver)) {
      found->GetMetadataItem(GDAL_DMD_CREATIONOPTIONLIST);
    }
  }
}

GdalGridStore::~GdalGridStore() {
  std::lock_guard<std::mutex> lock(tasks_mutex_);
  for (std::future<void>& task : publishing_) task.wait();
}

void GdalGridStore::Start(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(tasks_mutex_);
  // Those done at the front are let go; the first failure waits for Finish.
  while (!publishing_.empty() &&
         publishing_.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    try {
      publishing_.front().get();
    } catch (...) {
      if (!failure_) failure_ = std::current_exception();
    }
    publishing_.pop_front();
  }
  publishing_.push_back(std::async(std::launch::async, std::move(task)));
}

void GdalGridStore::Publish(const std::string& source, const std::string& target,
                            const std::string& name, const ProgressStep& progress) {
  if (threads_ == 1) {
    SaveCloudOptimized(source, target, name, progress, warnings_, options_, 1);
    return;
  }
  // What a copy holds beyond the caller's pass: a row of the grid's tiles
  // read and one written.
  const int64_t copy_bytes = int64_t{2} * kFinishedBlock * widest_ * int64_t{sizeof(float)};
  const size_t at_most = static_cast<size_t>(
      std::clamp<int64_t>(kPublishingBytes / std::max<int64_t>(copy_bytes, 1), 1, threads_));
  ProgressStep quiet = progress;
  quiet.bar = nullptr;  // the bar is drawn by the caller's thread alone
  size_t ticket = 0;
  {
    std::lock_guard<std::mutex> lock(copies_mutex_);
    ticket = tickets_++;
  }
  Start([source, target, name, quiet, this, at_most, ticket] {
    int copy_threads = 1;
    {
      // In the order they were published. GDAL's threads compress a copy's
      // tiles, shared by the copies running as it starts; past a few its
      // reading of the grid is what it waits for, and each holds tiles of
      // its own.
      std::unique_lock<std::mutex> lock(copies_mutex_);
      copy_ended_.wait(lock, [&] { return copying_ < at_most && ticket == started_; });
      ++copying_;
      ++started_;
      copy_threads = std::clamp(threads_ / static_cast<int>(copying_), 1, kCopyThreads);
    }
    copy_ended_.notify_all();
    struct Ended {
      GdalGridStore* store;
      ~Ended() {
        {
          std::lock_guard<std::mutex> lock(store->copies_mutex_);
          --store->copying_;
        }
        store->copy_ended_.notify_all();
      }
    } ended{this};
    SaveCloudOptimized(source, target, name, quiet, warnings_, options_, copy_threads);
    ReleaseFreedMemory();
  });
}

void GdalGridStore::SaveImage(const RgbaImage& image, const std::string& path,
                              const std::string& name) {
  if (threads_ == 1) {
    SavePng(image, path, name, warnings_);
    return;
  }
  Start([image, path, name, this] { SavePng(image, path, name, warnings_); });
}

void GdalGridStore::Finish() {
  // Each in turn, so that the first failure is the one reported; the
  // others are waited for all the same.
  std::exception_ptr failure;
  for (;;) {
    std::future<void> task;
    {
      std::lock_guard<std::mutex> lock(tasks_mutex_);
      if (!failure) failure = failure_;
      failure_ = nullptr;
      if (publishing_.empty()) break;
      task = std::move(publishing_.front());
      publishing_.pop_front();
    }
    try {
      task.get();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}
