#include "mapping/flood/Inundation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>

#include "mapping/core/MapError.h"
#include "mapping/core/OutputFile.h"
#include "mapping/core/OutputFolder.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/flood/AnnualChance.h"
#include "mapping/flood/FloodBackend.h"
#include "mapping/flood/FloodMapper.h"
#include "mapping/flood/FloodModel.h"
#include "mapping/flood/FloodUnits.h"
#include "mapping/flood/ProfileSelection.h"
#include "mapping/flood/TerrainCheck.h"
#include "mapping/geometry/DegreeCheck.h"
#include "mapping/input/ExportInput.h"

namespace {

// How the export's coordinates reach the terrain model's grid.
struct Placement {
  PointMap transform;  // empty: the same system
  const GridGeometry* grid = nullptr;
  std::string crs_wkt;  // of the outputs
  // The unit of the grid's coordinates: the terrain model's, or the
  // export's when the terrain model names no system.
  CrsUnit grid_unit;

  XY ToMap(XY point) const { return transform ? transform(point) : point; }
  XY ToGrid(XY point) const { return grid->ToGrid(ToMap(point)); }
};

// A geographic system reads coordinates as degrees: one whose coordinates
// lie beyond 360 degrees of longitude or 90 of latitude is the wrong system
// (a made-up one, or a projected model's numbers given a geographic system),
// and every area and volume computed on it would be nonsense. Refuses it, for
// the terrain model by the corners of its grid and for the export by its cut
// lines, saying what to give instead.
void RefuseImpossibleDegrees(const InundationOptions& options, const FloodModel& model,
                             const MapCrs* model_crs, const TerrainSource& terrain) {
  if (const MapCrs* crs = terrain.Crs(); crs && crs->Unit().degrees) {
    const GridGeometry& grid = terrain.Grid();
    CoordinateExtent corners;
    for (const XY cell : {XY{0, 0}, XY{double(grid.width), 0}, XY{0, double(grid.height)},
                          XY{double(grid.width), double(grid.height)}}) {
      const XY map = grid.ToMap(cell);
      corners.Add(map.x, map.y);
    }
    if (std::optional<std::string> problem = DegreeProblem(corners, true)) {
      throw MapError(terrain.Path(), 0,
                     "its coordinate system, " + crs->Name() +
                         ", is geographic, but its cells lie at " + *problem +
                         ": give the terrain model its projected system (gdal_edit.py -a_srs)");
    }
  }
  if (model_crs && model_crs->Unit().degrees) {
    CoordinateExtent cut_lines;
    for (const FloodSection& section : model.sections) {
      for (const XY& point : section.cut_line) cut_lines.Add(point.x, point.y);
    }
    if (std::optional<std::string> problem = DegreeProblem(cut_lines, true)) {
      const std::string given =
          options.crs ? "--crs '" + *options.crs + "'" : "the header's system " + model_crs->Name();
      throw MapError(options.input, options.crs ? 0 : model.header_line,
                     given + " is geographic, but the cross sections lie at " + *problem +
                         ": give the export's projected system with --crs");
    }
  }
}

Placement Place(const InundationOptions& options, const FloodModel& model,
                const TerrainSource& terrain, FloodBackend& backend, Warnings& warnings) {
  std::unique_ptr<MapCrs> model_crs;
  std::string reason;
  if (options.crs) {
    model_crs = backend.CrsFromUserInput(*options.crs, &reason);
    if (!model_crs) throw MapError("--crs '" + *options.crs + "': " + reason);
  } else if (model.has_header) {
    model_crs = backend.CrsFromRequest(
        CrsFromHeader(model.map_projection, model.projection_zone, model.datum, model.map_units),
        &reason);
  } else {
    reason = "the export has no header";
  }
  const MapCrs* terrain_crs = terrain.Crs();
  RefuseImpossibleDegrees(options, model, model_crs.get(), terrain);
  auto name = [](const MapCrs* crs) {
    return crs ? std::optional<std::string>(crs->Name()) : std::nullopt;
  };
  const bool both = model_crs && terrain_crs;
  const CrsPlacement chosen = PlaceCrs(name(model_crs.get()), name(terrain_crs),
                                       both && model_crs->Same(*terrain_crs), reason);
  Placement placement;
  placement.grid = &terrain.Grid();
  if (chosen.transform) placement.transform = backend.Transformation(*model_crs, *terrain_crs);
  if (!chosen.warning.empty()) {
    if (chosen.warning_on_terrain) {
      warnings.Add(terrain.Path(), 0, chosen.warning);
    } else {
      warnings.Add(options.input, options.crs ? 0 : model.header_line, chosen.warning);
    }
  }
  const MapCrs* outputs = chosen.outputs_in_terrain ? terrain_crs : model_crs.get();
  placement.crs_wkt = outputs ? outputs->Wkt() : std::string();
  if (terrain_crs) {
    placement.grid_unit = terrain_crs->Unit();
  } else if (model_crs) {
    placement.grid_unit = model_crs->Unit();
  }
  return placement;
}

std::string Range(double low, double high) {
  char text[96];
  std::snprintf(text, sizeof text, "%.2f to %.2f", low, high);
  return text;
}

// Stops the run when no cut line reaches the terrain model, and warns when
// the cross sections reach beyond it.
void CheckOverlap(const FloodModel& model, const Placement& placement, const TerrainSource& terrain,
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
    throw MapError(terrain.Path(), 0,
                   "does not overlap the model: its cross sections lie at x " + Range(xmin, xmax) +
                       ", y " + Range(ymin, ymax) + ", the terrain model covers x " +
                       Range(std::min(a.x, b.x), std::max(a.x, b.x)) + ", y " +
                       Range(std::min(a.y, b.y), std::max(a.y, b.y)) +
                       " (in the terrain model's coordinates)");
  }
  if (cmin < 0 || rmin < 0 || cmax > grid.width || rmax > grid.height) {
    warnings.Add(terrain.Path(), 0,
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

// The water surface of each selected profile on the grid. Throws MapError
// when no profile has any.
// The name of the unit the grid's cell sides are measured in, for the
// previews' scale bars: metres for a grid in degrees (cell sides are then
// measured on the ellipsoid), empty when the grid's unit is not known.
std::string LengthUnitName(const CrsUnit& unit);

// "m/s", "ft/s"; empty when the unit of the numbers is not known.
std::string VelocityUnit(const FloodUnits& units) {
  return units.length.empty() ? std::string() : units.length + "/s";
}

std::string LengthUnitName(const CrsUnit& unit) {
  if (unit.degrees || std::abs(unit.metres - 1) < 1e-9) return "m";
  if (std::abs(unit.metres - 0.3048) < 1e-6) return "ft";
  if (std::abs(unit.metres - 1200.0 / 3937) < 1e-9) return "US ft";
  return "";
}

// The band of a profile's hazard grid: its classes, colours and names.
GridBand HazardBand(HazardScheme scheme, const std::string& name) {
  GridBand band{"flood hazard, " + HazardSchemeTitle(scheme) + ": " + name, "", {}};
  for (const HazardClass& c : HazardClasses(scheme)) {
    band.categories.push_back({c.value, c.label + ": " + c.description, c.r, c.g, c.b});
  }
  return band;
}

std::vector<FloodJob> MakeJobs(const InundationOptions& options, const FloodModel& model,
                               const std::vector<SelectedProfile>& selected,
                               const Placement& placement, const FloodUnits& units,
                               Warnings& warnings, const std::string& source) {
  const bool velocity = options.write_velocity || options.hazard;
  const PointMap to_grid = [&placement](XY p) { return placement.ToGrid(p); };
  std::vector<FloodJob> jobs;
  bool any_water = false;
  // What cannot be computed without velocities, and the profiles that lack
  // some (line, warning); told after the loop, once for the whole run when
  // no profile with water has any.
  auto unknown = [&options](const std::string& whose) {
    return std::string(options.hazard ? "no cell gets a velocity or a hazard class"
                                      : "no cell gets a velocity") +
           ", and summary.csv leaves " + whose +
           (options.hazard ? " velocity and hazard columns" : " velocity columns") +
           " empty (not known, rather than 0)";
  };
  std::vector<std::pair<long, std::string>> lacking;
  size_t without_any = 0, with_water = 0;
  for (const SelectedProfile& s : selected) {
    const Profile& profile = model.profiles[s.index];
    FloodJob job;
    job.row = {profile.id, profile.alias, profile.description, {}, {}, {}, {}};
    const std::string name = profile.description + " (" + profile.id + ")";
    job.title = name + ": water depth";  // the preview adds the unit
    job.depth_band = {"water depth: " + name, units.length};
    job.wse_band = {"water surface elevation: " + name, units.length};
    job.surface = BuildWaterSurface(model, s.index, to_grid, velocity);
    if (velocity) {
      job.velocity_band = {"flow velocity: " + name, VelocityUnit(units)};
      job.velocity_title = name + ": flow velocity";  // the preview adds the unit
      if (const size_t missing = job.surface.sections_without_velocity; missing > 0) {
        const FloodSection& first = model.sections[job.surface.first_without_velocity];
        if (missing < job.surface.sections) {
          lacking.push_back(
              {first.line, "profile " + profile.description + ": " + std::to_string(missing) +
                               (missing == 1 ? " cross section has" : " cross sections have") +
                               " a water surface but no velocities for it (the first: " +
                               first.Name(model.reaches) +
                               "): its velocity grid has no data between them and their "
                               "neighbours"});
        } else {
          lacking.push_back({first.line, "profile " + profile.description + ": none of its " +
                                             std::to_string(missing) +
                                             " cross sections with a water surface has "
                                             "velocities for it: " +
                                             unknown("its")});
          ++without_any;
        }
      }
    }
    if (options.hazard) {
      job.hazard_band = HazardBand(*options.hazard, name);
      job.hazard_title = name + ": flood hazard, " + HazardSchemeTitle(*options.hazard);
    }
    if (job.surface.triangles.empty()) {
      warnings.Add(source, profile.line,
                   "profile " + profile.description +
                       ": no two neighbouring cross sections have a water surface elevation for "
                       "it (" +
                       std::to_string(job.surface.sections) + " have one): its maps are empty");
    }
    any_water |= !job.surface.triangles.empty();
    with_water += job.surface.sections > 0;
    jobs.push_back(std::move(job));
  }
  if (without_any > 0 && without_any == with_water) {
    warnings.Add(
        source, 0,
        std::string(without_any == 1 ? "the profile mapped has" : "the profiles mapped have") +
            " no velocities in the export: " + unknown("their"));
  } else {
    for (const auto& [line, warning] : lacking) warnings.Add(source, line, warning);
  }
  if (!any_water) {
    throw MapError(source, 0,
                   "no profile mapped has water surface elevations at two neighbouring cross "
                   "sections: there is no water surface to map");
  }
  return jobs;
}

// The output files of a run: registered in `folder`, named as the user will
// find them.
class OutputNames {
 public:
  // The inputs are the export and every file the terrain model reads.
  OutputNames(OutputFolder& folder, const InundationOptions& options, const TerrainSource& terrain)
      : folder_(folder), inputs_(terrain.Files()) {
    inputs_.push_back(options.input);
    inputs_.push_back(options.terrain);
    if (!options.layers.empty()) inputs_.push_back(options.layers);
  }

  std::string Path(const std::string& file) { return folder_.Output(file, inputs_); }
  std::string Name(const std::string& file) const { return folder_.Folder() + "/" + file; }

 private:
  OutputFolder& folder_;
  std::vector<std::string> inputs_;
};

void NameOutputs(const InundationOptions& options, const std::vector<SelectedProfile>& selected,
                 OutputNames& names, std::vector<FloodJob>& jobs) {
  for (size_t i = 0; i < jobs.size(); ++i) {
    FloodJob& job = jobs[i];
    const std::string& stem = selected[i].file_stem;
    // The file KIND_STEM.EXT: its name in messages and its path.
    auto name = [&](const char* kind, const char* ext, std::string& shown, std::string& path) {
      const std::string file = std::string(kind) + "_" + stem + ext;
      shown = names.Name(file);
      path = names.Path(file);
    };
    job.row.depth_file = "depth_" + stem + ".tif";
    name("depth", ".tif", job.depth_name, job.depth_path);
    if (options.write_wse) name("wse", ".tif", job.wse_name, job.wse_path);
    if (options.preview) name("preview", ".png", job.preview_name, job.preview_path);
    if (options.write_velocity || options.hazard) {
      name("velocity", ".tif", job.velocity_name, job.velocity_path);
      if (options.preview) {
        name("velocity", ".png", job.velocity_preview_name, job.velocity_preview_path);
      }
    }
    if (options.hazard) {
      name("hazard", ".tif", job.hazard_name, job.hazard_path);
      if (options.preview) name("hazard", ".png", job.hazard_preview_name, job.hazard_preview_path);
    }
  }
}

// The points of the export's ground lines on the grid, for TerrainCheck.
std::vector<GroundSample> GroundSamples(const FloodModel& model, const Placement& placement) {
  std::vector<GroundSample> samples;
  for (const FloodSection& section : model.sections) {
    for (const GroundPoint& point : section.ground) {
      try {
        samples.push_back({placement.ToGrid(point.at), point.z});
      } catch (const MapError&) {
        // A point the transformation cannot place is not compared.
      }
    }
  }
  return samples;
}

std::string Percent(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %%", 100 * share);
  return text;
}

// The summary table, with a warning for each profile that has water but no
// wet cell, and for each that the terrain model covers only in part.
std::string Summarise(const std::vector<FloodJob>& jobs, const FloodUnits& units,
                      const ProductColumns& products, Warnings& warnings, const std::string& source,
                      const std::string& terrain) {
  std::vector<SummaryRow> rows;
  std::vector<ProductNumbers> numbers;
  for (const FloodJob& job : jobs) {
    rows.push_back(job.row);
    numbers.push_back(job.products);
    if (job.row.coverage && !job.row.Complete()) {
      warnings.Add(terrain, 0,
                   "profile " + job.row.description + ": the terrain model covers only " +
                       Percent(*job.row.coverage) +
                       " of its footprint, where its water surface is drawn (cells without "
                       "ground, or beyond its edges): its area and volume are short (complete: "
                       "no in summary.csv)");
    }
    if (job.row.stats.wet_cells == 0 && !job.surface.triangles.empty()) {
      warnings.Add(source, 0,
                   "profile " + job.row.description +
                       ": no cell is wet (is the water surface below the terrain model, or "
                       "in other vertical units? see --z-factor)");
    }
  }
  return SummaryCsv(rows, units, products, numbers);
}

// The project of the run's outputs (`files`: name and path in the work
// folder), with the model's layers of options.layers.
ProjectRequest ProjectOf(const InundationOptions& options,
                         std::vector<std::pair<std::string, std::string>> files,
                         const std::string& path, const std::string& name) {
  namespace fs = std::filesystem;
  ProjectRequest request;
  request.files = std::move(files);
  if (!options.layers.empty()) {
    request.layers = options.layers;
    request.layers_relative = fs::weakly_canonical(options.layers)
                                  .lexically_relative(fs::weakly_canonical(options.output))
                                  .string();
  }
  request.title = fs::weakly_canonical(options.output).filename().string();
  request.path = path;
  request.name = name;
  return request;
}

// The outputs a project opens, by name with their paths in the work folder.
std::vector<std::pair<std::string, std::string>> ProjectFiles(const std::vector<FloodJob>& jobs,
                                                              const ChanceGrids& chance,
                                                              const std::string& floodplain) {
  std::vector<std::pair<std::string, std::string>> files;
  auto base = [](const std::string& path) {
    return std::filesystem::path(path).filename().string();
  };
  for (const FloodJob& job : jobs) {
    files.emplace_back(job.row.depth_file, job.depth_path);
    if (!job.wse_path.empty()) files.emplace_back(base(job.wse_name), job.wse_path);
    if (!job.velocity_path.empty()) files.emplace_back(base(job.velocity_name), job.velocity_path);
    if (!job.hazard_path.empty()) files.emplace_back(base(job.hazard_name), job.hazard_path);
  }
  if (!chance.pac_path.empty()) {
    files.emplace_back(kPacFile, chance.pac_path);
    files.emplace_back(kPct30File, chance.pct30_path);
  }
  files.emplace_back("floodplain.gpkg", floodplain);
  return files;
}

// The lines of the folder's manifest that say how its outputs were made.
std::vector<std::string> RunDescription(const InundationOptions& options, const FloodModel& model,
                                        const std::vector<SelectedProfile>& selected) {
  std::string profiles;
  for (const SelectedProfile& s : selected) {
    profiles += (profiles.empty() ? "" : ", ") + model.profiles[s.index].description + " (" +
                model.profiles[s.index].id + ")";
  }
  char z_factor[64];
  std::snprintf(z_factor, sizeof z_factor, "%.17g", options.z_factor);
  std::vector<std::string> about = {"made by vadrel-map inundation", "export: " + options.input,
                                    "terrain model: " + options.terrain, "profiles: " + profiles,
                                    std::string("z-factor: ") + z_factor};
  if (options.crs) about.push_back("crs: " + *options.crs);
  if (options.keep_disconnected) about.push_back("disconnected wet cells kept");
  if (!options.layers.empty()) about.push_back("model layers: " + options.layers);
  if (options.write_velocity || options.hazard) about.push_back("velocity grids");
  if (options.hazard) about.push_back("hazard: " + HazardSchemeTitle(*options.hazard));
  return about;
}

// "Max WS - 100yr (P002)".
std::string Named(const Profile& profile) {
  return (profile.description.empty() ? profile.alias : profile.description) + " (" + profile.id +
         ")";
}

// Says what chance each mapped profile stands for and where it came from, so
// that the user sees what the grids assume.
void EchoChances(const FloodModel& model, const std::vector<ProfileChance>& chances,
                 Warnings& warnings) {
  for (const ProfileChance& c : chances) {
    const std::string name = Named(model.profiles[c.index]);
    if (c.percent) {
      warnings.Note("annual chance of " + name + ": " + PercentText(*c.percent) + " %, " +
                    c.source);
    } else {
      warnings.Note("annual chance of " + name + ": none (" + c.source + "), not in " + kPacFile);
    }
  }
}

// Compares the water surfaces at the cross sections of each profile with a
// chance and the next rarer one. A rarer profile below the more frequent one
// at every section where both have a surface stops the run (its chance is
// most likely swapped); below it at some sections, a warning.
void CheckChanceOrder(const FloodModel& model, std::vector<ProfileChance> chances,
                      Warnings& warnings, const std::string& source) {
  std::erase_if(chances, [](const ProfileChance& c) { return !c.percent; });
  std::sort(chances.begin(), chances.end(),
            [](const ProfileChance& a, const ProfileChance& b) { return *a.percent > *b.percent; });
  for (size_t k = 0; k + 1 < chances.size(); ++k) {
    const size_t a = chances[k].index, b = chances[k + 1].index;
    size_t both = 0, lower = 0;
    for (const FloodSection& section : model.sections) {
      if (std::max(a, b) >= section.wse.size() || !section.wse[a] || !section.wse[b]) continue;
      ++both;
      lower += *section.wse[b] < *section.wse[a];
    }
    auto name = [&model](const ProfileChance& c) {
      const Profile& p = model.profiles[c.index];
      return "profile " + (p.description.empty() ? p.alias : p.description) + " (" + p.id + ", " +
             PercentText(*c.percent) + " %)";
    };
    const std::string rare = name(chances[k + 1]), frequent = name(chances[k]);
    if (both > 0 && lower == both) {
      throw MapError(source, 0,
                     rare + " has its water surface below that of " + frequent +
                         " at every cross section where both have one: are their chances "
                         "swapped? (--chance)");
    }
    if (lower > 0) {
      warnings.Add(source, 0,
                   rare + " has its water surface below that of " + frequent + " at " +
                       std::to_string(lower) + " of " + std::to_string(both) +
                       " cross sections: there a cell takes the chance of the most frequent "
                       "profile that wets it");
    }
  }
}

void NameChanceGrids(OutputNames& names, ChanceGrids& grids) {
  grids.pac_path = names.Path(kPacFile);
  grids.pac_name = names.Name(kPacFile);
  grids.pct30_path = names.Path(kPct30File);
  grids.pct30_name = names.Name(kPct30File);
  grids.pac_band = {"percent annual chance of flooding", "%"};
  grids.pct30_band = {"percent chance of flooding in 30 years", "%"};
}
}  // namespace

std::string MapInundation(const InundationOptions& options, FloodBackend& backend,
                          Warnings& warnings, TerminalProgress& progress) {
  if (!options.layers.empty() && !std::filesystem::is_regular_file(options.layers)) {
    throw MapError(options.layers, 0,
                   "does not exist (--layers: a GeoPackage of the model's layers)");
  }
  const std::unique_ptr<TerrainSource> terrain = backend.OpenTerrain(options.terrain);
  FloodModel model;
  FloodModelBuilder builder(model, warnings, options.input);
  ReadExport(options.input, builder, &warnings);
  const std::vector<SelectedProfile> selected = SelectProfiles(model.profiles, options.profiles);
  const bool pac = options.pac || !options.chances.empty();
  std::vector<ProfileChance> chances;
  if (pac) {
    chances = AssignChances(model.profiles, selected, options.chances);
    EchoChances(model, chances, warnings);
    CheckChanceOrder(model, chances, warnings, options.input);
  }
  const Placement placement = Place(options, model, *terrain, backend, warnings);
  CheckOverlap(model, placement, *terrain, warnings, options.input);
  std::string note;
  const FloodUnits units =
      ChooseFloodUnits(model.map_units, placement.grid_unit, options.z_factor, &note);
  if (!note.empty()) warnings.Add(options.input, model.header_line, note);
  if (options.hazard && units.length.empty()) {
    throw MapError(options.input, model.header_line,
                   "--hazard needs depths and velocities in metres or feet, and the unit of the "
                   "model's numbers is not known: give --crs (or a header with MapUnits)");
  }
  std::vector<FloodJob> jobs =
      MakeJobs(options, model, selected, placement, units, warnings, options.input);
  TerrainCheck check(GroundSamples(model, placement), options.z_factor, units.length,
                     options.terrain_check, warnings, terrain->Path());

  OutputFolder folder(options.output, options.overwrite);
  OutputNames names(folder, options, *terrain);
  NameOutputs(options, selected, names, jobs);
  FloodSettings settings;
  if (pac) {
    for (size_t i = 0; i < jobs.size(); ++i) {
      jobs[i].chance = jobs[i].row.chance = chances[i].percent;
    }
    NameChanceGrids(names, settings.chance);
  }
  const std::string summary_path = names.Path("summary.csv");
  const std::string floodplain_path = names.Path("floodplain.gpkg");
  const std::string project_path = names.Path("flood.qgz");
  folder.CheckEarlierRun();
  ProductColumns products;
  products.velocity = options.write_velocity || options.hazard.has_value();
  products.chance = pac;
  if (options.hazard) {
    for (const HazardClass& c : HazardClasses(*options.hazard)) {
      products.hazard_labels.push_back(c.label);
    }
  }
  const std::unique_ptr<FloodplainSink> floodplain = backend.Floodplain(
      floodplain_path, names.Name("floodplain.gpkg"), placement.crs_wkt, units, products);
  const std::unique_ptr<GridStore> grids = backend.Grids(placement.crs_wkt);

  settings.z_factor = options.z_factor;
  settings.keep_disconnected = options.keep_disconnected;
  settings.area_scale = units.area_scale;
  settings.preview.depth_unit = units.length;
  settings.preview.length_unit = LengthUnitName(placement.grid_unit);
  settings.preview.velocity_unit = VelocityUnit(units);
  settings.velocity = options.write_velocity || options.hazard.has_value();
  settings.hazard = options.hazard;
  settings.metres_per_unit = units.length == "ft" ? 0.3048 : 1.0;
  FloodMapper mapper(
      *terrain, *grids, settings,
      [&folder](const std::string& name) { return folder.Scratch(name); }, progress);
  mapper.Map(jobs, LinesOnGrid(model, placement), *floodplain, &check);
  if (const uint64_t cells = terrain->UndeclaredNoData(); cells > 0) {
    warnings.Add(terrain->Path(), 0,
                 std::to_string(cells) +
                     " cells read hold NaN or values at or beyond +-1e38 and the terrain model "
                     "declares no no-data value: they are taken as no data");
  }
  floodplain->Close();

  const std::string summary =
      Summarise(jobs, units, products, warnings, options.input, terrain->Path());
  WriteOutputFile(summary_path, names.Name("summary.csv"), summary);
  backend.Project(ProjectOf(options, ProjectFiles(jobs, settings.chance, floodplain_path),
                            project_path, names.Name("flood.qgz")));
  progress.Finish();
  std::vector<std::string> about = RunDescription(options, model, selected);
  if (pac) {
    std::string list;
    for (const ProfileChance& c : chances) {
      if (!c.percent) continue;
      list += (list.empty() ? "" : ", ") + Named(model.profiles[c.index]) + " " +
              PercentText(*c.percent) + " %";
    }
    about.push_back("annual chances: " + list);
  }
  folder.Commit(about);
  return summary;
}
