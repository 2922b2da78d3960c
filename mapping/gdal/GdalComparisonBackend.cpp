/*
 * Supplies a map comparison with its GDAL parts: flood map readers, cell areas and area units that
 * suit a coordinate system, and the raster that records agreement. That raster is made in two
 * stages: rows go into a striped working file, then finishing closes it, reopens it read-only,
 * copies it to the final path and deletes it. The backend's constructor starts GDAL, so the driver
 * lookups and opens that follow depend on it. While the raster is written, an error scope turns
 * GDAL's messages into warnings or into the reason a MapError gives.
 */
#include "mapping/gdal/GdalComparisonBackend.h"

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>

#include "mapping/core/MapError.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/gdal/GdalAccess.h"
#include "mapping/gdal/GdalCrs.h"
#include "mapping/gdal/GdalErrors.h"
#include "mapping/gdal/GdalFloodMap.h"
#include "mapping/gdal/GdalGrid.h"

namespace {

// GDAL's block cache, as for the flood pass.
constexpr int64_t kGdalCacheBytes = int64_t{64} << 20;

// Closing also writes out blocks GDAL still holds in its cache, so resetting a Dataset is a step
// that can fail, not just a release of memory.
struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

// GDAL's option lists, freed at the end of the scope.
struct Options {
  char** list = nullptr;
  ~Options() { CSLDestroy(list); }
  Options& Set(const std::string& name, const std::string& value) {
    // CSLSetNameValue may move the list and returns its new address, so the result has to replace
    // the old pointer. A name already in the list has its value replaced.
    list = CSLSetNameValue(list, name.c_str(), value.c_str());
    return *this;
  }
};

// Throws instead of returning null, so callers can chain Create or CreateCopy onto the result.
GDALDriver* Driver(const char* name) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(name);
  if (driver == nullptr) throw MapError(std::string("GDAL has no ") + name + " driver");
  return driver;
}

// The system of a MapCrs that GDAL built; null for none.
const OGRSpatialReference* SrsOf(const MapCrs* crs) {
  if (crs == nullptr) return nullptr;
  const auto* gdal = dynamic_cast<const GdalMapCrs*>(crs);
  // Refused rather than treated as "none": a null here would silently produce a grid without a
  // coordinate system.
  if (gdal == nullptr) throw MapError("a coordinate system that GDAL did not build");
  return &gdal->Srs();
}

// The agreement grid on GDAL: a Byte GeoTIFF in strips, then copied into a
// cloud-optimised GeoTIFF.
class GdalAgreementGrid : public AgreementGrid {
 public:
  GdalAgreementGrid(std::string working, std::string name, const GridGeometry& grid,
                    const OGRSpatialReference* srs, int strip_rows,
                    const std::vector<std::string>& grid_options, int threads, Warnings& warnings)
      : working_(std::move(working)),
        name_(std::move(name)),
        grid_(grid),
        grid_options_(grid_options),
        threads_(threads),
        warnings_(warnings) {
    Create(srs, strip_rows);
  }

  // Takes whole rows, packed without gaps: `classes` holds rows x width bytes. With a width of
  // 1000, row0 512 and rows 256, it writes rows 512 to 767 from 256,000 bytes.
  void WriteRows(int row0, int rows, const uint8_t* classes) override {
    GdalErrorScope errors(&warnings_, name_);
    // RasterIO has one non-const buffer parameter for both directions; with GF_Write it only reads
    // from it, which is why the const can be cast away.
    if (dataset_->GetRasterBand(1)->RasterIO(GF_Write, 0, row0, grid_.width, rows,
                                             const_cast<uint8_t*>(classes), grid_.width, rows,
                                             GDT_Byte, 0, 0, nullptr) != CE_None) {
      throw MapError(name_, 0, errors.Reason("cannot write rows"));
    }
  }

  void Finish(const std::string& path, const ProgressStep& progress) override {
    {
      GdalErrorScope errors(&warnings_, name_);
      // Save reopens the working file by name, so it must be complete on disk first. reset()
      // returns nothing, so a failed flush shows only in the error scope.
      dataset_.reset();
      if (errors.Failed()) throw MapError(name_, 0, errors.Reason("cannot write it"));
    }
    Save(path, progress);
    // Reached only once Save has succeeded. The error_code form does not throw, so a working file
    // that cannot be deleted does not fail a finished grid.
    std::error_code error;
    std::filesystem::remove(working_, error);
  }

 private:
  void Create(const OGRSpatialReference* srs, int strip_rows);
  void Save(const std::string& path, const ProgressStep& progress);

  // `working_` is the file the rows go to; `name_` is what warnings and errors call the grid.
  std::string working_, name_;
  GridGeometry grid_;
  std::vector<std::string> grid_options_;
  int threads_;
  Warnings& warnings_;
  // Open from Create until Finish resets it; WriteRows needs it open.
  Dataset dataset_;
};

