// The terrain model of a flood map, read through GDAL: any raster GDAL
// opens (GeoTIFF, a VRT of tiles, ...), its first band taken as the ground.
// Its grid and coordinate system are the grid of every output.
#pragma once

#include <cstdint>
#include <string>

#include "mapping/flood/TerrainSource.h"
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

class GdalDem : public TerrainSource {
 public:
  // Opens `path`. Throws MapError ("PATH: ...") when GDAL cannot open it as
  // a raster, it has no band, or no georeferencing (geotransform) that says
  // where its cells lie. `warnings` (must remain live) gets GDAL's warnings.
  GdalDem(const std::string& path, Warnings& warnings);
  ~GdalDem() override;
  GdalDem(const GdalDem&) = delete;
  GdalDem& operator=(const GdalDem&) = delete;

  const std::string& Path() const override { return path_; }
  const GridGeometry& Grid() const override { return grid_; }
  const CellAreas& Areas() const override { return areas_; }
  // Null when the DEM has no coordinate system.
  const MapCrs* Crs() const override { return crs_.get(); }
  // TerrainSource::ReadRows, through GDAL (the band's mask or no-data
  // value).
  void ReadRows(int row0, int rows, int col0, int cols, int width, float* values,
                uint8_t* valid) override;

 private:
  std::string path_;
  Warnings& warnings_;
  GDALDataset* dataset_ = nullptr;
  GDALRasterBand* band_ = nullptr;
  GDALRasterBand* mask_ = nullptr;  // a mask band of its own, when the DEM has one
  CellValidity validity_;
  GridGeometry grid_;
  CellAreas areas_{grid_};
  std::unique_ptr<GdalMapCrs> crs_;
};
