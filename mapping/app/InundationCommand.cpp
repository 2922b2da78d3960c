#include "mapping/app/InundationCommand.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/flood/HazardScheme.h"
#include "mapping/flood/ProductTable.h"
#include "mapping/gdal/GdalConfig.h"
#include "mapping/gdal/GdalFloodBackend.h"
#include "mapping/input/DocumentNumber.h"

namespace {

// NAME=PERCENT: the name before the last '=', the percent (a '%' after it
// allowed) above 0 and at most 100.
std::pair<std::string, double> Chance(const std::string& option, const std::string& text) {
  const size_t equals = text.rfind('=');
  const std::string name = equals == std::string::npos ? "" : text.substr(0, equals);
  if (name.empty()) throw UsageError{option + " needs NAME=PERCENT, not '" + text + "'"};
  std::string number = text.substr(equals + 1);
  if (!number.empty() && number.back() == '%') number.pop_back();
  std::optional<double> value = DocumentNumber(number);
  if (!value || !(*value > 0) || !(*value <= 100)) {
    throw UsageError{option + " '" + text +
                     "': the annual chance needs a percent above 0 and at most 100"};
  }
  return {name, *value};
}

// "1,0.2": percents above 0 and at most 100 (a '%' after each allowed),
// separated by commas; empty: the default zones.
std::vector<double> ZoneChances(const std::string& option, const std::string& text) {
  std::vector<double> chances;
  size_t start = 0;
  while (!text.empty() && start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    std::string number = text.substr(start, comma - start);
    if (!number.empty() && number.back() == '%') number.pop_back();
    const std::optional<double> value = DocumentNumber(number);
    if (!value || !(*value > 0) || !(*value <= 100)) {
      throw UsageError{option + " '" + text +
                       "': each zone's annual chance needs a percent above 0 and at most 100, "
                       "the zones separated by commas (1,0.2)"};
    }
    chances.push_back(*value);
    start = comma + 1;
  }
  return chances;
}

// The maps OUTDIR holds after a run, one entry a file, from the product
// table: "depth_*.tif" for a file per profile (the layers floodplain.gpkg
// gains are in its entry; the preview pictures are no maps).
std::vector<ProductEntry> RunProducts() {
  std::vector<ProductEntry> products;
  std::set<std::string> files;
  for (const ProductRow& row : ProductTable()) {
    if (!MadeByRuns(row) || row.preview != PreviewOf::kNone) continue;
    const std::string file =
        std::string(row.prefix) + (row.per_profile ? "*" : "") + row.extension;
    if (!files.insert(file).second) continue;
    std::string name = row.role;
    std::replace_if(name.begin(), name.end(), [](char c) { return c == ' ' || c == '-'; }, '_');
    const std::string extension = row.extension;
    const char* data = extension == ".tif"    ? "raster"
                       : extension == ".gpkg" ? "vector"
                       : extension == ".csv"  ? "table"
                       : extension == ".qgz"  ? "project"
                       : extension == ".pdf"  ? "document"
                                              : "file";
    products.push_back({name, file, data, row.what, ""});
  }
  return products;
}

}  // namespace

