#include "mapping/app/LayersCommand.h"

#include <cstdio>

#include "mapping/app/CatchFailures.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/gdal/GdalOutput.h"

namespace {

std::string Counts(const LayersResult& result) {
  std::string text;
  for (size_t i = 0; i < result.layer_specs.size(); ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "%-24s %10zu\n", result.layer_specs[i].name.c_str(),
                  result.counts[i]);
    text += line;
  }
  return text + "coordinate system: " + result.crs_description + "\n";
}

}  // namespace

int RunLayers(const CommandLine& line, std::ostream& out, std::ostream& err, bool progress_bar) {
  return RunCommand(out, err, progress_bar, line.quiet,
                    [&line](Warnings& warnings, TerminalProgress& progress) {
                      LayersOptions options;
                      options.input = line.input;
                      options.output = line.output;
                      options.format = line.format;
                      options.crs = line.crs;
                      options.overwrite = line.overwrite;
                      options.dataset_options = line.dataset_options;
                      options.layer_options = line.layer_options;
                      return Counts(WriteLayers(options, warnings, progress));
                    });
}
