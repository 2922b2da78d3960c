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
         "[--allow-remote] [--no-terrain-check] [--pac]\n"
         "       " +
         indent +
         "[--chance NAME=PERCENT]... [--layers FILE.gpkg]\n"
         "       " +
         name +
         " compare A B [--out FILE] [--csv] [--layer NAME] [--profile NAME]\n"
         "       " +
         indent +
         "[--resolution R] [--overwrite] [-co NAME=VALUE]...\n"
         "       " +
         indent +
         "[--allow-remote]\n"
         "       " +
         name +
         " project DIR [--layers FILE.gpkg] [--out NAME.qgz] [--overwrite]\n"
         "       " +
         name +
         " --formats | --help | --version\n"
         "Every command also takes [--config KEY VALUE]... [-q].\n"
         "\n"
         "layers      writes every map layer of EXPORT (a GIS export file, .sdf, or the\n"
         "            RIZ2ARO document that Vadrel writes, .xml) into OUTPUT, a GeoPackage\n"
         "            unless --format names another OGR vector driver.\n"
         "inundation  maps the flood of each profile of EXPORT on the grid of the terrain\n"
         "            model DEM (any raster GDAL reads): writes depth_NAME.tif,\n"
         "            preview_NAME.png (NAME: the profile's description), floodplain.gpkg\n"
         "            summary.csv and flood.qgz (a QGIS project of them) into OUTDIR,\n"
         "            and prints the summary; with --pac also pac.tif and pct30.tif, the\n"
         "            percent chance of flooding in a year and in 30 years.\n"
         "compare     holds the flood map B against the reference A (each a depth grid,\n"
         "            wet where above 0, or polygons) on A's grid: prints hits, misses,\n"
         "            false alarms, their areas, CSI, POD, FAR and, for two depth grids,\n"
         "            the mean and RMS depth difference B - A where both are wet.\n"
         "project     writes a QGIS project, flood.qgz, into DIR that opens the flood\n"
         "            outputs found there by their names, styled.\n"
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
         "                       does not write (without it such an OUTDIR is refused);\n"
         "                       compare: replace an existing --out FILE\n"
         "                       project: replace an existing project file\n"
         "  --profile NAME       inundation: map only this profile (its alias, description\n"
         "                       or ID); may be given more than once; compare: take\n"
         "                       this profile's polygon of a floodplain layer\n"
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
         "                       the default of that name; compare: of the agreement grid\n"
         "  --max-cells N        inundation: refuse a DEM of more cells (10000000000)\n"
         "  --max-strip-bytes N  inundation: refuse a DEM whose row needs more bytes in\n"
         "                       the flood pass (1073741824, 32 bytes a cell)\n"
         "  --allow-remote       inundation, compare: let the DEM or the maps be or read\n"
         "                       URLs, GDAL's virtual file systems (/vsi...), databases\n"
         "                       and web services, and raw files\n"
         "  --no-terrain-check   inundation: map even when the DEM's elevations are a\n"
         "                       factor or an offset off the export's ground lines\n"
         "  --out FILE           compare: write the agreement grid on the comparison's\n"
         "                       grid: 1 both wet, 2 only A, 3 only B, 0 neither\n"
         "  --csv                compare: print a CSV header line and one row instead of\n"
         "                       the table\n"
         "  --layer NAME         compare: the layer of a vector map that holds several\n"
         "  --resolution R       compare: the cell size of the grid of two polygon maps,\n"
         "                       in A's map units\n"
         "  --pac                inundation: also write pac.tif and pct30.tif from the\n"
         "                       profiles whose names give their annual chance (100yr,\n"
         "                       1%, Q100, 1 in 100); at least two are needed\n"
         "  --chance NAME=PERCENT\n"
         "                       inundation: the profile NAME (as --profile takes it) has\n"
         "                       PERCENT annual chance (Q100=1); given at least twice, in\n"
         "                       place of the names; implies --pac\n"
         "  --layers FILE.gpkg   inundation, project: add the model's layers from a\n"
         "                       GeoPackage that the command layers wrote, in its styles\n"
         "  --out NAME.qgz       project: the project's file name in DIR (flood.qgz;\n"
         "                       NAME.qgs: not zipped)\n"
         "  --config KEY VALUE   set a GDAL configuration option\n"
         "  -q, --quiet          no progress bar, nothing on stdout\n"
         "  --formats            list the drivers --format takes\n"
         "  -h, --help           show this text\n"
         "  -V, --version        show the version\n"
         "\n"
         "OUTPUT may be - (standard output) for a format that streams one layer.\n"
         "compare: A is the reference (misses are wet in A only); areas are in A's map\n"
         "units squared (square metres for degrees), named in the output.\n"
         "Warnings and errors go to stderr. Exit status: 0 done, 1 failed (OUTPUT or\n"
         "OUTDIR left as it was: no output moved in, no scratch file left), 2 usage\n"
         "error; stopped by a signal (INT, TERM, HUP): 128 + its number, scratch removed.\n"
         "See the manual: man vadrel-map\n";
}

