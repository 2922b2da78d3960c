// The terrain model a flood map is drawn on, as the flood pass reads it: its
// grid (the grid of every output), the size of its cells on the ground, its
// ground in strips of whole rows, and its coordinate system. GdalDem reads
// one through GDAL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mapping/geometry/CellAreas.h"
#include "mapping/geometry/GridGeometry.h"
#include "mapping/geometry/MapCrs.h"

class TerrainSource {
 public:
  virtual ~TerrainSource() = default;

  // Names the terrain model in messages.
  virtual const std::string& Path() const = 0;
  virtual const GridGeometry& Grid() const = 0;
  virtual const CellAreas& Areas() const = 0;
  // Its coordinate system; null when it names none.
  virtual const MapCrs* Crs() const = 0;

  // Reads the ground of rows [row0, row0 + rows), columns [col0, col0 +
  // cols), into rows `width` values wide (`values`, `valid`): valid[i] is 1
  // where the terrain has ground (CellValidity), 0 there and outside the
  // columns read. Throws MapError when reading fails.
  virtual void ReadRows(int row0, int rows, int col0, int cols, int width, float* values,
                        uint8_t* valid) = 0;

  // Every file it reads (for a mosaic, its tiles too), so that no output
  // replaces one of them.
  virtual std::vector<std::string> Files() const { return {Path()}; }
  // How many of the cells read so far are no data by their value alone
  // (NaN, at or beyond +-1e38: CellValidity) in a terrain model that
  // declares no no-data value: worth a warning, since such a model may not
  // say what it means.
  virtual uint64_t UndeclaredNoData() const { return 0; }
};
