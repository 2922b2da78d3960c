// The terrain model of a flood map, read through GDAL: a local raster of
// the formats GdalAccess.h allows (GeoTIFF, a VRT of tiles, ...), checked
// with its sources before GDAL opens it (GdalSourceCheck.h), its first band
// taken as the ground. Its grid and coordinate system are the grid of every
// output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mapping/flood/TerrainSource.h"
#include "mapping/gdal/GdalCrs.h"
#include "mapping/geometry/CellAreas.h"
#include "mapping/geometry/CellValidity.h"
#include "mapping/geometry/GridGeometry.h"

class GDALDataset;
class GDALRasterBand;
class Warnings;

// What a terrain model may be and reach. The defaults take any local raster
// up to 10^10 cells (100,000 x 100,000) whose rows fit a strip of 1 GiB.
struct TerrainLimits {
  uint64_t max_cells = 10'000'000'000;
  // The bytes the flood pass holds for one strip of the grid's whole width:
  // at least one row, at kStripBytesPerCell bytes a cell.
  uint64_t max_strip_bytes = uint64_t{1} << 30;
  // When false, GDAL's network file systems and URLs, its other virtual
  // file systems (/vsi...), connection strings, raw bands of VRTs and VRT
  // sources that are not local raster files are refused, and GDAL's
  // network drivers are off (see GdalSourceCheck.h).
  bool allow_remote = false;
};

// The bytes the flood pass needs per cell of a strip, at least: the ground,
// the water surface, the depth and its copy, the validity, and a profile's
// connectivity labels.
constexpr uint64_t kStripBytesPerCell = 32;

class GdalDem : public TerrainSource {
 public:
  // Opens `path`. Throws MapError ("PATH: ...") when the check of it and its
  // sources refuses it (skipped when `checked`: CheckGdalInput passed for
  // it as a grid), GDAL cannot open it as a raster, it has no band, or no
  // georeferencing (geotransform) that says where its cells lie, or it is
  // beyond `limits`: before any cell is read. `warnings` (must remain live)
  // gets GDAL's warnings. ReadRows has the blocks it reads decoded by
  // `decode_threads` threads of GDAL's (1: none). REQUIRES: StartGdal ran.
  GdalDem(const std::string& path, const TerrainLimits& limits, Warnings& warnings,
          bool checked = false, int decode_threads = 1);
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
  // The files GDAL lists for it (GDALGetFileList): a VRT and its tiles, a
  // GeoTIFF and its overviews.
  std::vector<std::string> Files() const override { return files_; }
  uint64_t UndeclaredNoData() const override { return validity_.has_nodata ? 0 : undeclared_; }

 private:
  void Open(const TerrainLimits& limits, bool checked);
  void CheckSize(const TerrainLimits& limits) const;
  void CheckLocal() const;

  std::string path_;
  Warnings& warnings_;
  GDALDataset* dataset_ = nullptr;
  GDALRasterBand* band_ = nullptr;
  GDALRasterBand* mask_ = nullptr;  // a mask band of its own, when the DEM has one
  CellValidity validity_;
  uint64_t undeclared_ = 0;
  int decode_threads_ = 1;
  std::vector<std::string> files_;
  GridGeometry grid_;
  CellAreas areas_{grid_};
  std::unique_ptr<GdalMapCrs> crs_;
};
