// Where the flood pass keeps its grids: working grids written strip by strip
// and read back, finished grids with their overviews, then published as the
// outputs, and the preview pictures. GdalGridStore keeps them as GeoTIFFs
// and PNGs through GDAL.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mapping/core/TerminalProgress.h"
#include "mapping/flood/GridOverviews.h"
#include "mapping/geometry/GridGeometry.h"

struct RgbaImage;

// The no-data value of every grid vadrel-map writes.
constexpr float kGridNoData = -9999.0f;

// The block size of the finished grids, whose overviews go down to one block.
constexpr int kFinishedBlock = 512;

// A class of a class grid: its value, its name and its colour.
struct GridCategory {
  int value = 0;
  std::string name;
  uint8_t r = 0, g = 0, b = 0;
};

// What a grid's band holds, as its metadata says: a description ("water
// depth: PF 1 (P001)") and a unit ("m", "ft"); empty for working grids.
// With categories it is a grid of classes: bytes 1..255 (0 no data), a
// colour table and the class names, overviews by the most common class.
struct GridBand {
  // Not an aggregate, so that {description, unit} stays complete.
  GridBand(std::string description = {}, std::string unit = {},
           std::vector<GridCategory> categories = {})
      : description(std::move(description)),
        unit(std::move(unit)),
        categories(std::move(categories)) {}

  std::string description, unit;
  std::vector<GridCategory> categories;

  bool Classes() const { return !categories.empty(); }
  float NoData() const { return Classes() ? 0.0f : kGridNoData; }
};

// One grid of Float32 cells, rows of the grid's width.
class GridFile {
 public:
  virtual ~GridFile() = default;

  // Rows [row0, row0 + rows). Throw MapError.
  virtual void WriteRows(int row0, int rows, const float* values) = 0;
  virtual void ReadRows(int row0, int rows, float* values) = 0;
  // Adds empty overview levels of `factors` (GridOverviews::Factors) and
  // returns their sizes. Throws MapError.
  virtual std::vector<GridOverviews::Level> AddOverviews(const std::vector<int>& factors) = 0;
  // One row of overview level `level` (as AddOverviews returned them).
  virtual void WriteOverviewRow(size_t level, int row, const float* values) = 0;
  // Writes what is still held and closes the grid. Throws MapError.
  virtual void Close() = 0;
  virtual const std::string& Path() const = 0;
};

class GridStore {
 public:
  virtual ~GridStore() = default;

  // A new grid at `path` on `grid`, written in strips of `strip_rows` rows
  // (rows never written read as no data), its band described by `band`
  // (kept when it is published). `name` names it in messages: the output
  // it is made for, as the user will find it, never the scratch file.
  // Throws MapError.
  virtual std::unique_ptr<GridFile> Create(const std::string& path, const std::string& name,
                                           const GridGeometry& grid, int strip_rows,
                                           const GridBand& band) = 0;
  // The closed grid at `path`, for reading. Throws MapError.
  virtual std::unique_ptr<GridFile> Open(const std::string& path) = 0;
  // Copies the closed grid `source` with its overviews to the output
  // `target`, reporting to `progress`; `name` names it in messages. Throws
  // MapError. A store may do the copy while the caller goes on: `source`
  // must then stay until Finish() returned.
  virtual void Publish(const std::string& source, const std::string& target,
                       const std::string& name, const ProgressStep& progress) = 0;
  // Returns when every grid published is written. Throws MapError when one
  // could not be.
  virtual void Finish() {}
  // Shades the closed grid of ground `source` (as GroundOverview writes it)
  // into the output `target` (GDAL's hillshade: a Byte grid, 0 no data, lit
  // from the north-west), its elevations `scale` times smaller than its
  // coordinates' unit (111120 for degrees over metres, else 1), its band
  // described by `band`; `name` names it in messages. Throws MapError. A
  // store may write it while the caller goes on, as Publish does.
  virtual void PublishHillshade(const std::string& source, const std::string& target,
                                const std::string& name, const GridBand& band, double scale,
                                const ProgressStep& progress) = 0;
  // Writes `image` as the PNG picture `path` (RGB when it is opaque);
  // `name` names it in messages.
  // Throws MapError. A store may write it while the caller goes on, as
  // Publish does: it is written when Finish() returns.
  virtual void SaveImage(const RgbaImage& image, const std::string& path,
                         const std::string& name) = 0;
};
