// In-memory stand-ins for the terrain, the grid store and the floodplain
// sink, so that the flood pass is tested without files or GDAL.
#pragma once

#include <algorithm>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mapping/flood/FloodplainSink.h"
#include "mapping/flood/GridStore.h"
#include "mapping/flood/RunPlan.h"
#include "mapping/flood/TerrainSource.h"
#include "mapping/geometry/CellValidity.h"
#include "mapping/render/Paint.h"

// Ground from a function of the cell (column, row); NaN is no ground. By
// default cells are one map unit square, from 0, 0 down and right.
class FakeTerrain : public TerrainSource {
 public:
  FakeTerrain(int width, int height, std::function<float(int col, int row)> ground)
      : FakeTerrain(GridGeometry{{0, 1, 0, 0, 0, 1}, width, height}, std::move(ground)) {}
  // `crs` (may be null) must remain live.
  FakeTerrain(const GridGeometry& grid, std::function<float(int col, int row)> ground,
              const MapCrs* crs = nullptr)
      : ground_(std::move(ground)), grid_(grid), areas_(grid), crs_(crs) {}

  const std::string& Path() const override { return path_; }
  const GridGeometry& Grid() const override { return grid_; }
  const CellAreas& Areas() const override { return areas_; }
  const MapCrs* Crs() const override { return crs_; }
  void ReadRows(int row0, int rows, int col0, int cols, int width, float* values,
                uint8_t* valid) override {
    std::fill(valid, valid + static_cast<size_t>(rows) * width, 0);
    for (int r = 0; r < rows; ++r) {
      rows_read.push_back(row0 + r);
      for (int c = col0; c < col0 + cols; ++c) {
        const size_t i = static_cast<size_t>(r) * width + c;
        values[i] = ground_(c, row0 + r);
        valid[i] = CellValidity{}.Valid(values[i], false);
      }
    }
  }

  std::vector<int> rows_read;

 private:
  std::string path_ = "terrain";
  std::function<float(int, int)> ground_;
  GridGeometry grid_;
  CellAreas areas_;
  const MapCrs* crs_;
};

struct FakeGrid {
  int width = 0;
  GridBand band;
  std::vector<float> cells;
  bool closed = false;
  size_t overview_rows = 0;
  std::vector<GridOverviews::Level> levels;
  std::vector<std::vector<float>> overviews;  // per level, its cells
};

class FakeGridFile : public GridFile {
 public:
  FakeGridFile(std::string path, FakeGrid& grid) : path_(std::move(path)), grid_(grid) {}
  void WriteRows(int row0, int rows, const float* values) override {
    std::copy(values, values + static_cast<size_t>(rows) * grid_.width,
              grid_.cells.begin() + static_cast<size_t>(row0) * grid_.width);
  }
  void ReadRows(int row0, int rows, float* values) override {
    const auto from = grid_.cells.begin() + static_cast<size_t>(row0) * grid_.width;
    std::copy(from, from + static_cast<size_t>(rows) * grid_.width, values);
  }
  std::vector<GridOverviews::Level> AddOverviews(const std::vector<int>& factors) override {
    std::vector<GridOverviews::Level> levels;
    const int height = static_cast<int>(grid_.cells.size()) / grid_.width;
    for (int f : factors) {
      levels.push_back({f, (grid_.width + f - 1) / f, (height + f - 1) / f});
      grid_.overviews.emplace_back(static_cast<size_t>(levels.back().width) * levels.back().height,
                                   kGridNoData);
    }
    grid_.levels = levels;
    return levels;
  }
  void WriteOverviewRow(size_t level, int row, const float* values) override {
    ++grid_.overview_rows;
    const int width = grid_.levels[level].width;
    std::copy(values, values + width,
              grid_.overviews[level].begin() + static_cast<size_t>(row) * width);
  }
  void Close() override { grid_.closed = true; }
  const std::string& Path() const override { return path_; }

 private:
  std::string path_;
  FakeGrid& grid_;
};

