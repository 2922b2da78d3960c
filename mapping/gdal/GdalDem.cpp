#include "mapping/gdal/GdalDem.h"

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <cmath>

#include "mapping/core/MapError.h"
#include "mapping/gdal/GdalErrors.h"

void StartGdalForRasters(int64_t cache_bytes) {
  GDALAllRegister();
  // A cache the user set (GDAL_CACHEMAX) holds.
  if (CPLGetConfigOption("GDAL_CACHEMAX", nullptr) == nullptr) GDALSetCacheMax64(cache_bytes);
}

GdalDem::GdalDem(const std::string& path, Warnings& warnings) : path_(path), warnings_(warnings) {
  GdalErrorScope errors(&warnings_, path_);
  dataset_ =
      GDALDataset::Open(path_.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                        nullptr, nullptr, nullptr);
  if (dataset_ == nullptr) {
    throw MapError(path_, 0, errors.Reason("GDAL cannot open it as a terrain model (a raster)"));
  }
  if (dataset_->GetRasterCount() < 1) throw MapError(path_, 0, "it has no raster band");
  band_ = dataset_->GetRasterBand(1);
  grid_.width = dataset_->GetRasterXSize();
  grid_.height = dataset_->GetRasterYSize();
  if (dataset_->GetGeoTransform(grid_.transform.data()) != CE_None || !grid_.Invertible()) {
    throw MapError(path_, 0,
                   "it has no georeferencing (geotransform), so it is not known where its cells "
                   "lie");
  }
  int has_nodata = 0;
  const double nodata = band_->GetNoDataValue(&has_nodata);
  const int flags = band_->GetMaskFlags();
  if (!(flags & GMF_ALL_VALID) && !(flags & GMF_NODATA)) mask_ = band_->GetMaskBand();

  validity_ = {has_nodata != 0, static_cast<float>(nodata)};
  areas_ = CellAreas(grid_);
  if (const OGRSpatialReference* srs = dataset_->GetSpatialRef()) {
    SpatialReference crs(srs->Clone());
    crs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (crs->IsGeographic()) {
      areas_ = CellAreas(grid_, {crs->GetSemiMajor(), crs->GetInvFlattening()});
    }
    crs_ = std::make_unique<GdalMapCrs>(std::move(crs));
  }
}

GdalDem::~GdalDem() {
  if (dataset_) GDALClose(dataset_);
}

void GdalDem::ReadRows(int row0, int rows, int col0, int cols, int width, float* values,
                       uint8_t* valid) {
  const size_t cells = static_cast<size_t>(rows) * width;
  std::fill(valid, valid + cells, 0);
  if (cols <= 0 || rows <= 0) return;
  GdalErrorScope errors(&warnings_, path_);
  const GSpacing line = static_cast<GSpacing>(width) * sizeof(float);
  if (band_->RasterIO(GF_Read, col0, row0, cols, rows, values + col0, cols, rows, GDT_Float32,
                      sizeof(float), line, nullptr) != CE_None) {
    throw MapError(path_, 0,
                   errors.Reason("cannot read rows " + std::to_string(row0) + " to " +
                                 std::to_string(row0 + rows - 1)));
  }
  if (mask_ && mask_->RasterIO(GF_Read, col0, row0, cols, rows, valid + col0, cols, rows, GDT_Byte,
                               1, width, nullptr) != CE_None) {
    throw MapError(path_, 0, errors.Reason("cannot read its mask"));
  }
  for (int r = 0; r < rows; ++r) {
    const size_t start = static_cast<size_t>(r) * width + col0;
    validity_.Mark(values + start, cols, mask_ != nullptr, valid + start);
  }
}