namespace {

// The options each command takes (those with a value, and flags that only
// some take), for the message about one it does not.
bool TakesOption(CommandLine::Command command, const std::string& option) {
  static const std::vector<std::string> kLayers = {"--crs", "--format", "-f",       "-of",
                                                   "-dsco", "-lco",     "--config", "--overwrite"};
  static const std::vector<std::string> kInundation = {"--profile",
                                                       "--crs",
                                                       "--z-factor",
                                                       "--wse",
                                                       "--velocity",
                                                       "--hazard",
                                                       "--keep-disconnected",
                                                       "--no-preview",
                                                       "-co",
                                                       "--max-cells",
                                                       "--max-strip-bytes",
                                                       "--allow-remote",
                                                       "--no-terrain-check",
                                                       "--pac",
                                                       "--chance",
                                                       "--layers",
                                                       "--config",
                                                       "--overwrite"};
  static const std::vector<std::string> kProject = {"--layers", "--out", "--overwrite",
                                                    "--config"};
  static const std::vector<std::string> kCompare = {"--out",     "--csv",        "--layer",
                                                    "--profile", "--resolution", "-co",
                                                    "--config",  "--overwrite",  "--allow-remote"};
  const std::vector<std::string>& list = command == CommandLine::Command::kLayers ? kLayers
                                         : command == CommandLine::Command::kInundation
                                             ? kInundation
                                         : command == CommandLine::Command::kProject ? kProject
                                                                                     : kCompare;
  return std::find(list.begin(), list.end(), option) != list.end();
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

double Resolution(const std::string& text) {
  std::optional<double> value = DocumentNumber(text);
  if (!value || !(*value > 0) || !std::isfinite(*value)) {
    throw UsageError{"--resolution needs a number greater than 0, not '" + text + "'"};
  }
  return *value;
}

// NAME=PERCENT: the name before the last '=', the percent (a '%' after it
// allowed) above 0 and at most 100.
std::pair<std::string, double> Chance(const std::string& text) {
  const size_t equals = text.rfind('=');
  const std::string name = equals == std::string::npos ? "" : text.substr(0, equals);
  if (name.empty()) {
    throw UsageError{"--chance needs NAME=PERCENT, not '" + text + "'"};
  }
  std::string number = text.substr(equals + 1);
  if (!number.empty() && number.back() == '%') number.pop_back();
  std::optional<double> value = DocumentNumber(number);
  if (!value || !(*value > 0) || !(*value <= 100)) {
    throw UsageError{"--chance '" + text +
                     "': the annual chance needs a percent above 0 and at most 100"};
  }
  return {name, *value};
}

// A project's file name: a name in DIR (its paths are relative to it),
// ending in .qgz or .qgs.
std::string ProjectName(const std::string& text) {
  const bool suffix = text.size() > 4 && (text.ends_with(".qgz") || text.ends_with(".qgs"));
  if (!suffix || text.find('/') != std::string::npos || text[0] == '.') {
    throw UsageError{"--out needs a file name in DIR ending in .qgz or .qgs, not '" + text + "'"};
  }
  return text;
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
  std::optional<std::string> out;    // --out: its meaning depends on the command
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
    } else if (is("--layers")) {
      line.model_layers = value("--layers");
      if (line.model_layers.empty()) throw UsageError{"--layers needs a file name"};
    } else if (is("--out")) {
      out = value("--out");
    } else if (is("--profile")) {
      line.profiles.push_back(value("--profile"));
    } else if (is("--layer")) {
      line.layer = value("--layer");
    } else if (is("--resolution")) {
      line.resolution = Resolution(value("--resolution"));
    } else if (argument == "--csv") {
      options.push_back(argument);
      line.csv = true;
    } else if (is("--chance")) {
      line.chances.push_back(Chance(value("--chance")));
      line.pac = true;
    } else if (is("--z-factor")) {
      line.z_factor = ZFactor(value("--z-factor"));
    } else if (argument == "--overwrite" || argument == "--wse" || argument == "--velocity" ||
               argument == "--keep-disconnected" || argument == "--no-preview" ||
               argument == "--no-terrain-check" || argument == "--pac") {
      options.push_back(argument);
      line.overwrite |= argument == "--overwrite";
      line.write_wse |= argument == "--wse";
      line.write_velocity |= argument == "--velocity";
      line.keep_disconnected |= argument == "--keep-disconnected";
      line.preview &= argument != "--no-preview";
      line.terrain_check &= argument != "--no-terrain-check";
      line.pac |= argument == "--pac";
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
  } else if (positional[0] == "compare") {
    if (positional.size() != 3) throw UsageError{"compare needs A and B (two flood maps)"};
    line.command = CommandLine::Command::kCompare;
    line.input = positional[1];
    line.compared = positional[2];
  } else if (positional[0] == "project") {
    if (positional.size() != 2) throw UsageError{"project needs DIR"};
    line.command = CommandLine::Command::kProject;
    line.output = positional[1];
  } else {
    throw UsageError{"unknown command '" + positional[0] + "'"};
  }
  for (const std::string& option : options) {
    if (!TakesOption(line.command, option)) {
      throw UsageError{option + " is not an option of " + positional[0]};
    }
  }
  if (out && line.command == CommandLine::Command::kProject) line.project_name = ProjectName(*out);
  if (out && line.command == CommandLine::Command::kCompare) {
    line.output = *out;
    if (line.output.empty()) throw UsageError{"--out needs a file name"};
    // The agreement grid is a GeoTIFF, which is written to a file only.
    if (line.output == "-" || line.output.starts_with("/vsistdout")) {
      throw UsageError{"--out writes a GeoTIFF file: give its name, not standard output"};
    }
  }
  if (line.command == CommandLine::Command::kCompare && line.profiles.size() > 1) {
    throw UsageError{"compare takes one --profile"};
  }
  if (line.chances.size() == 1) {
    throw UsageError{"--chance is needed for at least two profiles (given for one, " +
                     line.chances[0].first + ")"};
  }
  return line;
}
