#include "mapping/app/CommandLine.h"

#include <cmath>

#include "common/ProgramName.h"
#include "mapping/input/DocumentNumber.h"

std::string UsageText() {
  const std::string name = ProgramName();
  const std::string indent(name.size() + 7, ' ');
  return "Usage: " + name +
         " layers EXPORT OUTPUT [--crs SRS] [--format DRIVER] [--overwrite]\n"
         "       " +
         name +
         " inundation EXPORT DEM OUTDIR [--profile NAME]... [--crs SRS]\n"
         "       " +
         indent +
         "[--z-factor F] [--wse] [--keep-disconnected] [--no-preview]\n"
         "       " +
         indent +
         "[--no-terrain-check]\n"
         "       " +
         name +
         " --help\n"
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
         "  --format DRIVER      layers: an OGR vector driver (GPKG, GeoJSON, FlatGeobuf,\n"
         "                       \"ESRI Shapefile\", KML, ...); one that holds one layer per\n"
         "                       file writes a folder with a file per layer\n"
         "  --overwrite          layers: replace an existing OUTPUT\n"
         "  --profile NAME       inundation: map only this profile (its alias, description\n"
         "                       or ID); may be given more than once\n"
         "  --z-factor F         inundation: the DEM's elevations times F are in the\n"
         "                       export's vertical units (3.28084: a metre DEM, a feet model)\n"
         "  --wse                inundation: also write the water surface, wse_NAME.tif\n"
         "  --keep-disconnected  inundation: keep wet cells not connected to the channel\n"
         "  --no-preview         inundation: write no preview pictures\n"
         "  --no-terrain-check   inundation: map even when the DEM's elevations are a\n"
         "                       factor or an offset off the export's ground lines\n"
         "  -h, --help           show this text\n"
         "  -V, --version        show the version\n"
         "\n"
         "Warnings and errors go to stderr. Exit status: 0 done, 1 failed (nothing\n"
         "written), 2 usage error.\n"
         "See the manual: man vadrel-map\n";
}

namespace {

// The options each command takes, for the message about one it does not.
bool TakesOption(CommandLine::Command command, const std::string& option) {
  const bool layers = option == "--format" || option == "--overwrite";
  const bool inundation = option == "--profile" || option == "--z-factor" || option == "--wse" ||
                          option == "--keep-disconnected" || option == "--no-preview" ||
                          option == "--no-terrain-check";
  if (command == CommandLine::Command::kLayers) return !inundation;
  return !layers;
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
    } else if (is("--crs")) {
      line.crs = value("--crs");
    } else if (is("--format")) {
      line.format = value("--format");
    } else if (is("--profile")) {
      line.profiles.push_back(value("--profile"));
    } else if (is("--z-factor")) {
      line.z_factor = ZFactor(value("--z-factor"));
    } else if (argument == "--overwrite" || argument == "--wse" ||
               argument == "--keep-disconnected" || argument == "--no-preview" ||
               argument == "--no-terrain-check") {
      options.push_back(argument);
      line.overwrite |= argument == "--overwrite";
      line.write_wse |= argument == "--wse";
      line.keep_disconnected |= argument == "--keep-disconnected";
      line.preview &= argument != "--no-preview";
      line.terrain_check &= argument != "--no-terrain-check";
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
