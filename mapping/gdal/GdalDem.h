// The terrain model of a flood map, read through GDAL: any raster GDAL
// opens (GeoTIFF, a VRT of tiles, ...), its first band taken as the ground.
// Its grid and coordinate system are the grid of every output.
#pragma once

#include <cstdint>
#include <string>

#include "mapping/gdal/GdalCrs.h"
#include "mapping/geometry/CellAreas.h"
#include "mapping/geometry/CellValidity.h"
#include "mapping/geometry/GridGeometry.h"

class GDALDataset;
class GDALRasterBand;
class Warnings;

// Registers GDAL's drivers and bounds GDAL's block cache to `cache_bytes`,
// whatever the machine's memory (unless GDAL_CACHEMAX says otherwise),
// before any raster is opened.
void StartGdalForRasters(int64_t cache_bytes);

class GdalDem {
 public:
  // Opens `path`. Throws MapError ("PATH: ...") when GDAL cannot open it as
  // a raster, it has no band, or no georeferencing (geotransform) that says
  // where its cells lie. `warnings` (must remain live) gets GDAL's warnings.
  GdalDem(const std::string& path, Warnings& warnings);
  ~GdalDem();
  GdalDem(const GdalDem&) = delete;
  GdalDem& operator=(const GdalDem&) = delete;

  const std::string& Path() const { return path_; }
  const GridGeometry& Grid() const { return grid_; }
  // Null when the DEM has no coordinate system.
  const OGRSpatialReference* Crs() const { return crs_.get(); }
  // The area of a cell of `row` and the cells' sides for the shading
  // (CellAreas: map units, or metres on the DEM's ellipsoid when its
  // coordinates are degrees).
  double CellArea(int row) const { return areas_.Area(row); }
  double CellWidthForShading() const { return areas_.CellWidth(); }
  double CellHeightForShading() const { return areas_.CellHeight(); }

  // Reads the ground of rows [row0, row0 + rows), columns [col0, col0 +
  // cols), into rows `width` values wide (`values`, `valid`): valid[i] is 1
  // where the DEM has a value (not its no-data value, not NaN, not masked),
  // 0 there and outside the columns read. Throws MapError when reading fails.
  void ReadRows(int row0, int rows, int col0, int cols, int width, float* values, uint8_t* valid);

 private:
  std::string path_;
  Warnings& warnings_;
  GDALDataset* dataset_ = nullptr;
  GDALRasterBand* band_ = nullptr;
  GDALRasterBand* mask_ = nullptr;  // a mask band of its own, when the DEM has one
  CellValidity validity_;
  GridGeometry grid_;
  CellAreas areas_{grid_};
  SpatialReference crs_;
};
