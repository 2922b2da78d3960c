#include "mapping/gdal/GdalFloodBackend.h"

#include <cstdint>

#include "mapping/core/MapError.h"
#include "mapping/gdal/GdalAccess.h"
#include "mapping/gdal/GdalCrs.h"
#include "mapping/gdal/GdalDem.h"
#include "mapping/gdal/GdalFloodplain.h"
#include "mapping/gdal/GdalGrid.h"
#include "mapping/gdal/GdalProject.h"
#include "mapping/gdal/GdalReportBackend.h"
#include "mapping/project/FolderProject.h"
#include "mapping/report/MapBook.h"

namespace {

// GDAL's block cache: enough for a row of the terrain model's tiles and the
// working grids' strips, and no more, whatever the machine's memory.
constexpr int64_t kGdalCacheBytes = int64_t{64} << 20;

std::unique_ptr<MapCrs> Wrapped(SpatialReference srs) {
  if (!srs) return nullptr;
  return std::make_unique<GdalMapCrs>(std::move(srs));
}

const OGRSpatialReference& SrsOf(const MapCrs& crs) {
  const auto* gdal = dynamic_cast<const GdalMapCrs*>(&crs);
  if (gdal == nullptr) throw MapError("a coordinate system that GDAL did not build");
  return gdal->Srs();
}

}  // namespace

GdalFloodBackend::GdalFloodBackend(Warnings& warnings, const TerrainLimits& limits,
                                   std::vector<std::string> grid_options, int threads)
    : warnings_(warnings),
      limits_(limits),
      grid_options_(std::move(grid_options)),
      threads_(threads) {
  StartGdal(kGdalCacheBytes, limits_.allow_remote);
}

std::unique_ptr<TerrainSource> GdalFloodBackend::OpenTerrain(const std::string& path) {
  // Read in order by one thread at a time, its blocks decoded on the run's.
  return std::make_unique<GdalDem>(path, limits_, warnings_, false, threads_);
}

std::unique_ptr<MapCrs> GdalFloodBackend::CrsFromUserInput(const std::string& text,
                                                           std::string* error) {
  return Wrapped(::CrsFromUserInput(text, error));
}

std::unique_ptr<MapCrs> GdalFloodBackend::CrsFromRequest(const CrsRequest& request,
                                                         std::string* error) {
  return Wrapped(::CrsFromRequest(request, error));
}

PointMap GdalFloodBackend::Transformation(const MapCrs& from, const MapCrs& to) {
  auto transform = std::make_shared<CoordinateTransform>(SrsOf(from), SrsOf(to));
  return [transform](XY point) { return (*transform)(point); };
}

std::unique_ptr<GridStore> GdalFloodBackend::Grids(const std::string& crs_wkt) {
  return std::make_unique<GdalGridStore>(crs_wkt, warnings_, grid_options_, threads_);
}

std::unique_ptr<FloodplainSink> GdalFloodBackend::Floodplain(const std::string& path,
                                                             const std::string& name,
                                                             const std::string& crs_wkt,
                                                             const FloodUnits& units,
                                                             const ProductColumns& products) {
  return std::make_unique<GdalFloodplain>(path, name, crs_wkt, units, products, warnings_);
}

void GdalFloodBackend::Project(const ProjectRequest& request) {
  GdalProjectBackend backend(warnings_);
  WriteFloodProject(request, backend, warnings_);
}

void GdalFloodBackend::Report(const ReportRequest& request) {
  GdalReportBackend backend(warnings_, threads_);
  WriteReport(request, backend, warnings_);
}
