// `vadrel-map --describe`: the program's commands, their arguments and
// options as JSON, made from the option tables, for a program that runs
// vadrel-map (the QGIS Processing plug-in builds its parameters from it).
//
// The document (format 1; a later format changes this number, while new
// members may be added to format 1 at any time):
//   {"format": 1, "program": "vadrel-map", "version": "1.0.0",
//    "progress": {"variable": "VADREL_MAP_PROGRESS", "value": "machine", ...},
//    "exit_status": {"0": ..., "1": ..., "2": ...},
//    "global_options": [OPTION...],   what every command takes
//    "program_options": [OPTION...],  --help, --formats, ...
//    "commands": [{"name", "summary", "about", "manual" (the command's
//                  section of the manual page, pandoc Markdown), "usage",
//                  "positionals": [ARGUMENT...], "options": [OPTION...]}]}
// An ARGUMENT: "name" (EXPORT), "kind", "help", "required": true, and for a
// file or folder "role" (input, output) and "filters" (["*.sdf", "*.xml"]),
// and where they apply "data" (what the file holds: ["raster"], ["vector"],
// ["raster", "vector"] for either), "layer_option" (the option that picks
// its layer: --layer-a) and "products" (the files a run leaves in a folder:
// [{"name": "floodplain", "file": "floodplain.gpkg", "data": "vector",
// "help", and "named_by": "--out" when an option names the file}]; a '*'
// in "file" stands for a varying part, one file each: depth_*.tif).
// An OPTION: "names" (the main spelling first), "metavar", "kind" (flag,
// string, integer, number, enum, file, folder, crs, pairs), "help",
// "repeatable", "value" (none, required, optional), and where they apply
// "default" (a number for integer and number, else a string), "minimum"
// with "exclusive_minimum", "maximum" (inclusive), "choices", "choices_from" (the program option
// that lists them: --formats), "bare_value" (what an optional value is when
// left out), "role", "filters", "data", "layer_option", "words": 2 (KEY
// VALUE; KEY=VALUE also works as one), "for_programs".
#pragma once

#include <string>
#include <string_view>

// The description, pretty-printed, ending with a line end.
std::string DescribeCommands();

// The section of the manual page about `command` ("## layers" up to the
// next section), empty when it has none.
std::string ManualSection(std::string_view manual, const std::string& command);
