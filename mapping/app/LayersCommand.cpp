#include "mapping/app/LayersCommand.h"

#include <cstdio>
#include <new>

#include "common/ProgramName.h"
#include "common/RunTimeError.h"
#include "mapping/ExportInput.h"
#include "mapping/GdalOutput.h"
#include "mapping/LayerSchema.h"
#include "mapping/MapError.h"
#include "mapping/MapLayers.h"
#include "mapping/OutputTarget.h"
#include "mapping/Warnings.h"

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
  try {
    OutputFormat format = FindOutputFormat(line.format);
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
    PrintCounts(layers, output.CrsDescription(), out);
    out.flush();
    warnings.PrintSummary();
    return 0;
  } catch (const MapError& error) {
    err << ProgramName() << ": " << error.what() << '\n';
  } catch (const RunTimeError& error) {
    err << ProgramName() << ": " << error.Description() << '\n';
  } catch (const std::bad_alloc&) {
    err << ProgramName() << ": out of memory\n";
  } catch (const std::exception& error) {
    err << ProgramName() << ": " << error.what() << '\n';
  }
  warnings.PrintSummary();
  return 1;
}
