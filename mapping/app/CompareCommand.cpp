#include "mapping/app/CompareCommand.h"

#include "mapping/compare/FloodComparison.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/gdal/GdalComparisonBackend.h"
#include "mapping/gdal/GdalConfig.h"

namespace {

// The agreement grid is a GeoTIFF, which is written to a file only.
void NotStandardOutput(const std::string& name, const std::string& file) {
  if (file == "-" || file.starts_with("/vsistdout")) {
    throw UsageError{name + " writes a GeoTIFF file: give its name, not standard output"};
  }
}

}  // namespace

// The table: one entry a statement, its spelling and kind first.
// clang-format off
void DeclareCompare(OptionTable& table, CompareArguments& arguments) {
  ComparisonOptions& o = arguments.options;
  table.Command("compare", "two flood maps held against each other: contingency table and scores",
                "holds the flood map B against the reference A (each a depth grid, wet where "
                "above 0, or polygons) on A's grid: prints hits, misses, false alarms, their "
                "areas, CSI, POD, FAR and, for two depth grids, the mean and RMS depth "
                "difference B - A where both are wet. Misses are wet in A only; areas are in A's "
                "map units squared (square metres for degrees), named in the output.");
  table.PositionalNote("(two flood maps)");
  table.File("A").Input().Data({"raster", "vector"}).LayerOption("--layer-a")
      .Help("the reference: a depth grid (any raster GDAL reads) or polygons (a vector file)")
      .Into(o.reference);
  table.File("B").Input().Data({"raster", "vector"}).LayerOption("--layer-b")
      .Help("the flood map held against A, either kind").Into(o.map);
  table.File("--out", "FILE").Output().Filters({"*.tif"}).Data({"raster"}).Check(NotStandardOutput)
      .Help("write the agreement grid on the comparison's grid: 1 both wet, 2 only A, 3 only B, "
            "0 neither")
      .Into(o.out);
  table.Flag("--csv").Help("print a CSV header line and one row instead of the table")
      .Into(arguments.csv);
  table.Text("--layer", "NAME").Help("the layer of a vector map that holds several spatial layers")
      .Into(o.selection.layer);
  table.Text("--profile", "NAME").Once("compare takes one --profile")
      .Help("take this profile's polygons of each floodplain layer (its alias, description or "
            "ID)")
      .Into(o.selection.profile);
  table.Text("--layer-a", "NAME").Help("the layer of A, in place of --layer")
      .Into(o.selection_a.layer);
  table.Text("--layer-b", "NAME").Help("the layer of B, in place of --layer")
      .Into(o.selection_b.layer);
  table.Text("--profile-a", "NAME").Once("compare takes one --profile-a")
      .Help("the profile of A's floodplain layer, in place of --profile")
      .Into(o.selection_a.profile);
  table.Text("--profile-b", "NAME").Once("compare takes one --profile-b")
      .Help("the profile of B's floodplain layer, in place of --profile")
      .Into(o.selection_b.profile);
  table.Number("--resolution", "R").Positive()
      .Help("the cell size of the grid of two polygon maps, in A's map units")
      .Into(o.resolution);
  table.Integer("--max-cells", "N").Positive()
      .Help("refuse a grid of more cells, either map's or the comparison's")
      .Into(o.max_cells);
  table.Flag("--overwrite").Help("replace an existing --out FILE").Into(o.overwrite);
  table.Threads("the threads that count the strips and write the agreement grid")
      .Into(arguments.threads);
  table.Pairs("-co", "NAME=VALUE")
      .Help("a creation option of the agreement grid (GDAL's COG driver)")
      .Into(arguments.creation_options);
  table.Flag("--allow-remote")
      .Help("let a map be or read URLs, databases, web services or GDAL's virtual file systems")
      .Into(arguments.allow_remote);
}
// clang-format on

int RunCompare(const CompareArguments& arguments, const CommandContext& context) {
  return RunCommand(context, [&arguments](Warnings& warnings, TerminalProgress& progress) {
    ComparisonOptions options = arguments.options;
    options.threads = UseThreads(arguments.threads, warnings);
    GdalComparisonBackend backend(warnings, arguments.allow_remote, arguments.creation_options,
                                  options.threads);
    const ComparisonResult result = CompareFloodMaps(options, backend, warnings, progress);
    if (arguments.csv) return ComparisonCsv(result.scores, result.labels.area_unit);
    return ComparisonTable(result.scores, result.labels);
  });
}
