#include "mapping/app/LayersCommand.h"

#include <cstdio>

#include "mapping/app/CatchFailures.h"
#include "mapping/core/MapError.h"
#include "mapping/core/OutputTarget.h"
#include "mapping/core/Warnings.h"
#include "mapping/gdal/GdalOutput.h"
#include "mapping/input/ExportInput.h"
#include "mapping/layers/LayerSchema.h"
#include "mapping/layers/MapLayers.h"

namespace {

std::vector<std::string> LayerNames() {
  std::vector<std::string> names;
  for (const LayerSpec& layer_spec : MakeLayerSpecs({}, {})) names.push_back(layer_spec.name);
  return names;
}

void PrintCounts(const MapLayers& layers, const std::string& crs, std::ostream& out) {
  const std::vector<LayerSpec>& layer_specs = layers.LayerSpecs();
  for (size_t i = 0; i < layer_specs.size(); ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "%-24s %10zu\n", layer_specs[i].name.c_str(),
                  layers.Counts()[i]);
    out << line;
  }
  out << "coordinate system: " << crs << '\n';
}

}  // namespace

int RunLayers(const CommandLine& line, std::ostream& out, std::ostream& err) {
  Warnings warnings(err);
  const int status = CatchFailures(err, [&] {
    OutputFormat format = FindOutputFormat(line.format);
    format.dataset_options = line.dataset_options;
    format.layer_options = line.layer_options;
    SpatialReference crs;
    if (line.crs) {
      std::string error;
      crs = CrsFromUserInput(*line.crs, &error);
      if (!crs) throw MapError("--crs '" + *line.crs + "': " + error);
    }
    OutputTarget target(line.output,
                        format.folder ? OutputTarget::Kind::kFolder : OutputTarget::Kind::kFile,
                        line.overwrite, line.input, LayerNames());
    GdalOutput output(format, target.PartialPath(), line.output, std::move(crs), warnings,
                      line.input);
    MapLayers layers(output, warnings, line.input);
    ReadExport(line.input, layers);
    layers.Finish();
    output.Close();
    target.Commit();
    if (!line.quiet) {
      PrintCounts(layers, output.CrsDescription(), out);
      out.flush();
    }
    return 0;
  });
  warnings.PrintSummary();
  return status;
}
