#include "mapping/app/CommandLine.h"

#include "common/ProgramName.h"

std::string UsageText() {
  const std::string name = ProgramName();
  return "Usage: " + name +
         " layers EXPORT OUTPUT [--crs SRS] [--format DRIVER] [--overwrite]\n"
         "       " +
         name +
         " --help\n"
         "\n"
         "layers   writes every map layer of EXPORT (a GIS export file, .sdf, or the\n"
         "         RIZ2ARO document that Vadrel writes, .xml) into OUTPUT, a GeoPackage\n"
         "         unless --format names another OGR vector driver.\n"
         "\n"
         "Options:\n"
         "  --crs SRS        the coordinate system of the export: EPSG:2272, WKT or a PROJ\n"
         "                   string; without it, the one the export's header names\n"
         "  --format DRIVER  an OGR vector driver (GPKG, GeoJSON, FlatGeobuf,\n"
         "                   \"ESRI Shapefile\", KML, ...); one that holds one layer per\n"
         "                   file writes a folder with a file per layer\n"
         "  --overwrite      replace an existing OUTPUT\n"
         "  -h, --help       show this text\n"
         "  -V, --version    show the version\n"
         "\n"
         "Prints one line per layer with its feature count; warnings and errors go to\n"
         "stderr. Exit status: 0 done, 1 failed (nothing written), 2 usage error.\n"
         "See the manual: man vadrel-map\n";
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  if (arguments.empty()) throw UsageError{"no command given"};
  std::vector<std::string> positional;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    auto value = [&](const char* option) {
      if (i + 1 >= arguments.size()) throw UsageError{std::string(option) + " needs a value"};
      return arguments[++i];
    };
    if (argument == "-h" || argument == "--help") {
      line.command = CommandLine::Command::kHelp;
      return line;
    } else if (argument == "-V" || argument == "--version") {
      line.command = CommandLine::Command::kVersion;
      return line;
    } else if (argument == "--crs") {
      line.crs = value("--crs");
    } else if (argument.starts_with("--crs=")) {
      line.crs = argument.substr(6);
    } else if (argument == "--format") {
      line.format = value("--format");
    } else if (argument.starts_with("--format=")) {
      line.format = argument.substr(9);
    } else if (argument == "--overwrite") {
      line.overwrite = true;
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
  if (positional[0] != "layers") throw UsageError{"unknown command '" + positional[0] + "'"};
  if (positional.size() != 3) throw UsageError{"layers needs EXPORT and OUTPUT"};
  line.command = CommandLine::Command::kLayers;
  line.input = positional[1];
  line.output = positional[2];
  return line;
}
