// vadrel-map: map layers from a GIS export file of the river model.
#include <iostream>
#include <string>
#include <vector>

#include "common/ProgramInfo.h"
#include "common/ProgramName.h"
#include "mapping/app/CommandLine.h"
#include "mapping/app/LayersCommand.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    CommandLine line = ParseCommandLine(arguments);
    if (line.command == CommandLine::Command::kHelp) {
      std::cout << UsageText();
      return 0;
    }
    if (line.command == CommandLine::Command::kVersion) {
      std::cout << VersionLine() << '\n';
      return 0;
    }
    return RunLayers(line, std::cout, std::cerr);
  } catch (const UsageError& error) {
    std::cerr << ProgramName() << ": " << error.message << "; see " << ProgramName() << " --help\n";
    return 2;
  }
}
