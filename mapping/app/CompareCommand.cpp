#include "mapping/app/CompareCommand.h"

#include "mapping/app/CatchFailures.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/flood/FloodComparison.h"
#include "mapping/gdal/GdalComparison.h"

namespace {

ComparisonOptions OptionsOf(const CommandLine& line) {
  ComparisonOptions options;
  options.reference = line.input;
  options.map = line.compared;
  options.out = line.output;
  options.overwrite = line.overwrite;
  options.selection.layer = line.layer;
  if (!line.profiles.empty()) options.selection.profile = line.profiles.front();
  options.resolution = line.resolution;
  options.creation_options = line.creation_options;
  options.allow_remote = line.allow_remote;
  return options;
}

}  // namespace

int RunCompare(const CommandLine& line, std::ostream& out, std::ostream& err, bool progress_bar) {
  return RunCommand(
      out, err, progress_bar, line.quiet, [&line](Warnings& warnings, TerminalProgress& progress) {
        const ComparisonResult result = CompareFloodMaps(OptionsOf(line), warnings, progress);
        if (line.csv) return ComparisonCsv(result.scores, result.labels.area_unit);
        return ComparisonTable(result.scores, result.labels);
      });
}
