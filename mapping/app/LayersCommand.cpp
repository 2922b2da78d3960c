#include "mapping/app/LayersCommand.h"

#include <cstdio>

#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/gdal/GdalFormats.h"
#include "mapping/gdal/GdalLayerFormat.h"

namespace {

std::string Counts(const LayersResult& result) {
  std::string text;
  for (size_t i = 0; i < result.layer_specs.size(); ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "%-24s %10zu\n", result.layer_specs[i].name.c_str(),
                  result.counts[i]);
    text += line;
  }
  return text + "coordinate system: " + result.crs_description + "\n";
}

}  // namespace

// The table: one entry a statement, its spelling and kind first.
// clang-format off
void DeclareLayers(OptionTable& table, LayersOptions& o) {
  table.Command("layers", "every map layer of an export, as a GeoPackage or another vector format",
                "writes every map layer of EXPORT (a GIS export file, .sdf, or the RIZ2ARO "
                "document that Vadrel writes, .xml) into OUTPUT, in the format its extension "
                "names as for ogr2ogr (.gpkg or none: a GeoPackage; .shp: a folder of "
                "shapefiles) unless --format names another, and prints each layer's feature "
                "count.");
  table.File("EXPORT").Input().Filters({"*.sdf", "*.xml"})
      .Help("the GIS export file (.sdf) or the RIZ2ARO document (.xml); - reads standard input")
      .Into(o.input);
  table.File("OUTPUT").Output().Filters({"*.gpkg"}).Data({"vector"})
      .Help("the file to write; a folder for a driver that holds one layer per file; - "
            "(standard output) for a format that streams one layer")
      .Into(o.output);
  table.Crs("--crs", "SRS")
      .Help("the coordinate system of the export: EPSG:2272, WKT or a PROJ string; without it, "
            "the one the export's header names")
      .Into(o.crs);
  table.Text({"--format", "-f", "-of"}, "DRIVER").ChoicesFrom("--formats").Default("GPKG")
      .Help("an OGR vector driver (GPKG, GeoJSON, FlatGeobuf, \"ESRI Shapefile\", KML, ...; "
            "--formats lists them); one that holds one layer per file writes a folder with a "
            "file per layer")
      .Into(o.format);
  table.Pairs("-dsco", "NAME=VALUE").Help("a dataset creation option of the driver")
      .Into(o.dataset_options);
  table.Pairs("-lco", "NAME=VALUE").Help("a layer creation option of the driver")
      .Into(o.layer_options);
  table.Flag("--overwrite").Help("replace an existing OUTPUT").Into(o.overwrite);
}
// clang-format on

int RunLayers(const LayersOptions& options, const CommandContext& context) {
  return RunCommand(context, [&options](Warnings& warnings, TerminalProgress& progress) {
    // The format the output's name or --format picks, with the user's
    // creation options; its warnings are told once the output is writable.
    FormatChoice choice = ChooseOutputFormat(options.format, options.output);
    choice.format.dataset_options = options.dataset_options;
    choice.format.layer_options = options.layer_options;
    GdalLayerFormat format(std::move(choice.format), options.crs, std::move(choice.warnings));
    return Counts(MakeLayers(options, format, warnings, progress));
  });
}
