#include "mapping/app/ProjectCommand.h"

#include "mapping/app/CatchFailures.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/gdal/GdalProject.h"

int RunProject(const CommandLine& line, std::ostream& out, std::ostream& err) {
  ProjectOptions options;
  options.folder = line.output;
  options.layers = line.model_layers;
  options.out = line.project_name;
  options.overwrite = line.overwrite;
  return RunCommand(out, err, false, line.quiet, [&options](Warnings& warnings, TerminalProgress&) {
    return MakeFloodProject(options, warnings);
  });
}
