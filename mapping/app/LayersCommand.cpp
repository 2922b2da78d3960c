#include "mapping/app/LayersCommand.h"

#include <cstdio>

#include "mapping/app/CatchFailures.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/gdal/GdalOutput.h"

namespace {

void PrintCounts(const LayersResult& result, std::ostream& out) {
  for (size_t i = 0; i < result.layer_specs.size(); ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "%-24s %10zu\n", result.layer_specs[i].name.c_str(),
                  result.counts[i]);
    out << line;
  }
  out << "coordinate system: " << result.crs_description << '\n';
}

}  // namespace

int RunLayers(const CommandLine& line, std::ostream& out, std::ostream& err, bool progress_bar) {
  Warnings warnings(err);
  int status = 1;
  {
    TerminalProgress progress(err, progress_bar);
    warnings.SetProgressBar(&progress);
    status = CatchFailures(
        err,
        [&] {
          LayersOptions options;
          options.input = line.input;
          options.output = line.output;
          options.format = line.format;
          options.crs = line.crs;
          options.overwrite = line.overwrite;
          options.dataset_options = line.dataset_options;
          options.layer_options = line.layer_options;
          const LayersResult result = WriteLayers(options, warnings, progress);
          if (!line.quiet) {
            PrintCounts(result, out);
            out.flush();
          }
          return 0;
        },
        [&] { progress.Finish(); });
    warnings.SetProgressBar(nullptr);
  }
  warnings.PrintSummary();
  return status;
}
