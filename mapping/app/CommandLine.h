// The command line of vadrel-map, parsed in one place:
//
//   vadrel-map layers EXPORT OUTPUT [--crs SRS] [--format DRIVER] [--overwrite]
//   vadrel-map --help | -h
//   vadrel-map --version | -V
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CommandLine {
  enum class Command { kHelp, kVersion, kLayers };
  Command command = Command::kHelp;
  std::string input;
  std::string output;
  std::optional<std::string> crs;
  std::string format;  // empty: GeoPackage
  bool overwrite = false;
};

// The parsed arguments (without the program name). Throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// A command line that cannot be run, with the reason.
struct UsageError {
  std::string message;
};

// The usage text (ends with a line end).
std::string UsageText();