void GdalAgreementGrid::Create(const OGRSpatialReference* srs, int strip_rows) {
  GdalErrorScope errors(&warnings_, name_);
  Options options;
  // Without tiles, a block is `strip_rows` full rows, so writes that start on a multiple of it and
  // cover as many rows fill whole blocks, which then need not be read back and compressed again.
  // IF_SAFER is there because the compressed size is not known beforehand and a classic TIFF ends
  // at 4 GB.
  options.Set("TILED", "NO")
      .Set("BLOCKYSIZE", std::to_string(strip_rows))
      .Set("COMPRESS", "ZSTD")
      .Set("ZSTD_LEVEL", "1")
      .Set("BIGTIFF", "IF_SAFER");
  dataset_.reset(Driver("GTiff")->Create(working_.c_str(), grid_.width, grid_.height, 1, GDT_Byte,
                                         options.list));
  if (!dataset_) throw MapError(name_, 0, errors.Reason("cannot create it"));
  std::array<double, 6> transform = grid_.transform;
  GDALRasterBand* band = dataset_->GetRasterBand(1);
  GDALColorTable colours;
  // A class's value is at once its cell value, its palette index and the suffix of its metadata
  // item: value 2 would be coloured by entry 2 and named by CLASS_2.
  for (const AgreementClassStyle& c : kAgreementClasses) {
    const GDALColorEntry entry = {c.red, c.green, c.blue, 255};
    colours.SetColorEntry(c.value, &entry);
    band->SetMetadataItem(("CLASS_" + std::to_string(c.value)).c_str(), c.name);
  }
  // A null `srs` is allowed and leaves the grid without a coordinate system. All this is set
  // before any row is written, so the TIFF header need not be rewritten behind the image data.
  if (dataset_->SetGeoTransform(transform.data()) != CE_None ||
      (srs && dataset_->SetSpatialRef(srs) != CE_None) ||
      band->SetColorTable(&colours) != CE_None) {
    throw MapError(name_, 0, errors.Reason("cannot write its georeferencing"));
  }
  band->SetDescription(kAgreementBandDescription);
}

// Copies the working agreement grid into the cloud-optimised GeoTIFF `path`:
// its overviews take the most common class.
void GdalAgreementGrid::Save(const std::string& path, const ProgressStep& progress) {
  GdalErrorScope errors(&warnings_, name_);
  Dataset input(GDALDataset::Open(working_.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr,
                                  nullptr, nullptr));
  if (!input) throw MapError(name_, 0, errors.Reason("cannot read its working grid"));
  Options options;
  // Defaults go in first so that the caller's options can replace them: "COMPRESS=LZW" takes the
  // place of DEFLATE. MODE suits class codes, since averaging classes 1 and 3 would invent a 2.
  options.Set("COMPRESS", "DEFLATE")
      .Set("RESAMPLING", "MODE")
      .Set("BIGTIFF", "IF_SAFER")
      .Set("NUM_THREADS", std::to_string(std::max(threads_, 1)));
  for (const std::string& option : grid_options_) {
    // Splits at the first '=', so a value may itself contain one; an entry without '=' is passed
    // over.
    const size_t equals = option.find('=');
    if (equals != std::string::npos)
      options.Set(option.substr(0, equals), option.substr(equals + 1));
  }
  // The COG driver writes only by copying a complete dataset, hence the working file. FALSE lets
  // the driver adapt what it cannot keep exactly instead of failing.
  Dataset output(Driver("COG")->CreateCopy(path.c_str(), input.get(), FALSE, options.list,
                                           GdalProgress, const_cast<ProgressStep*>(&progress)));
  if (!output) throw MapError(name_, 0, errors.Reason("cannot write it"));
  // The copy is closed before the check, so that errors from its last writes are caught too.
  output.reset();
  if (errors.Failed()) throw MapError(name_, 0, errors.Reason("cannot finish writing it"));
}

}  // namespace

GdalComparisonBackend::GdalComparisonBackend(Warnings& warnings, bool allow_remote,
                                             std::vector<std::string> grid_options,
                                             int threads)
    : warnings_(warnings),
      allow_remote_(allow_remote),
      grid_options_(std::move(grid_options)),
      threads_(threads) {
  StartGdal(kGdalCacheBytes, allow_remote_);
}

std::unique_ptr<FloodMapSource> GdalComparisonBackend::OpenMap(const std::string& path,
                                                               const PolygonSelection& selection,
                                                               uint64_t max_cells) {
  // The strip limit keeps its default of 1 GiB; only the reach and the cell count are the
  // caller's.
  TerrainLimits limits;
  limits.allow_remote = allow_remote_;
  limits.max_cells = max_cells;
  return std::make_unique<GdalFloodMap>(path, selection, limits, warnings_);
}

CellAreas GdalComparisonBackend::CellAreasOn(const GridGeometry& grid, const MapCrs* crs) {
  const OGRSpatialReference* srs = SrsOf(crs);
  // Cells of a geographic system are sized in degrees and cover less ground towards the poles, so
  // their areas need the ellipsoid's semi-major axis and inverse flattening.
  if (srs && srs->IsGeographic()) {
    return CellAreas(grid, {srs->GetSemiMajor(), srs->GetInvFlattening()});
  }
  return CellAreas(grid);
}

// Has to stay in step with CellAreasOn: where that uses the ellipsoid, the areas are in square
// metres whatever the grid's own unit is.
std::string GdalComparisonBackend::AreaUnit(const MapCrs* crs) {
  const OGRSpatialReference* srs = SrsOf(crs);
  if (srs && srs->IsGeographic()) return "m2";
  if (srs && srs->IsProjected()) {
    const double metres = srs->GetLinearUnits();
    if (std::fabs(metres - 1) < 1e-6) return "m2";
    // The tolerance takes in both feet: the US survey foot, 0.3048006 m, differs from 0.3048 m by
    // about 2 parts in a million. Other units, such as kilometres, fall through to "units2", as
    // does having no system.
    if (std::fabs(metres / 0.3048 - 1) < 1e-5) return "ft2";
  }
  return "units2";
}

std::unique_ptr<AgreementGrid> GdalComparisonBackend::CreateAgreement(const std::string& working,
                                                                      const std::string& name,
                                                                      const GridGeometry& grid,
                                                                      const MapCrs* crs,
                                                                      int strip_rows) {
  // The grid uses the borrowed system only while it is constructed, so `crs` need not outlive this
  // call.
  return std::make_unique<GdalAgreementGrid>(working, name, grid, SrsOf(crs), strip_rows,
                                             grid_options_, threads_, warnings_);
}
