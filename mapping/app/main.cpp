// vadrel-map: map layers and flood maps from a GIS export file of the river model.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "common/ProgramInfo.h"
#include "common/ProgramName.h"
#include "mapping/app/CommandDescription.h"
#include "mapping/app/CommandLine.h"
#include "mapping/core/SignalCleanup.h"
#include "mapping/gdal/GdalConfig.h"
#include "mapping/gdal/GdalFormats.h"

int main(int argc, char** argv) {
  // Before GDAL starts any thread: a signal removes the run's scratch.
  SignalCleanup::Install();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    const CommandLine line = ParseCommandLine(arguments);
    switch (line.action) {
      case CommandLine::Action::kHelp:
        std::cout << (line.command.empty() ? UsageText() : CommandHelp(line.command));
        return 0;
      case CommandLine::Action::kVersion:
        std::cout << VersionLine() << '\n';
        return 0;
      case CommandLine::Action::kFormats:
        for (const std::string& format : WritableVectorFormats()) std::cout << format << '\n';
        return 0;
      case CommandLine::Action::kDescribe:
        std::cout << DescribeCommands();
        return 0;
      case CommandLine::Action::kRun:
        break;
    }
    const ProgressForm progress = ProgressFormOf(std::getenv(kProgressVariable), line.global.quiet,
                                                 ::isatty(STDERR_FILENO) == 1);
    SetGdalConfig(line.global.config);
    return RunCommandLine(line, {std::cout, std::cerr, progress, line.global.quiet});
  } catch (const UsageError& error) {
    std::cerr << ProgramName() << ": " << error.message << "; see " << ProgramName() << " --help\n";
    return 2;
  }
}
