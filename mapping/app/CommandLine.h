// The command line of vadrel-map, parsed in one place, with the habits of
// GDAL's tools (-f/-of, -co, -lco, -dsco, --config, -q, --formats):
//
//   vadrel-map layers EXPORT OUTPUT [--crs SRS] [-f|-of|--format DRIVER]
//              [-dsco NAME=VALUE]... [-lco NAME=VALUE]... [--overwrite]
//   vadrel-map inundation EXPORT DEM OUTDIR [--profile NAME]... [--crs SRS]
//              [--z-factor F] [--wse] [--velocity] [--hazard [SCHEME]]
//              [--keep-disconnected] [--no-preview]
//              [--overwrite] [-co NAME=VALUE]... [--max-cells N]
//              [--max-strip-bytes N] [--allow-remote] [--no-terrain-check]
//   either also [--config KEY VALUE]... [-q]
//   vadrel-map --formats | --help | -h | --version | -V
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct CommandLine {
  enum class Command { kHelp, kVersion, kFormats, kLayers, kInundation };
  Command command = Command::kHelp;
  std::string input;
  std::string output;  // layers: OUTPUT; inundation: OUTDIR
  std::optional<std::string> crs;
  bool overwrite = false;
  std::vector<std::pair<std::string, std::string>> config;  // --config KEY VALUE
  bool quiet = false;  // -q: no progress bar, nothing on stdout
  // layers
  std::string format;                                       // empty: GeoPackage
  std::vector<std::string> dataset_options, layer_options;  // -dsco, -lco: NAME=VALUE
  // inundation
  std::string dem;
  std::vector<std::string> profiles;  // empty: every profile
  double z_factor = 1;
  bool write_wse = false;
  bool write_velocity = false;
  std::optional<std::string> hazard;  // the scheme's name ("aidr" when --hazard names none)
  bool keep_disconnected = false;
  bool preview = true;
  std::vector<std::string> creation_options;           // -co NAME=VALUE, of the finished grids
  std::optional<uint64_t> max_cells, max_strip_bytes;  // unset: the defaults
  bool allow_remote = false;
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
