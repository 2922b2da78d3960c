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
//              [--pac] [--chance NAME=PERCENT]... [--layers FILE.gpkg]
//   vadrel-map compare A B [--out FILE] [--csv] [--layer NAME] [--profile NAME]
//              [--resolution R] [--overwrite] [-co NAME=VALUE]... [--allow-remote]
//   vadrel-map project DIR [--layers FILE.gpkg] [--out NAME.qgz] [--overwrite]
//   each also [--config KEY VALUE]... [-q]
//   vadrel-map --formats | --help | -h | --version | -V
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct CommandLine {
  enum class Command { kHelp, kVersion, kFormats, kLayers, kInundation, kCompare, kProject };
  Command command = Command::kHelp;
  std::string input;   // compare: A, the reference
  // layers: OUTPUT; inundation: OUTDIR; compare: --out (empty: none); project: DIR
  std::string output;
  std::optional<std::string> crs;
  bool overwrite = false;
  std::vector<std::pair<std::string, std::string>> config;  // --config KEY VALUE
  bool quiet = false;  // -q: no progress bar, nothing on stdout
  // layers
  std::string format;                                       // empty: GeoPackage
  std::vector<std::string> dataset_options, layer_options;  // -dsco, -lco: NAME=VALUE
  // inundation
  std::string dem;
  std::vector<std::string> profiles;  // empty: every profile; compare: at most one
  double z_factor = 1;
  bool write_wse = false;
  bool write_velocity = false;
  std::optional<std::string> hazard;  // the scheme's name ("aidr" when --hazard names none)
  bool keep_disconnected = false;
  bool preview = true;
  std::vector<std::string> creation_options;           // -co NAME=VALUE, of the finished grids
  std::optional<uint64_t> max_cells, max_strip_bytes;  // unset: the defaults
  bool allow_remote = false;                           // inundation, compare
  bool terrain_check = true;
  // compare
  std::string compared;  // B, the map held against A
  bool csv = false;
  std::optional<std::string> layer;
  std::optional<double> resolution;
  bool pac = false;  // --pac, or any --chance
  std::vector<std::pair<std::string, double>> chances;  // --chance NAME=PERCENT
  // inundation, project
  std::string model_layers;  // --layers: a GeoPackage of the model's layers
  // project
  std::string project_name = "flood.qgz";  // --out
};

// The parsed arguments (without the program name). Throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// A command line that cannot be run, with the reason.
struct UsageError {
  std::string message;
};

// The usage text (ends with a line end).
std::string UsageText();
