#include "mapping/layers/MakeLayers.h"

#include "mapping/core/MapError.h"
#include "mapping/core/OutputTarget.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/geometry/DegreeCheck.h"
#include "mapping/input/ExportInput.h"
#include "mapping/layers/LayerBuilder.h"

namespace {

// The share of the bar for reading (and writing the features as they come);
// the rest is the format's finishing, which reports no progress of its own:
// for a GeoPackage the last features and its spatial indexes, about a fifth
// of the run; other formats finish at once and the bar jumps.
constexpr double kReadShare = 0.8;

}  // namespace

std::vector<std::string> LayerFileNames() {
  std::vector<std::string> names;
  for (const LayerSpec& layer_spec : MakeLayerSpecs({}, {})) names.push_back(layer_spec.name);
  names.emplace_back(kFieldNamesTable);
  return names;
}

LayersResult MakeLayers(const LayersOptions& options, LayerFormat& format, Warnings& warnings,
                        TerminalProgress& progress) {
  OutputTarget target(
      options.output,
      format.WritesFolder() ? OutputTarget::Kind::kFolder : OutputTarget::Kind::kFileSet,
      options.overwrite, options.input, LayerFileNames());
  std::unique_ptr<LayerOutput> output =
      format.Open(target.PartialPath(), options.output, warnings, options.input);
  LayerBuilder layers(*output, warnings, options.input);
  const ProgressStep reading{
      &progress, 0, kReadShare,
      "reading " + (options.input == "-" ? std::string(kStandardInputName) : options.input)};
  ReadExport(options.input, layers, &warnings,
             [&reading](double fraction) { reading.Report(fraction); });
  layers.Finish();
  // A geographic system (given, or derived) must fit the coordinates; else
  // every tool that reads the layers places them nowhere on Earth.
  if (std::optional<std::string> problem =
          DegreeProblem(layers.Extent(), output->CrsIsGeographic())) {
    throw MapError(options.input, 0,
                   "the coordinate system " + output->CrsDescription() +
                       " is geographic, but the coordinates are " + *problem +
                       "; give with --crs the projected system they are in (the model's state "
                       "plane or UTM zone, say)");
  }
  progress.Update(kReadShare, "finishing " + options.output);
  output->Close();
  progress.Finish();
  target.Commit();
  return {layers.LayerSpecs(), layers.Counts(), output->CrsDescription()};
}