// The table: one entry a statement, its spelling and kind first.
// clang-format off
void DeclareInundation(OptionTable& table, InundationArguments& arguments) {
  InundationOptions& o = arguments.options;
  TerrainLimits& limits = arguments.limits;
  table.Command("inundation", "flood maps of an export's profiles on a terrain model",
                "maps the flood of each profile of EXPORT on the grid of the terrain model DEM "
                "(any raster GDAL reads): writes depth_NAME.tif, preview_NAME.png (NAME: the "
                "profile's description), floodplain.gpkg, summary.csv, flood.qgz (a QGIS "
                "project of them) and plots.pdf (the export's profiles and cross sections) "
                "into OUTDIR, and prints the summary; with --pac also pac.tif and pct30.tif, "
                "the percent chance of flooding in a year and in 30 years; with --report the "
                "map book of it all, report.pdf.");
  table.File("EXPORT").Input().Filters({"*.sdf", "*.xml"})
      .Help("the GIS export file (.sdf) or the RIZ2ARO document (.xml); - reads standard input")
      .Into(o.input);
  table.File("DEM").Input().Data({"raster"})
      .Help("the terrain model: any raster GDAL reads (a GeoTIFF, a VRT of tiles, ...)")
      .Into(o.terrain);
  table.Folder("OUTDIR").Output().Help("the folder of the maps (made when missing)")
      .Products(RunProducts())
      .Into(o.output);
  table.Text("--profile", "NAME")
      .Help("map only this profile (its alias, description or ID); may be given more than once")
      .Into(o.profiles);
  table.Crs("--crs", "SRS")
      .Help("the coordinate system of the export: EPSG:2272, WKT or a PROJ string; without it, "
            "the one the export's header names")
      .Into(o.crs);
  table.Number("--z-factor", "F").Positive()
      .Help("the DEM's elevations times F are in the export's vertical units (3.28084: a metre "
            "DEM, a feet model)")
      .Into(o.z_factor);
  table.Flag("--wse").Help("also write the water surface, wse_NAME.tif").Into(o.write_wse);
  table.Flag("--velocity").Help("also write the flow velocity, velocity_NAME.tif")
      .Into(o.write_velocity);
  table.Enum("--hazard", "SCHEME", {"aidr", "uk"}).Bare("aidr")
      .Help("also write hazard classes, hazard_NAME.tif (and the velocity they need): SCHEME "
            "aidr (H1-H6, the default) or uk (hazard rating, four classes); the next argument "
            "is the scheme unless it is an option")
      .Then([&o](const std::string&, const std::string& scheme) {
        o.hazard = HazardSchemeNamed(scheme);
      });
  table.Flag("--keep-disconnected").Help("keep wet cells not connected to the channel")
      .Into(o.keep_disconnected);
  table.Flag("--no-preview").Help("write no preview pictures").Clears(o.preview);
  table.Flag("--no-plots")
      .Help("write no plots.pdf (the export's water-surface profiles and cross sections)")
      .Clears(o.plots);
  table.Flag("--report")
      .Help("also write report.pdf, the map book of the run (as the command report makes it)")
      .Into(o.report);
  table.Text("--report-title", "TEXT")
      .Help("the title of report.pdf (default: the export's project title)")
      .Into(o.report_title);
  table.Enum("--page", "SIZE", {"a4", "a3", "letter"})
      .Help("the paper of plots.pdf and report.pdf, landscape: a4, a3 or letter")
      .Into(o.page);
  table.Flag("--overwrite")
      .Help("remove the outputs of an earlier run in OUTDIR that this run does not write "
            "(without it such an OUTDIR is refused)")
      .Into(o.overwrite);
  table.Pairs("-co", "NAME=VALUE")
      .Help("a creation option of the grids it writes (GDAL's COG driver), e.g. COMPRESS=ZSTD; "
            "replaces only the default of that name")
      .Into(arguments.creation_options);
  table.Integer("--max-cells", "N").Positive().Help("refuse a DEM of more cells")
      .Into(limits.max_cells);
  table.Threads("the threads of the flood pass and of GDAL's work on its grids")
      .Into(arguments.threads);
  table.Integer("--max-strip-bytes", "N").Positive()
      .Help("refuse a DEM whose row needs more bytes in the flood pass (32 bytes a cell)")
      .Into(limits.max_strip_bytes);
  table.Flag("--allow-remote")
      .Help("let the DEM be or read URLs, GDAL's virtual file systems (/vsi...), databases and "
            "web services, any format GDAL reads, and raw files")
      .Into(limits.allow_remote);
  table.Flag("--no-terrain-check")
      .Help("map even when the DEM's elevations are a factor or an offset off the export's "
            "ground lines")
      .Clears(o.terrain_check);
  table.Flag("--pac")
      .Help("also write pac.tif and pct30.tif from the profiles whose names give their annual "
            "chance (100yr, 1%, Q100, 1 in 100); at least two are needed")
      .Into(o.pac);
  table.Pairs("--chance", "NAME=PERCENT").Repeatable()
      .Help("the profile NAME (as --profile takes it) has PERCENT annual chance (Q100=1); given "
            "at least twice, in place of the names; implies --pac")
      .Then([&o](const std::string& name, const std::string& text) {
        o.chances.push_back(Chance(name, text));
        o.pac = true;
      });
  table.Text("--zones", "PERCENTS").Bare("")
      .Help("also write the flood zones into floodplain.gpkg, bands of pac.tif at these annual "
            "chances (1,0.2); alone, 1 and 0.2 when both are mapped, else 1 and 0.1, else every "
            "chance mapped; implies --pac")
      .Then([&o](const std::string& name, const std::string& text) {
        o.zone_chances = ZoneChances(name, text);
        o.zones = true;
      });
  table.Flag("--wse-lines")
      .Help("also write water-surface elevation lines into floodplain.gpkg: of the 1 % flood "
            "(else the rarest with a chance, else the highest profile), every whole unit")
      .Into(o.wse_lines);
  table.Number("--wse-interval", "V").Positive().Default("1")
      .Help("the water-surface lines every V units of elevation; implies --wse-lines")
      .Into(o.wse_interval);
  table.Text("--wse-lines-profile", "NAME")
      .Help("the water-surface lines of this profile (as --profile takes it); implies "
            "--wse-lines")
      .Into(o.wse_lines_profile);
  table.Flag("--no-hillshade").Help("write no shaded terrain, hillshade.tif").Clears(o.hillshade);
  table.File("--layers", "FILE.gpkg").Input().Filters({"*.gpkg"})
      .Help("add the model's layers from a GeoPackage that the command layers wrote, in its "
            "styles")
      .Into(o.layers);
  table.Rule([&o] {
    if (!o.report_title.empty() && !o.report) {
      throw UsageError{"--report-title is the title of report.pdf: it needs --report"};
    }
    if (o.chances.size() == 1) {
      throw UsageError{"--chance is needed for at least two profiles (given for one, " +
                       o.chances[0].first + ")"};
    }
  });
}
// clang-format on

int RunInundation(const InundationArguments& arguments, const CommandContext& context) {
  return RunCommand(context, [&arguments](Warnings& warnings, TerminalProgress& progress) {
    InundationOptions options = arguments.options;
    options.threads = UseThreads(arguments.threads, warnings);
    GdalFloodBackend backend(warnings, arguments.limits, arguments.creation_options,
                             options.threads);
    return MapInundation(options, backend, warnings, progress);
  });
}
