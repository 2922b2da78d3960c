#include "mapping/gdal/GdalHillshade.h"

#include <cpl_string.h>
#include <gdal_priv.h>
#include <gdal_utils.h>

#include <memory>

#include "mapping/core/MapError.h"
#include "mapping/gdal/GdalErrors.h"
#include "mapping/gdal/GdalGrid.h"

namespace {

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

void SaveHillshade(const std::string& source, const std::string& target, const std::string& name,
                   const GridBand& band, double scale, const ProgressStep& progress,
                   Warnings& warnings) {
  GdalErrorScope errors(&warnings, name);
  Dataset ground(GDALDataset::Open(source.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr,
                                   nullptr, nullptr));
  if (!ground) throw MapError(name, 0, errors.Reason("cannot read the terrain's overview"));
  // Shaded in memory (GroundOverview keeps it to a few million bytes), so
  // that the band can be described before the copy fixes the file.
  const std::string s = Number(scale);
  const char* arguments[] = {"-of", "MEM", "-compute_edges", "-s", s.c_str(), nullptr};
  GDALDEMProcessingOptions* options =
      GDALDEMProcessingOptionsNew(const_cast<char**>(arguments), nullptr);
  if (options == nullptr) throw MapError(name, 0, errors.Reason("cannot shade the terrain"));
  ProgressStep first = progress;
  first.to = progress.from + (progress.to - progress.from) / 2;
  GDALDEMProcessingOptionsSetProgress(options, GdalProgress, &first);
  int usage_error = FALSE;
  Dataset shaded(GDALDataset::FromHandle(
      GDALDEMProcessing("", ground.get(), "hillshade", nullptr, options, &usage_error)));
  GDALDEMProcessingOptionsFree(options);
  if (!shaded) throw MapError(name, 0, errors.Reason("cannot shade the terrain"));
  GDALRasterBand* out = shaded->GetRasterBand(1);
  if (!band.description.empty()) out->SetDescription(band.description.c_str());
  char** creation = nullptr;
  // LZW with the horizontal predictor: as small as DEFLATE's for shading,
  // and three times quicker to write.
  creation = CSLSetNameValue(creation, "COMPRESS", "LZW");
  creation = CSLSetNameValue(creation, "PREDICTOR", "YES");
  creation = CSLSetNameValue(creation, "RESAMPLING", "AVERAGE");
  creation = CSLSetNameValue(creation, "BIGTIFF", "IF_SAFER");
  ProgressStep second = progress;
  second.from = first.to;
  GDALDriver* cog = GetGDALDriverManager()->GetDriverByName("COG");
  Dataset written(
      cog ? cog->CreateCopy(target.c_str(), shaded.get(), FALSE, creation, GdalProgress, &second)
          : nullptr);
  CSLDestroy(creation);
  if (!written) throw MapError(name, 0, errors.Reason("cannot write it"));
  written.reset();
  if (errors.Failed()) throw MapError(name, 0, errors.Reason("cannot finish writing it"));
}

void GdalGridStore::PublishHillshade(const std::string& source, const std::string& target,
                                     const std::string& name, const GridBand& band, double scale,
                                     const ProgressStep& progress) {
  if (threads_ == 1) {
    SaveHillshade(source, target, name, band, scale, progress, warnings_);
    return;
  }
  ProgressStep quiet = progress;
  quiet.bar = nullptr;  // the bar is drawn by the caller's thread alone
  Start([=, this] { SaveHillshade(source, target, name, band, scale, quiet, warnings_); });
}
