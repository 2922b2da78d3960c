#include "mapping/app/InundationCommand.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>

#include "mapping/app/CatchFailures.h"
#include "mapping/core/MapError.h"
#include "mapping/core/OutputFolder.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/flood/FloodMapper.h"
#include "mapping/flood/FloodModel.h"
#include "mapping/flood/ProfileSelection.h"
#include "mapping/gdal/GdalCrs.h"
#include "mapping/gdal/GdalDem.h"
#include "mapping/gdal/GdalFloodplain.h"
#include "mapping/input/ExportInput.h"

namespace {

// GDAL's block cache: enough for a row of the terrain model's tiles and the
// working grids' strips, and no more, whatever the machine's memory.
constexpr int64_t kGdalCacheBytes = int64_t{64} << 20;

// How the export's coordinates reach the terrain model's grid.
struct Placement {
  std::unique_ptr<CoordinateTransform> transform;  // null: the same system
  const GridGeometry* grid = nullptr;
  std::string crs_wkt;  // of the outputs

  XY ToMap(XY point) const { return transform ? (*transform)(point) : point; }
  XY ToGrid(XY point) const { return grid->ToGrid(ToMap(point)); }
};

Placement Place(const CommandLine& line, const FloodModel& model, const GdalDem& dem,
                Warnings& warnings) {
  Placement placement;
  placement.grid = &dem.Grid();
  SpatialReference model_crs;
  std::string reason;
  if (line.crs) {
    model_crs = CrsFromUserInput(*line.crs, &reason);
    if (!model_crs) throw MapError("--crs '" + *line.crs + "': " + reason);
  } else if (model.has_header) {
    CrsRequest request =
        CrsFromHeader(model.map_projection, model.projection_zone, model.datum, model.map_units);
    model_crs = CrsFromRequest(request, &reason);
  } else {
    reason = "the export has no header";
  }
  const OGRSpatialReference* dem_crs = dem.Crs();
  const long line_of_header = line.crs ? 0 : model.header_line;
  if (model_crs && dem_crs) {
    if (!SameCrs(*model_crs, *dem_crs)) {
      placement.transform = std::make_unique<CoordinateTransform>(*model_crs, *dem_crs);
    }
  } else if (model_crs) {
    warnings.Add(dem.Path(), 0,
                 "the terrain model has no coordinate system: it is taken to be the export's, " +
                     CrsName(*model_crs));
  } else if (dem_crs) {
    warnings.Add(line.input, line_of_header,
                 "the export names no coordinate system (" + reason +
                     "): its coordinates are taken to be in the terrain model's, " +
                     CrsName(*dem_crs) + "; give --crs when they are not");
  } else {
    warnings.Add(line.input, line_of_header,
                 "neither the export (" + reason +
                     ") nor the terrain model names a coordinate system: they are taken to be "
                     "the same");
  }
  placement.crs_wkt = CrsWkt(dem_crs ? dem_crs : model_crs.get());
  return placement;
}

std::string Range(double low, double high) {
  char text[96];
  std::snprintf(text, sizeof text, "%.2f to %.2f", low, high);
  return text;
}

// Stops the run when no cut line reaches the terrain model, and warns when
// the cross sections reach beyond it.
void CheckOverlap(const FloodModel& model, const Placement& placement, const GdalDem& dem,
                  Warnings& warnings, const std::string& source) {
  if (model.sections.empty()) {
    throw MapError(source, 0, "the export has no cross sections: there is nothing to map");
  }
  const double inf = std::numeric_limits<double>::infinity();
  double xmin = inf, ymin = inf, xmax = -inf, ymax = -inf;  // map coordinates
  double cmin = inf, rmin = inf, cmax = -inf, rmax = -inf;  // grid coordinates
  for (const FloodSection& section : model.sections) {
    for (const XY& point : section.cut_line) {
      const XY map = placement.ToMap(point);
      const XY grid = placement.grid->ToGrid(map);
      xmin = std::min(xmin, map.x), xmax = std::max(xmax, map.x);
      ymin = std::min(ymin, map.y), ymax = std::max(ymax, map.y);
      cmin = std::min(cmin, grid.x), cmax = std::max(cmax, grid.x);
      rmin = std::min(rmin, grid.y), rmax = std::max(rmax, grid.y);
    }
  }
  const GridGeometry& grid = *placement.grid;
  if (cmax <= 0 || rmax <= 0 || cmin >= grid.width || rmin >= grid.height) {
    const XY a = grid.ToMap({0, 0}), b = grid.ToMap({double(grid.width), double(grid.height)});
    throw MapError(dem.Path(), 0,
                   "does not overlap the model: its cross sections lie at x " + Range(xmin, xmax) +
                       ", y " + Range(ymin, ymax) + ", the terrain model covers x " +
                       Range(std::min(a.x, b.x), std::max(a.x, b.x)) + ", y " +
                       Range(std::min(a.y, b.y), std::max(a.y, b.y)) +
                       " (in the terrain model's coordinates)");
  }
  if (cmin < 0 || rmin < 0 || cmax > grid.width || rmax > grid.height) {
    warnings.Add(dem.Path(), 0,
                 "the cross sections reach beyond the terrain model: nothing is mapped beyond "
                 "its edges");
  }
}

PreviewLines LinesOnGrid(const FloodModel& model, const Placement& placement) {
  PreviewLines lines;
  auto on_grid = [&](const std::vector<XY>& line) {
    std::vector<XY> mapped;
    mapped.reserve(line.size());
    for (const XY& p : line) mapped.push_back(placement.ToGrid(p));
    return mapped;
  };
  for (const FloodReach& reach : model.reaches) {
    if (reach.center_line.size() >= 2) lines.center_lines.push_back(on_grid(reach.center_line));
  }
  for (const FloodSection& section : model.sections) {
    lines.cut_lines.push_back(on_grid(section.cut_line));
  }
  return lines;
}

void WriteText(const std::string& path, const std::string& name, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  file.close();
  if (!file) throw MapError(name, 0, "cannot write it");
}

int Run(const CommandLine& line, std::ostream& out, Warnings& warnings,
        TerminalProgress& progress) {
  StartGdalForRasters(kGdalCacheBytes);
  GdalDem dem(line.dem, warnings);

  FloodModel model;
  FloodModelBuilder builder(model, warnings, line.input);
  ReadExport(line.input, builder, &warnings);
  const std::vector<SelectedProfile> selected = SelectProfiles(model.profiles, line.profiles);
  const Placement placement = Place(line, model, dem, warnings);
  CheckOverlap(model, placement, dem, warnings, line.input);
  const PointMap to_grid = [&placement](XY p) { return placement.ToGrid(p); };

  std::vector<FloodJob> jobs;
  bool any_water = false;
  for (const SelectedProfile& s : selected) {
    const Profile& profile = model.profiles[s.index];
    FloodJob job;
    job.row = {profile.id, profile.alias, profile.description, {}};
    job.title = profile.description + " (" + profile.id + "): water depth";
    job.surface = BuildWaterSurface(model, s.index, to_grid);
    if (job.surface.triangles.empty()) {
      warnings.Add(line.input, profile.line,
                   "profile " + profile.description +
                       ": no two neighbouring cross sections have a water surface elevation for "
                       "it (" +
                       std::to_string(job.surface.sections) + " have one): its maps are empty");
    }
    any_water |= !job.surface.triangles.empty();
    jobs.push_back(std::move(job));
  }
  if (!any_water) {
    throw MapError(line.input, 0,
                   "no profile mapped has water surface elevations at two neighbouring cross "
                   "sections: there is no water surface to map");
  }

  OutputFolder folder(line.output);
  const std::vector<std::string> inputs{line.input, line.dem};
  auto named = [&](const std::string& file) { return folder.Folder() + "/" + file; };
  for (size_t i = 0; i < jobs.size(); ++i) {
    FloodJob& job = jobs[i];
    const std::string& stem = selected[i].file_stem;
    job.depth_name = named("depth_" + stem + ".tif");
    job.depth_path = folder.Output("depth_" + stem + ".tif", inputs);
    if (line.write_wse) {
      job.wse_name = named("wse_" + stem + ".tif");
      job.wse_path = folder.Output("wse_" + stem + ".tif", inputs);
    }
    if (line.preview) {
      job.preview_name = named("preview_" + stem + ".png");
      job.preview_path = folder.Output("preview_" + stem + ".png", inputs);
    }
  }
  const std::string summary_path = folder.Output("summary.csv", inputs);
  GdalFloodplain floodplain(folder.Output("floodplain.gpkg", inputs), named("floodplain.gpkg"),
                            placement.crs_wkt, warnings);

  FloodSettings settings;
  settings.z_factor = line.z_factor;
  settings.keep_disconnected = line.keep_disconnected;
  settings.crs_wkt = placement.crs_wkt;
  FloodMapper mapper(dem, settings, folder, warnings, progress);
  mapper.Map(jobs, LinesOnGrid(model, placement), floodplain);
  floodplain.Close();

  std::vector<SummaryRow> rows;
  for (const FloodJob& job : jobs) {
    rows.push_back(job.row);
    if (job.row.stats.wet_cells == 0 && !job.surface.triangles.empty()) {
      warnings.Add(line.input, 0,
                   "profile " + job.row.description +
                       ": no cell is wet (is the water surface below the terrain model, or "
                       "in other vertical units? see --z-factor)");
    }
  }
  const std::string summary = SummaryCsv(rows);
  WriteText(summary_path, named("summary.csv"), summary);
  progress.Finish();
  folder.Commit();
  out << summary;
  out.flush();
  return 0;
}

}  // namespace

int RunInundation(const CommandLine& line, std::ostream& out, std::ostream& err,
                  bool progress_bar) {
  Warnings warnings(err);
  int status = 1;
  {
    TerminalProgress progress(err, progress_bar);
    status = CatchFailures(
        err, [&] { return Run(line, out, warnings, progress); }, [&] { progress.Finish(); });
  }
  warnings.PrintSummary();
  return status;
}
