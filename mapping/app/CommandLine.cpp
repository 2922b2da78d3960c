#include "mapping/app/CommandLine.h"

#include <algorithm>
#include <cmath>

#include "common/ProgramName.h"
#include "mapping/flood/HazardScheme.h"
#include "mapping/input/DocumentNumber.h"

std::string UsageText() {
  const std::string name = ProgramName();
  const std::string indent(name.size() + 7, ' ');
  return "Usage: " + name +
         " layers EXPORT OUTPUT [--crs SRS] [-f DRIVER] [-dsco NAME=VALUE]...\n"
         "       " +
         indent +
         "[-lco NAME=VALUE]... [--overwrite]\n"
         "       " +
         name +
         " inundation EXPORT DEM OUTDIR [--profile NAME]... [--crs SRS]\n"
         "       " +
         indent +
         "[--z-factor F] [--wse] [--velocity] [--hazard [SCHEME]]\n"
         "       " +
         indent +
         "[--keep-disconnected] [--no-preview]\n"
         "       " +
         indent +
         "[--overwrite] [-co NAME=VALUE]... [--max-cells N] [--max-strip-bytes N]\n"
         "       " +
         indent +
         "[--allow-remote] [--no-terrain-check]\n"
         "       " +
         name +
         " --formats | --help | --version\n"
         "Both commands also take [--config KEY VALUE]... [-q].\n"
         "\n"
         "layers      writes every map layer of EXPORT (a GIS export file, .sdf, or the\n"
         "            RIZ2ARO document that Vadrel writes, .xml) into OUTPUT, a GeoPackage\n"
         "            unless --format names another OGR vector driver.\n"
         "inundation  maps the flood of each profile of EXPORT on the grid of the terrain\n"
         "            model DEM (any raster GDAL reads): writes depth_NAME.tif,\n"
         "            preview_NAME.png (NAME: the profile's description), floodplain.gpkg\n"
         "            and summary.csv into OUTDIR, and prints the summary.\n"
         "\n"
         "Options:\n"
         "  --crs SRS            the coordinate system of the export: EPSG:2272, WKT or a\n"
         "                       PROJ string; without it, the one the export's header names\n"
         "  -f, -of, --format DRIVER\n"
         "                       layers: an OGR vector driver (GPKG, GeoJSON, FlatGeobuf,\n"
         "                       \"ESRI Shapefile\", KML, ...; --formats lists them); one\n"
         "                       that holds one layer per file writes a folder with a file\n"
         "                       per layer\n"
         "  -dsco NAME=VALUE     layers: a dataset creation option of the driver\n"
         "  -lco NAME=VALUE      layers: a layer creation option of the driver\n"
         "  --overwrite          layers: replace an existing OUTPUT; inundation: remove\n"
         "                       the outputs of an earlier run in OUTDIR that this run\n"
         "                       does not write (without it such an OUTDIR is refused)\n"
         "  --profile NAME       inundation: map only this profile (its alias, description\n"
         "                       or ID); may be given more than once\n"
         "  --z-factor F         inundation: the DEM's elevations times F are in the\n"
         "                       export's vertical units (3.28084: a metre DEM, a feet model)\n"
         "  --wse                inundation: also write the water surface, wse_NAME.tif\n"
         "  --velocity           inundation: also write the flow velocity, velocity_NAME.tif\n"
         "  --hazard [SCHEME]    inundation: also write hazard classes, hazard_NAME.tif\n"
         "                       (and the velocity they need): SCHEME aidr (H1-H6, the\n"
         "                       default) or uk (hazard rating, four classes)\n"
         "  --keep-disconnected  inundation: keep wet cells not connected to the channel\n"
         "  --no-preview         inundation: write no preview pictures\n"
         "  -co NAME=VALUE       inundation: a creation option of the grids it writes\n"
         "                       (GDAL's COG driver), e.g. COMPRESS=ZSTD; replaces only\n"
         "                       the default of that name\n"
         "  --max-cells N        inundation: refuse a DEM of more cells (10000000000)\n"
         "  --max-strip-bytes N  inundation: refuse a DEM whose row needs more bytes in\n"
         "                       the flood pass (1073741824, 32 bytes a cell)\n"
         "  --allow-remote       inundation: let the DEM be or read URLs, GDAL's virtual\n"
         "                       file systems (/vsi...) and raw files\n"
         "  --no-terrain-check   inundation: map even when the DEM's elevations are a\n"
         "                       factor or an offset off the export's ground lines\n"
         "  --config KEY VALUE   set a GDAL configuration option\n"
         "  -q, --quiet          no progress bar, nothing on stdout\n"
         "  --formats            list the drivers --format takes\n"
         "  -h, --help           show this text\n"
         "  -V, --version        show the version\n"
         "\n"
         "OUTPUT may be - (standard output) for a format that streams one layer.\n"
         "Warnings and errors go to stderr. Exit status: 0 done, 1 failed (OUTPUT or\n"
         "OUTDIR left as it was: no output moved in, no scratch file left), 2 usage\n"
         "error; stopped by a signal (INT, TERM, HUP): 128 + its number, scratch removed.\n"
         "See the manual: man vadrel-map\n";
}

