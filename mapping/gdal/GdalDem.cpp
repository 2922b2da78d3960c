/*
 * Opens a raster as a terrain model and serves its first band as floats with a validity byte per
 * cell. Opening checks the path, the sources, the size and the georeferencing, then settles the
 * no-data rule, cell areas and coordinate system, all before a cell is read. ReadRows relies on
 * the band, mask and validity rule left by that, and adds to the count that UndeclaredNoData
 * reports.
 */
#include "mapping/gdal/GdalDem.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <filesystem>

#include "mapping/core/MapError.h"
#include "mapping/gdal/GdalAccess.h"
#include "mapping/gdal/GdalConfig.h"
#include "mapping/gdal/GdalErrors.h"
#include "mapping/gdal/GdalSourceCheck.h"

namespace {

constexpr const char* kAllowRemote = " (--allow-remote allows it)";

// A path GDAL would not read from the local file system: a URL, or one of
// its virtual file systems (/vsicurl/, /vsis3/, /vsimem/, /vsisubfile/, ...).
bool NotLocal(const std::string& path) {
  return path.starts_with("/vsi") || path.find("://") != std::string::npos;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace

GdalDem::GdalDem(const std::string& path, const TerrainLimits& limits, Warnings& warnings,
                 bool checked, int decode_threads)
    : path_(path), warnings_(warnings), decode_threads_(std::max(decode_threads, 1)) {
  try {
    Open(limits, checked);
  } catch (...) {
    // No destructor runs for an object whose constructor throws.
    if (dataset_) GDALClose(dataset_);
    throw;
  }
}

void GdalDem::Open(const TerrainLimits& limits, bool checked) {
  std::error_code error;
  // Gives a missing local file a plain message of its own. The error_code form does not throw, and
  // any status other than "not found" is left for the later steps to report.
  if (!limits.allow_remote && !NotLocal(path_) &&
      std::filesystem::status(path_, error).type() == std::filesystem::file_type::not_found) {
    throw MapError(path_, 0,
                   "GDAL cannot open it as a terrain model (a raster): there is no such file");
  }
  GdalErrorScope errors(&warnings_, path_);
  if (!checked) CheckGdalInput(path_, GdalInput::kGrid, limits.allow_remote);
  {
    // A GeoTIFF takes its decoding threads when it is opened.
    const GdalThreadsHere decoders(decode_threads_);
    dataset_ = OpenCheckedGdalInput(path_, GdalInput::kGrid, limits.allow_remote,
                                    GDAL_OF_RASTER | GDAL_OF_VERBOSE_ERROR);
  }
  if (dataset_ == nullptr) {
    throw MapError(path_, 0, errors.Reason("GDAL cannot open it as a terrain model (a raster)"));
  }
  if (dataset_->GetRasterCount() < 1) throw MapError(path_, 0, "it has no raster band");
  // GDAL counts bands from 1. The band belongs to the dataset and must not be freed separately.
  band_ = dataset_->GetRasterBand(1);
  grid_.width = dataset_->GetRasterXSize();
  grid_.height = dataset_->GetRasterYSize();
  CheckSize(limits);
  // GDAL hands over ownership of this list, which may be null; the names are copied before it is
  // destroyed.
  char** files = dataset_->GetFileList();
  for (char** file = files; file && *file; ++file) files_.push_back(*file);
  CSLDestroy(files);
  if (!limits.allow_remote) CheckLocal();
  if (dataset_->GetGeoTransform(grid_.transform.data()) != CE_None || !grid_.Invertible()) {
    throw MapError(path_, 0,
                   "it has no georeferencing (geotransform), so it is not known where its cells "
                   "lie");
  }
  int has_nodata = 0;
  const double nodata = band_->GetNoDataValue(&has_nodata);
  const int flags = band_->GetMaskFlags();
  // A mask that GDAL derives from the no-data value is not kept, because `validity_` applies that
  // value itself. What remains is a mask stored separately or an alpha band.
  if (!(flags & GMF_ALL_VALID) && !(flags & GMF_NODATA)) mask_ = band_->GetMaskBand();

  // Narrowed to float because cells are read as Float32: a double -9999.9 would not equal the same
  // number stored in a cell.
  validity_ = {has_nodata != 0, static_cast<float>(nodata)};
  areas_ = CellAreas(grid_);
  // GDAL's placeholders for "no system" (a GeoPackage's srs_id -1 and 0,
  // inherited by grids made from its layers) name none: the undefined
  // geographic one would read projected numbers as degrees, the undefined
  // Cartesian one claims metres.
  const OGRSpatialReference* srs = dataset_->GetSpatialRef();
  const std::string srs_name = srs && srs->GetName() ? srs->GetName() : "";
  if (srs_name == "Undefined geographic SRS" || srs_name == "Undefined Cartesian SRS") {
    srs = nullptr;
  }
  if (srs) {
    // The dataset owns its system, so a clone is changed and kept. The traditional order puts x as
    // easting or longitude, as the grid's transform does.
    SpatialReference crs(srs->Clone());
    crs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (crs->IsGeographic()) {
      // Replaces the areas set above, which took no account of an ellipsoid.
      areas_ = CellAreas(grid_, {crs->GetSemiMajor(), crs->GetInvFlattening()});
    }
    crs_ = std::make_unique<GdalMapCrs>(std::move(crs));
  }
}

GdalDem::~GdalDem() {
  if (dataset_) GDALClose(dataset_);
}

void GdalDem::CheckSize(const TerrainLimits& limits) const {
  // Widened before multiplying: 100,000 x 100,000 is 10^10, too much for 32 bits. That is exactly
  // the default limit, and it passes because only a larger count is refused.
  const uint64_t width = static_cast<uint64_t>(grid_.width);
  const uint64_t height = static_cast<uint64_t>(grid_.height);
  // Both below 2^31: the product fits.
  const uint64_t cells = width * height;
  if (cells > limits.max_cells) {
    throw MapError(path_, 0,
                   "the terrain model has " + std::to_string(width) + " x " +
                       std::to_string(height) + " = " + std::to_string(cells) +
                       " cells, more than the limit of " + std::to_string(limits.max_cells) +
                       " (--max-cells raises it)");
  }
  // One row is the smallest possible strip, so a grid too wide here cannot be helped by using
  // fewer rows. At 32 bytes a cell, the default 1 GiB allows 33,554,432 columns.
  const uint64_t strip = width * kStripBytesPerCell;
  if (strip > limits.max_strip_bytes) {
    throw MapError(path_, 0,
                   "a strip of the terrain model (one row of " + std::to_string(width) +
                       " cells) needs " + std::to_string(strip) +
                       " bytes, more than the limit of " + std::to_string(limits.max_strip_bytes) +
                       " (--max-strip-bytes raises it)");
  }
}

void GdalDem::CheckLocal() const {
  // What GDAL lists, after the check of the sources: a file no source names
  // (a GeoTIFF's external overviews, say).
  for (const std::string& file : files_) {
    if (NotLocal(file)) {
      throw MapError(path_, 0, "it reads " + Quoted(file) + ", not a local file" + kAllowRemote);
    }
  }
}

// Both buffers hold `rows` lines of `width` cells, and grid column col0 lands at buffer column
// col0, so col0 + cols must not exceed `width`. With width 100, col0 10 and cols 20, the third
// line fills cells 210 to 229. Values outside the window are left as they were.
void GdalDem::ReadRows(int row0, int rows, int col0, int cols, int width, float* values,
                       uint8_t* valid) {
  const size_t cells = static_cast<size_t>(rows) * width;
  // Clears whole lines, so cells outside the window count as invalid, and an empty window leaves
  // everything invalid.
  std::fill(valid, valid + cells, 0);
  if (cols <= 0 || rows <= 0) return;
  GdalErrorScope errors(&warnings_, path_);
  // The blocks of a strip's rows decoded at once on GDAL's threads.
  const GdalThreadsHere decoders(decode_threads_);
  // Spacing is in bytes: a width of 100 steps 400 bytes per line, skipping the columns not read.
  const GSpacing line = static_cast<GSpacing>(width) * sizeof(float);
  if (band_->RasterIO(GF_Read, col0, row0, cols, rows, values + col0, cols, rows, GDT_Float32,
                      sizeof(float), line, nullptr) != CE_None) {
    throw MapError(path_, 0,
                   errors.Reason("cannot read rows " + std::to_string(row0) + " to " +
                                 std::to_string(row0 + rows - 1)));
  }
  // Mask bytes go straight into `valid`, where Mark below finds them; its third argument says
  // whether they are there.
  if (mask_ && mask_->RasterIO(GF_Read, col0, row0, cols, rows, valid + col0, cols, rows, GDT_Byte,
                               1, width, nullptr) != CE_None) {
    throw MapError(path_, 0, errors.Reason("cannot read its mask"));
  }
  for (int r = 0; r < rows; ++r) {
    const size_t start = static_cast<size_t>(r) * width + col0;
    // The count grows over all calls, so it covers only the rows read so far.
    undeclared_ += validity_.Mark(values + start, cols, mask_ != nullptr, valid + start);
  }
}