class FakeGridStore : public GridStore {
 public:
  std::unique_ptr<GridFile> Create(const std::string& path, const std::string&,
                                   const GridGeometry& grid, int, const GridBand& band) override {
    FakeGrid& made = grids[path];
    made = FakeGrid{};
    made.width = grid.width;
    made.band = band;
    made.cells.assign(static_cast<size_t>(grid.width) * grid.height, kGridNoData);
    return std::make_unique<FakeGridFile>(path, made);
  }
  std::unique_ptr<GridFile> Open(const std::string& path) override {
    return std::make_unique<FakeGridFile>(path, grids.at(path));
  }
  void Publish(const std::string& source, const std::string& target, const std::string&,
               const ProgressStep&) override {
    published[target] = grids.at(source);
    if (write_files) std::ofstream(target) << "grid " << source << '\n';
  }
  void SaveImage(const RgbaImage& image, const std::string& path, const std::string&) override {
    images[path] = {image.width, image.height};
    pixels[path] = image.pixels;
    if (write_files) std::ofstream(path) << "image\n";
  }
  // The shaded grid is the ground it is shaded from.
  void PublishHillshade(const std::string& source, const std::string& target, const std::string&,
                        const GridBand& band, double scale, const ProgressStep&) override {
    published[target] = grids.at(source);
    published[target].band = band;
    shade_scale = scale;
    if (write_files) std::ofstream(target) << "hillshade " << source << '\n';
  }

  std::map<std::string, FakeGrid> grids, published;
  double shade_scale = 0;
  std::map<std::string, std::pair<int, int>> images;
  std::map<std::string, std::vector<uint8_t>> pixels;
  bool write_files = false;  // the outputs as small files, so that a folder can commit them
};

class FakeFloodplain : public FloodplainSink {
 public:
  struct Entry {
    SummaryRow row;
    std::string grid;
    GridWindow window;
    ProductNumbers products;
  };
  // The rows a tracer was given, as one grid of its window.
  struct Traced {
    SummaryRow row;
    SurfaceLines lines;
    GridWindow window;
    std::vector<float> cells;  // the window's, row by row
    std::vector<int> rows;     // the rows given, in order
    bool finished = false;
  };
  struct FakeShape : FloodplainSink::Shape {
    std::string grid;
    GridWindow window;
  };
  std::unique_ptr<Shape> MakeShape(const std::string& grid, const GridWindow& window,
                                   const ProgressStep&) override {
    auto shape = std::make_unique<FakeShape>();
    shape->grid = grid;
    shape->window = window;
    return shape;
  }
  using FloodplainSink::Add;
  void Add(const SummaryRow& row, const ProductNumbers& products,
           std::unique_ptr<Shape> shape) override {
    const auto* fake = static_cast<const FakeShape*>(shape.get());
    added.push_back({row, fake ? fake->grid : "", fake ? fake->window : GridWindow{}, products});
    if (Tracing()) ++while_tracing;
  }
  void AddZones(const std::vector<FloodZone>& zones, const std::string& grid,
                const GridWindow& window, const ProgressStep&) override {
    this->zones = zones;
    if (Tracing()) ++while_tracing;
    zone_grid = grid;
    zone_window = window;
  }
  std::unique_ptr<SurfaceTracer> TraceSurface(const SummaryRow& row, const SurfaceLines& lines,
                                              const GridGeometry&,
                                              const GridWindow& window) override {
    traced.push_back({row, lines, window, {}, {}, false});
    return std::make_unique<Tracer>(traced.back());
  }
  void Close() override {
    if (Tracing()) ++while_tracing;
    closed = true;
  }
  bool Tracing() const {
    return std::any_of(traced.begin(), traced.end(), [](const Traced& t) { return !t.finished; });
  }

  std::vector<Entry> added;
  std::vector<FloodZone> zones;
  std::string zone_grid;
  GridWindow zone_window;
  std::list<Traced> traced;
  bool closed = false;
  // Floodplains and zones added while a tracer was writing.
  int while_tracing = 0;

 private:
  class Tracer : public SurfaceTracer {
   public:
    explicit Tracer(Traced& traced) : traced_(traced) {}
    void AddRows(const Strip& strip, const float* values) override {
      const GridWindow& w = traced_.window;
      for (int r = strip.row0; r < strip.row0 + strip.rows; ++r) {
        traced_.rows.push_back(r);
        if (r < w.row0 || r >= w.row0 + w.rows) continue;
        const float* row = values + static_cast<size_t>(r - strip.row0) * strip.width;
        traced_.cells.insert(traced_.cells.end(), row + w.col0, row + w.col0 + w.cols);
      }
    }
    void Finish() override { traced_.finished = true; }

   private:
    Traced& traced_;
  };
};

// An output of a job or a run as a plan lists it: its path also names it.
inline OutputPlan PlannedAt(Product product, const std::string& path, GridBand band = {}) {
  OutputPlan output;
  output.product = product;
  output.path = output.name = path;
  output.band = std::move(band);
  return output;
}