namespace {

// The options each command takes, for the message about one it does not.
bool TakesOption(CommandLine::Command command, const std::string& option) {
  static const std::vector<std::string> kLayers = {"--format", "-f", "-of", "-dsco", "-lco"};
  static const std::vector<std::string> kInundation = {
      "--profile",   "--z-factor",          "--wse",          "--velocity",
      "--hazard",    "--keep-disconnected", "--no-preview",   "-co",
      "--max-cells", "--max-strip-bytes",   "--allow-remote", "--no-terrain-check"};
  auto in = [&option](const std::vector<std::string>& list) {
    return std::find(list.begin(), list.end(), option) != list.end();
  };
  if (command == CommandLine::Command::kLayers) return !in(kInundation);
  return !in(kLayers);
}

// A creation option: NAME=VALUE with a name.
std::string CreationOption(const std::string& option, const std::string& text) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) {
    throw UsageError{option + " needs NAME=VALUE, not '" + text + "'"};
  }
  return text;
}

uint64_t Limit(const std::string& option, const std::string& text) {
  std::optional<double> value = DocumentNumber(text);
  // Below 2^63: exactly representable bounds of uint64_t arithmetic.
  if (!value || !(*value >= 1) || *value != std::floor(*value) || !(*value < 9.2e18)) {
    throw UsageError{option + " needs a whole number greater than 0, not '" + text + "'"};
  }
  return static_cast<uint64_t>(*value);
}

