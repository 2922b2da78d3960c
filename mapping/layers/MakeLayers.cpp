#include "mapping/layers/MakeLayers.h"

#include "mapping/core/OutputTarget.h"
#include "mapping/input/ExportInput.h"
#include "mapping/layers/MapLayers.h"

std::vector<std::string> LayerFileNames() {
  std::vector<std::string> names;
  for (const LayerSpec& layer_spec : MakeLayerSpecs({}, {})) names.push_back(layer_spec.name);
  return names;
}

LayersResult MakeLayers(const LayersOptions& options, LayerFormat& format, Warnings& warnings) {
  OutputTarget target(
      options.output,
      format.WritesFolder() ? OutputTarget::Kind::kFolder : OutputTarget::Kind::kFile,
      options.overwrite, options.input, LayerFileNames());
  std::unique_ptr<LayerOutput> output =
      format.Open(target.PartialPath(), options.output, warnings, options.input);
  MapLayers layers(*output, warnings, options.input);
  ReadExport(options.input, layers);
  layers.Finish();
  output->Close();
  target.Commit();
  return {layers.LayerSpecs(), layers.Counts(), output->CrsDescription()};
}
