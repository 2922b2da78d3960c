// vadrel-map: map layers and flood maps from a GIS export file of the river model.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "common/ProgramInfo.h"
#include "common/ProgramName.h"
#include "mapping/app/CommandLine.h"
#include "mapping/app/CompareCommand.h"
#include "mapping/app/InundationCommand.h"
#include "mapping/app/LayersCommand.h"
#include "mapping/app/ProjectCommand.h"
#include "mapping/core/SignalCleanup.h"
#include "mapping/gdal/GdalConfig.h"
#include "mapping/gdal/GdalFormats.h"

int main(int argc, char** argv) {
  // Before GDAL starts any thread: a signal removes the run's scratch.
  SignalCleanup::Install();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    CommandLine line = ParseCommandLine(arguments);
    switch (line.command) {
      case CommandLine::Command::kHelp:
        std::cout << UsageText();
        return 0;
      case CommandLine::Command::kVersion:
        std::cout << VersionLine() << '\n';
        return 0;
      case CommandLine::Command::kFormats:
        for (const std::string& format : WritableVectorFormats()) std::cout << format << '\n';
        return 0;
      case CommandLine::Command::kLayers:
        SetGdalConfig(line.config);
        return RunLayers(line, std::cout, std::cerr, !line.quiet && ::isatty(STDERR_FILENO) == 1);
      case CommandLine::Command::kInundation:
        SetGdalConfig(line.config);
        return RunInundation(line, std::cout, std::cerr,
                             !line.quiet && ::isatty(STDERR_FILENO) == 1);
      case CommandLine::Command::kCompare:
        SetGdalConfig(line.config);
        return RunCompare(line, std::cout, std::cerr, !line.quiet && ::isatty(STDERR_FILENO) == 1);
      case CommandLine::Command::kProject:
        SetGdalConfig(line.config);
        return RunProject(line, std::cout, std::cerr);
    }
    return 2;
  } catch (const UsageError& error) {
    std::cerr << ProgramName() << ": " << error.message << "; see " << ProgramName() << " --help\n";
    return 2;
  }
}