double ZFactor(const std::string& text) {
  std::optional<double> value = DocumentNumber(text);
  if (!value || !(*value > 0)) {
    throw UsageError{"--z-factor needs a number greater than 0, not '" + text + "'"};
  }
  return *value;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  if (arguments.empty()) throw UsageError{"no command given"};
  std::vector<std::string> positional;
  std::vector<std::string> options;  // as given, for the check against the command
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // "--name value" or "--name=value".
    auto value = [&](const std::string& option) {
      options.push_back(option);
      if (argument.size() > option.size()) return argument.substr(option.size() + 1);
      if (i + 1 >= arguments.size()) throw UsageError{option + " needs a value"};
      return arguments[++i];
    };
    auto is = [&](const char* option) {
      const std::string name(option);
      return argument == name || argument.starts_with(name + "=");
    };
    if (argument == "-h" || argument == "--help") {
      line.command = CommandLine::Command::kHelp;
      return line;
    } else if (argument == "-V" || argument == "--version") {
      line.command = CommandLine::Command::kVersion;
      return line;
    } else if (argument == "--formats") {
      line.command = CommandLine::Command::kFormats;
      return line;
    } else if (is("--crs")) {
      line.crs = value("--crs");
    } else if (is("--format") || is("-f") || is("-of")) {
      line.format = value(argument.substr(0, argument.find('=')));
    } else if (is("-co")) {
      line.creation_options.push_back(CreationOption("-co", value("-co")));
    } else if (is("-dsco")) {
      line.dataset_options.push_back(CreationOption("-dsco", value("-dsco")));
    } else if (is("-lco")) {
      line.layer_options.push_back(CreationOption("-lco", value("-lco")));
    } else if (is("--max-cells")) {
      line.max_cells = Limit("--max-cells", value("--max-cells"));
    } else if (is("--max-strip-bytes")) {
      line.max_strip_bytes = Limit("--max-strip-bytes", value("--max-strip-bytes"));
    } else if (is("--config")) {
      // GDAL's form "--config KEY VALUE", or "--config KEY=VALUE".
      const std::string key = value("--config");
      const size_t equals = key.find('=');
      if (equals != std::string::npos) {
        if (equals == 0) throw UsageError{"--config needs KEY VALUE, not '" + key + "'"};
        line.config.emplace_back(key.substr(0, equals), key.substr(equals + 1));
      } else {
        if (key.empty()) throw UsageError{"--config needs KEY VALUE, not ''"};
        if (i + 1 >= arguments.size()) throw UsageError{"--config needs KEY VALUE"};
        line.config.emplace_back(key, arguments[++i]);
      }
    } else if (argument == "-q" || argument == "--quiet") {
      line.quiet = true;
    } else if (argument == "--allow-remote") {
      options.push_back(argument);
      line.allow_remote = true;
    } else if (is("--profile")) {
      line.profiles.push_back(value("--profile"));
    } else if (is("--z-factor")) {
      line.z_factor = ZFactor(value("--z-factor"));
    } else if (argument == "--overwrite" || argument == "--wse" || argument == "--velocity" ||
               argument == "--keep-disconnected" || argument == "--no-preview" ||
               argument == "--no-terrain-check") {
      options.push_back(argument);
      line.overwrite |= argument == "--overwrite";
      line.write_wse |= argument == "--wse";
      line.write_velocity |= argument == "--velocity";
      line.keep_disconnected |= argument == "--keep-disconnected";
      line.preview &= argument != "--no-preview";
      line.terrain_check &= argument != "--no-terrain-check";
    } else if (is("--hazard")) {
      // The scheme is optional: "--hazard=uk", or "--hazard uk" when the next
      // argument names a scheme.
      options.push_back("--hazard");
      std::string scheme = "aidr";
      if (argument.size() > 8) {
        scheme = argument.substr(9);
      } else if (i + 1 < arguments.size() && HazardSchemeNamed(arguments[i + 1])) {
        scheme = arguments[++i];
      }
      if (!HazardSchemeNamed(scheme)) {
        throw UsageError{"--hazard takes the scheme aidr or uk, not '" + scheme + "'"};
      }
      line.hazard = scheme;
    } else if (argument == "--") {
      positional.insert(positional.end(), arguments.begin() + i + 1, arguments.end());
      break;
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw UsageError{"unknown option '" + argument + "'"};
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.empty()) throw UsageError{"no command given"};
  if (positional[0] == "layers") {
    if (positional.size() != 3) throw UsageError{"layers needs EXPORT and OUTPUT"};
    line.command = CommandLine::Command::kLayers;
    line.input = positional[1];
    line.output = positional[2];
  } else if (positional[0] == "inundation") {
    if (positional.size() != 4) throw UsageError{"inundation needs EXPORT, DEM and OUTDIR"};
    line.command = CommandLine::Command::kInundation;
    line.input = positional[1];
    line.dem = positional[2];
    line.output = positional[3];
  } else {
    throw UsageError{"unknown command '" + positional[0] + "'"};
  }
  for (const std::string& option : options) {
    if (!TakesOption(line.command, option)) {
      throw UsageError{option + " is not an option of " + positional[0]};
    }
  }
  return line;
}
