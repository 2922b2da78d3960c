// The command line of vadrel-map, parsed in one place:
//
//   vadrel-map layers EXPORT OUTPUT [--crs SRS] [--format DRIVER] [--overwrite]
//   vadrel-map inundation EXPORT DEM OUTDIR [--profile NAME]... [--crs SRS]
//              [--z-factor F] [--wse] [--keep-disconnected] [--no-preview]
//              [--no-terrain-check]
//   vadrel-map --help | -h
//   vadrel-map --version | -V
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CommandLine {
  enum class Command { kHelp, kVersion, kLayers, kInundation };
  Command command = Command::kHelp;
  std::string input;
  std::string output;  // layers: OUTPUT; inundation: OUTDIR
  std::optional<std::string> crs;
  // layers
  std::string format;  // empty: GeoPackage
  bool overwrite = false;
  // inundation
  std::string dem;
  std::vector<std::string> profiles;  // empty: every profile
  double z_factor = 1;
  bool write_wse = false;
  bool keep_disconnected = false;
  bool preview = true;
  bool terrain_check = true;
};

// The parsed arguments (without the program name). Throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// A command line that cannot be run, with the reason.
struct UsageError {
  std::string message;
};

// The usage text (ends with a line end).
std::string UsageText();
