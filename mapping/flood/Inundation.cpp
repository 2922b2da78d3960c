#include "mapping/flood/Inundation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <optional>

#include "mapping/core/MapError.h"
#include "mapping/core/OutputFile.h"
#include "mapping/core/OutputFolder.h"
#include "mapping/core/RunDate.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/flood/AnnualChance.h"
#include "mapping/flood/FloodBackend.h"
#include "mapping/flood/FloodMapper.h"
#include "mapping/flood/FloodModel.h"
#include "mapping/flood/FloodUnits.h"
#include "mapping/flood/FloodZones.h"
#include "mapping/flood/GroundOverview.h"
#include "mapping/flood/Placement.h"
#include "mapping/flood/ProfileSelection.h"
#include "mapping/flood/RunPlan.h"
#include "mapping/flood/TerrainCheck.h"
#include "mapping/input/ExportInput.h"
#include "mapping/plots/PlotCollector.h"

namespace {

// Whether the options ask for water-surface lines.
bool WantsLines(const InundationOptions& options) {
  return options.wse_lines || options.wse_interval.has_value() ||
         !options.wse_lines_profile.empty();
}

// What the options ask the product table for.
ProductChoice ChoiceOf(const InundationOptions& options) {
  ProductChoice choice;
  choice.wse = options.write_wse;
  choice.velocity = options.write_velocity || options.hazard.has_value();
  choice.hazard = options.hazard;
  choice.chance = options.pac || !options.chances.empty() || options.zones;
  choice.preview = options.preview;
  choice.hillshade = options.hillshade;
  choice.zones = options.zones;
  choice.wse_lines = WantsLines(options);
  choice.plots = options.plots;
  choice.report = options.report;
  return choice;
}

// The export read once into the flood model and, when the run draws them,
// the plots.
class ModelAndPlots : public RiverModelSink {
 public:
  ModelAndPlots(RiverModelSink& model, RiverModelSink* plots) : model_(model), plots_(plots) {}

  void OnSection(Section section, long line) override {
    Both(&RiverModelSink::OnSection, section, line);
  }
  void OnHeader(const Header& header) override { Both(&RiverModelSink::OnHeader, header); }
  void OnEndPoint(const EndPoint& point) override { Both(&RiverModelSink::OnEndPoint, point); }
  void OnReach(const Reach& reach) override { Both(&RiverModelSink::OnReach, reach); }
  void OnCrossSection(const CrossSection& xs) override {
    Both(&RiverModelSink::OnCrossSection, xs);
  }
  void OnProfileLimits(const ProfileLimits& limits) override {
    Both(&RiverModelSink::OnProfileLimits, limits);
  }
  void OnLevee(const Levee& levee) override { Both(&RiverModelSink::OnLevee, levee); }
  void OnIneffectiveArea(const IneffectiveArea& area) override {
    Both(&RiverModelSink::OnIneffectiveArea, area);
  }
  void OnStorageBlock(const StorageBlock& block) override {
    Both(&RiverModelSink::OnStorageBlock, block);
  }

 private:
  template <typename... Args, typename... Given>
  void Both(void (RiverModelSink::*call)(Args...), Given&&... given) {
    (model_.*call)(given...);
    if (plots_) (plots_->*call)(given...);
  }

  RiverModelSink& model_;
  RiverModelSink* plots_;
};

// Warns of the profiles whose cross sections lack velocities: once for the
// whole run when no profile with water has any, else per profile.
void WarnOfMissingVelocities(const InundationOptions& options, const FloodModel& model,
                             const std::vector<SelectedProfile>& selected,
                             const std::vector<FloodJob>& jobs, Warnings& warnings) {
  // What cannot be computed without velocities.
  auto unknown = [&options](const std::string& whose) {
    return std::string(options.hazard ? "no cell gets a velocity or a hazard class"
                                      : "no cell gets a velocity") +
           ", and summary.csv leaves " + whose +
           (options.hazard ? " velocity and hazard columns" : " velocity columns") +
           " empty (not known, rather than 0)";
  };
  std::vector<std::pair<long, std::string>> lacking;  // line, warning
  size_t without_any = 0, with_water = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const ProfileSurface& surface = jobs[i].surface;
    const std::string& description = model.profiles[selected[i].index].description;
    with_water += surface.sections > 0;
    const size_t missing = surface.sections_without_velocity;
    if (missing == 0) continue;
    const FloodSection& first = model.sections[surface.first_without_velocity];
    if (missing < surface.sections) {
      lacking.push_back(
          {first.line, "profile " + description + ": " + std::to_string(missing) +
                           (missing == 1 ? " cross section has" : " cross sections have") +
                           " a water surface but no velocities for it (the first: " +
                           first.Name(model.reaches) +
                           "): its velocity grid has no data between them and their neighbours"});
    } else {
      lacking.push_back({first.line, "profile " + description + ": none of its " +
                                         std::to_string(missing) +
                                         " cross sections with a water surface has velocities "
                                         "for it: " +
                                         unknown("its")});
      ++without_any;
    }
  }
  if (without_any > 0 && without_any == with_water) {
    warnings.Add(
        options.input, 0,
        std::string(without_any == 1 ? "the profile mapped has" : "the profiles mapped have") +
            " no velocities in the export: " + unknown("their"));
    return;
  }
  for (const auto& [line, warning] : lacking) warnings.Add(options.input, line, warning);
}

// A job per selected profile, with its water surface on the grid. Throws
// MapError when no profile has one.
std::vector<FloodJob> MakeJobs(const InundationOptions& options, const FloodModel& model,
                               const std::vector<SelectedProfile>& selected,
                               const Placement& placement, Warnings& warnings) {
  const bool velocity = ChoiceOf(options).velocity;
  const PointMap to_grid = [&placement](XY p) { return placement.ToGrid(p); };
  std::vector<FloodJob> jobs;
  bool any_water = false;
  for (const SelectedProfile& s : selected) {
    const Profile& profile = model.profiles[s.index];
    FloodJob job;
    job.row = {profile.id, profile.alias, profile.description, {}, {}, {}, {}};
    job.surface = BuildWaterSurface(model, s.index, to_grid, velocity);
    if (job.surface.triangles.empty()) {
      warnings.Add(options.input, profile.line,
                   "profile " + profile.description +
                       ": no two neighbouring cross sections have a water surface elevation for "
                       "it (" +
                       std::to_string(job.surface.sections) + " have one): its maps are empty");
    }
    any_water |= !job.surface.triangles.empty();
    jobs.push_back(std::move(job));
  }
  if (velocity) WarnOfMissingVelocities(options, model, selected, jobs, warnings);
  if (!any_water) {
    throw MapError(options.input, 0,
                   "no profile mapped has water surface elevations at two neighbouring cross "
                   "sections: there is no water surface to map");
  }
  return jobs;
}

// The profiles as the plan names their files.
std::vector<PlannedProfile> PlannedProfiles(const FloodModel& model,
                                            const std::vector<SelectedProfile>& selected) {
  std::vector<PlannedProfile> planned;
  for (const SelectedProfile& s : selected) {
    planned.push_back({ProfileFileTitle(model.profiles[s.index]), s.file_stem});
  }
  return planned;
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

// The units of the run's numbers; --hazard needs them known.
FloodUnits UnitsOf(const InundationOptions& options, const FloodModel& model,
                   const Placement& placement, Warnings& warnings) {
  std::string note;
  const FloodUnits units =
      ChooseFloodUnits(model.map_units, placement.grid_unit, options.z_factor, &note);
  if (!note.empty()) warnings.Add(options.input, model.header_line, note);
  if (options.hazard && units.length.empty()) {
    throw MapError(options.input, model.header_line,
                   "--hazard needs depths and velocities in metres or feet, and the unit of the "
                   "model's numbers is not known: give --crs (or a header with MapUnits)");
  }
  return units;
}

// The chance of each selected profile when the run makes the annual-chance
// grids (empty otherwise), told to the user and checked against the
// profiles' water surfaces.
std::vector<ProfileChance> ChancesOf(const InundationOptions& options, const FloodModel& model,
                                     const std::vector<SelectedProfile>& selected,
                                     Warnings& warnings) {
  if (!ChoiceOf(options).chance) return {};
  std::vector<ProfileChance> chances;
  try {
    chances = AssignChances(model.profiles, selected, options.chances);
  } catch (const MapError& error) {
    if (!options.zones || options.pac || !options.chances.empty()) throw;
    throw MapError(std::string("--zones: the flood zones are cut from the annual-chance grid, "
                               "which cannot be made: ") +
                   error.what());
  }
  EchoChances(model.profiles, chances, warnings);
  CheckChanceOrder(model, chances, warnings, options.input);
  return chances;
}

// The zones' chances of the run (ChooseZones), most frequent first; none
// without --zones.
std::vector<double> ZonesOf(const InundationOptions& options,
                            const std::vector<ProfileChance>& chances) {
  if (!options.zones) return {};
  std::vector<double> mapped;
  for (const ProfileChance& c : chances) {
    if (c.percent) mapped.push_back(*c.percent);
  }
  return ChooseZones(options.zone_chances, mapped);
}

// The mean water surface of profile `p` over the cross sections where each
// of `selected` has one (over its own when there is no such section).
double MeanSurface(const FloodModel& model, const std::vector<SelectedProfile>& selected,
                   size_t p) {
  double all = 0, own = 0;
  size_t shared = 0, mine = 0;
  for (const FloodSection& section : model.sections) {
    const Number& wse = p < section.wse.size() ? section.wse[p] : Number();
    if (!wse) continue;
    own += *wse, ++mine;
    const bool everyone =
        std::all_of(selected.begin(), selected.end(), [&](const SelectedProfile& s) {
          return s.index < section.wse.size() && section.wse[s.index].has_value();
        });
    if (everyone) all += *wse, ++shared;
  }
  if (shared > 0) return all / shared;
  return mine > 0 ? own / mine : -std::numeric_limits<double>::infinity();
}

// Which of `selected` gets the water-surface lines: the one --wse-lines-profile
// names, else the 1 % flood, else the rarest with a chance, else the highest.
size_t LinesProfile(const InundationOptions& options, const FloodModel& model,
                    const std::vector<SelectedProfile>& selected,
                    const std::vector<ProfileChance>& chances) {
  if (!options.wse_lines_profile.empty()) {
    std::vector<size_t> found;
    for (size_t index : MatchingProfiles(model.profiles, options.wse_lines_profile)) {
      for (size_t i = 0; i < selected.size(); ++i) {
        if (selected[i].index == index) found.push_back(i);
      }
    }
    const std::string option = "--wse-lines-profile '" + options.wse_lines_profile + "'";
    if (found.empty()) {
      throw MapError(option + ": no profile mapped has this alias, description or ID");
    }
    if (found.size() > 1) {
      throw MapError(option + ": " + std::to_string(found.size()) +
                     " profiles mapped have this name; give one's ID");
    }
    return found[0];
  }
  std::optional<size_t> rarest;
  for (size_t i = 0; i < chances.size(); ++i) {
    if (!chances[i].percent) continue;
    if (std::fabs(*chances[i].percent - 1) < 1e-9) return i;
    if (!rarest || *chances[i].percent < *chances[*rarest].percent) rarest = i;
  }
  if (rarest) return *rarest;
  size_t highest = 0;
  for (size_t i = 1; i < selected.size(); ++i) {
    if (MeanSurface(model, selected, selected[i].index) >
        MeanSurface(model, selected, selected[highest].index)) {
      highest = i;
    }
  }
  return highest;
}

// The lines of the job `chosen` (LinesProfile), every --wse-interval.
// Throws MapError when the interval would give more lines than a map can
// show: a unit slip (0.01 for 1).
void AssignLines(const InundationOptions& options, const FloodModel& model,
                 const std::vector<SelectedProfile>& selected, size_t chosen,
                 const FloodUnits& units, std::vector<FloodJob>& jobs) {
  double low = std::numeric_limits<double>::infinity(), high = -low;
  for (const FloodSection& section : model.sections) {
    const size_t p = selected[chosen].index;
    if (p < section.wse.size() && section.wse[p]) {
      low = std::min(low, *section.wse[p]);
      high = std::max(high, *section.wse[p]);
    }
  }
  constexpr double kMostLines = 10000;
  const double interval = options.wse_interval.value_or(1);
  if (high >= low && (high - low) / interval > kMostLines) {
    throw MapError(options.input, 0,
                   "--wse-interval " + PercentText(interval) + ": the water surface of " +
                       jobs[chosen].row.description + " spans " + PercentText(high - low) +
                       (units.length.empty() ? "" : " " + units.length) +
                       ", which would give more than 10000 lines");
  }
  jobs[chosen].lines = SurfaceLines{interval, units.length};
}

// Gives each job its outputs from the plan, its depth file's name and its
// chance.
void AssignOutputs(const RunPlan& plan, const std::vector<ProfileChance>& chances,
                   std::vector<FloodJob>& jobs) {
  for (size_t i = 0; i < jobs.size(); ++i) {
    FloodJob& job = jobs[i];
    job.outputs = plan.OfProfile(int(i));
    job.row.depth_file = job.Output(Product::kDepth)->file;
    if (!chances.empty()) job.chance = job.row.chance = chances[i].percent;
  }
}

// The window of the terrain model around the water of `jobs`, as the flood
// pass plans it (StripPlan's, margin and all): what the shaded terrain
// covers.
GridWindow ModelWindow(const std::vector<FloodJob>& jobs, const GridGeometry& grid) {
  WaterBox box;
  for (const FloodJob& job : jobs) {
    for (const SurfaceTriangle& t : job.surface.triangles) {
      for (const SurfaceVertex& v : t.v) box.Add(v.at);
    }
  }
  return PlanStrips(grid, box, size_t{1} << 20).preview;
}

FloodSettings SettingsOf(const InundationOptions& options, const RunPlan& plan,
                         const FloodUnits& units, const Placement& placement) {
  FloodSettings settings;
  settings.z_factor = options.z_factor;
  settings.keep_disconnected = options.keep_disconnected;
  settings.threads = options.threads;
  settings.area_scale = units.area_scale;
  settings.preview.depth_unit = units.length;
  settings.preview.length_unit = LengthUnitName(placement.grid_unit);
  settings.preview.velocity_unit = RowOf(Product::kVelocity).band({"", units, {}}).unit;
  settings.velocity = plan.choice.velocity;
  settings.hazard = plan.choice.hazard;
  settings.metres_per_unit = units.length == "ft" ? 0.3048 : 1.0;
  for (const auto& [grid, product] : {std::pair{&settings.chance.pac, Product::kAnnualChance},
                                      std::pair{&settings.chance.pct30, Product::kThirtyYearChance}}) {
    if (const OutputPlan* output = plan.Find(product)) *grid = *output;
  }
  return settings;
}

// The scale of GDAL's hillshade for a grid in `unit`: its elevations are
// taken to be metres over degrees, else in its coordinates' unit.
double ShadeScale(const CrsUnit& unit) { return unit.degrees ? 111120 : 1; }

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

// The project of the run's outputs (each file the project opens, with its
// role from the plan), with the model's layers of options.layers.
ProjectRequest ProjectOf(const InundationOptions& options, const RunPlan& plan) {
  namespace fs = std::filesystem;
  ProjectRequest request;
  for (const OutputPlan& output : plan.outputs) {
    if (RowOf(output.product).style.look == ProjectStyle::Look::kNone) continue;
    request.files.push_back({output.product, output.file, output.path, output.stem});
  }
  if (!options.layers.empty()) {
    request.layers = options.layers;
    request.layers_relative = fs::weakly_canonical(options.layers)
                                  .lexically_relative(fs::weakly_canonical(options.output))
                                  .string();
  }
  const OutputPlan& project = *plan.Find(Product::kProject);
  request.title = fs::weakly_canonical(options.output).filename().string();
  request.source = SourceText(fs::path(options.input).filename().string(),
                              fs::path(options.terrain).filename().string());
  request.path = project.path;
  request.name = project.name;
  return request;
}

// The lines of the folder's manifest that say how its outputs were made,
// then the role of each output.
std::vector<std::string> RunDescription(const InundationOptions& options, const FloodModel& model,
                                        const std::vector<SelectedProfile>& selected,
                                        const std::vector<ProfileChance>& chances,
                                        const RunPlan& plan, const std::string& date) {
  std::string profiles;
  for (const SelectedProfile& s : selected) {
    profiles += (profiles.empty() ? "" : ", ") + ProfileFileTitle(model.profiles[s.index]);
  }
  char z_factor[64];
  std::snprintf(z_factor, sizeof z_factor, "%.17g", options.z_factor);
  std::vector<std::string> about = {
      "made by vadrel-map inundation",      "export: " + options.input,
      "terrain model: " + options.terrain,  "profiles: " + profiles,
      std::string("z-factor: ") + z_factor, "date: " + date};
  if (options.crs) about.push_back("crs: " + *options.crs);
  if (options.keep_disconnected) about.push_back("disconnected wet cells kept");
  if (!options.layers.empty()) about.push_back("model layers: " + options.layers);
  if (plan.choice.velocity) about.push_back("velocity grids");
  if (options.hazard) about.push_back("hazard: " + HazardSchemeTitle(*options.hazard));
  if (!chances.empty()) {
    std::string list;
    for (const ProfileChance& c : chances) {
      if (!c.percent) continue;
      list += (list.empty() ? "" : ", ") + ProfileTitle(model.profiles[c.index]) + " " +
              PercentText(*c.percent) + " %";
    }
    about.push_back("annual chances: " + list);
  }
  if (options.zones) {
    std::string list;
    for (double zone : ZonesOf(options, chances))
      list += (list.empty() ? "" : ", ") + ZoneName(zone);
    about.push_back("flood zones: " + list);
  }
  if (WantsLines(options)) {
    const size_t chosen = LinesProfile(options, model, selected, chances);
    about.push_back(
        "water-surface lines: " + ProfileFileTitle(model.profiles[selected[chosen].index]) +
        ", every " + PercentText(options.wse_interval.value_or(1)));
  }
  for (const OutputPlan& output : plan.outputs) {
    about.push_back(ManifestRoleLine(output.product, output.file));
  }
  return about;
}

// What the flood pass maps, and where its floodplains go.
struct FloodPass {
  std::vector<FloodJob>& jobs;
  PreviewLines lines;
  FloodplainSink& floodplain;
  TerrainCheck& check;
};

// The flood pass of `pass` on `terrain`, and the shaded terrain of the plan
// from the rows it reads (GroundOverview), shaded with `shade_scale` once
// the terrain is read (beside the profiles' passes, when the store publishes
// beside the caller).
void MapFloods(const RunPlan& plan, FloodSettings settings, double shade_scale,
               TerrainSource& terrain, GridStore& grids, OutputFolder& folder, FloodPass pass,
               TerminalProgress& progress) {
  const OutputPlan* shade = plan.Find(Product::kHillshade);
  std::unique_ptr<GroundOverview> overview;
  if (shade) {
    overview =
        std::make_unique<GroundOverview>(terrain, grids, ModelWindow(pass.jobs, terrain.Grid()),
                                         folder.Scratch("ground.work.tif"), shade->name);
  }
  FloodMapper mapper(
      overview ? static_cast<TerrainSource&>(*overview) : terrain, grids, std::move(settings),
      [&folder](const std::string& name) { return folder.Scratch(name); }, progress);
  std::function<void()> shading;
  if (overview) {
    shading = [&] {
      overview->Finish();
      grids.PublishHillshade(overview->OverviewPath(), shade->path, shade->name, shade->band,
                             shade_scale,
                             {&progress, 1, 1, "shading the terrain of " + shade->name});
    };
  }
  mapper.Map(pass.jobs, pass.lines, pass.floodplain, &pass.check, shading);
}

// Paper by name, landscape: a4, a3 or letter.
PageSize PaperOf(const std::string& name) {
  if (name == "a3") return kA3.Landscape();
  if (name == "letter") return kLetter.Landscape();
  return kA4.Landscape();
}

// plots.pdf, from the export as it was read.
void WritePlots(const OutputPlan& out, const InundationOptions& options,
                const RiverPlotData& plots) {
  const std::string& study = plots.context.project_title;
  OutputStream file(out.path, out.name);
  WritePlotBook(plots, PaperOf(options.page),
                (study.empty() ? std::string() : study + ": ") + "profiles and cross sections",
                [&file](std::string_view bytes) { file.Write(bytes); });
  file.Close();
}

// The model's lines as the run placed them on the maps.
ModelLines PlacedLines(const FloodModel& model, const Placement& placement) {
  ModelLines lines;
  lines.placed = true;
  auto on_map = [&placement](const std::vector<XY>& line) {
    std::vector<XY> mapped;
    for (const XY& p : line) mapped.push_back(placement.ToMap(p));
    return mapped;
  };
  for (const FloodSection& section : model.sections) {
    lines.cut_lines.push_back({on_map(section.cut_line), section.station_text});
  }
  for (const FloodReach& reach : model.reaches) {
    if (reach.center_line.size() < 2) continue;
    lines.center_lines.push_back({on_map(reach.center_line), reach.stream + " / " + reach.reach});
  }
  return lines;
}

// The report of the run: every output it wrote, where it wrote it, and what
// the manifest will say of the run.
ReportRequest ReportOf(const InundationOptions& options, const RunPlan& plan,
                       const std::vector<std::string>& about, const std::string& date,
                       std::string summary, ModelLines lines, const RiverPlotData& plots) {
  ReportRequest request;
  for (const OutputPlan& output : plan.outputs) {
    if (output.product == Product::kReport) continue;
    request.files.push_back({output.product, output.file, output.path, output.stem});
  }
  for (const std::string& line : about) {
    if (!line.starts_with("role ")) request.about.push_back(line);
  }
  request.summary_csv = std::move(summary);
  request.folder = options.output;
  request.date = date;
  request.title = options.report_title;
  request.page = options.page;
  request.threads = options.threads;
  request.terrain = options.terrain;
  request.layers = options.layers;
  request.lines = std::move(lines);
  request.plots = &plots;
  const OutputPlan& report = *plan.Find(Product::kReport);
  request.path = report.path;
  request.name = report.name;
  return request;
}

}  // namespace

std::string MapInundation(const InundationOptions& options, FloodBackend& backend,
                          Warnings& warnings, TerminalProgress& progress) {
  if (!options.layers.empty() && !std::filesystem::is_regular_file(options.layers)) {
    throw MapError(options.layers, 0,
                   "does not exist (--layers: a GeoPackage of the model's layers)");
  }
  const std::string date = RunDateText();
  const std::unique_ptr<TerrainSource> terrain = backend.OpenTerrain(options.terrain);
  FloodModel model;
  FloodModelBuilder builder(model, warnings, options.input);
  RiverPlotData plots;
  PlotCollector collector(plots);
  ModelAndPlots sinks(builder, options.plots || options.report ? &collector : nullptr);
  ReadExport(options.input, sinks, &warnings);
  const std::vector<SelectedProfile> selected = SelectProfiles(model.profiles, options.profiles);
  const std::vector<ProfileChance> chances = ChancesOf(options, model, selected, warnings);
  const Placement placement =
      PlaceModel({options.input, options.crs}, model, *terrain, backend, warnings);
  CheckOverlap(model, placement, *terrain, warnings, options.input);
  const FloodUnits units = UnitsOf(options, model, placement, warnings);
  RunPlan plan = PlanRun(ChoiceOf(options), PlannedProfiles(model, selected), units);
  std::vector<FloodJob> jobs = MakeJobs(options, model, selected, placement, warnings);
  if (WantsLines(options)) {
    AssignLines(options, model, selected, LinesProfile(options, model, selected, chances), units,
                jobs);
  }
  TerrainCheck check(GroundSamples(model, placement), options.z_factor, units.length,
                     options.terrain_check, warnings, terrain->Path());

  OutputFolder folder(options.output, options.overwrite);
  OutputNames names(folder, options, *terrain);
  RegisterOutputs(plan, [&names](const std::string& file) { return names.Path(file); },
                  folder.Folder());
  AssignOutputs(plan, chances, jobs);
  folder.CheckEarlierRun();
  const ProductColumns products = plan.Columns();
  const OutputPlan& floodplain_out = *plan.Find(Product::kFloodplain);
  const std::unique_ptr<FloodplainSink> floodplain = backend.Floodplain(
      floodplain_out.path, floodplain_out.name, placement.crs_wkt, units, products);
  // plots.pdf needs the export alone: drawn beside the flood pass on more
  // than one thread.
  const OutputPlan* plots_out = plan.Find(Product::kPlots);
  std::future<void> plotting;
  if (plots_out && options.threads > 1) {
    plotting = std::async(std::launch::async,
                          [plots_out, &options, &plots] { WritePlots(*plots_out, options, plots); });
  }
  {
    // The flood pass's buffers go once it is done: the report reads the
    // grids back in what they held.
    const std::unique_ptr<GridStore> grids = backend.Grids(placement.crs_wkt);
    FloodSettings settings = SettingsOf(options, plan, units, placement);
    settings.chance.zones = ZonesOf(options, chances);
    MapFloods(plan, std::move(settings), ShadeScale(placement.grid_unit), *terrain, *grids, folder,
              {jobs, LinesOnGrid(model, placement), *floodplain, check}, progress);
  }
  if (const uint64_t cells = terrain->UndeclaredNoData(); cells > 0) {
    warnings.Add(terrain->Path(), 0,
                 std::to_string(cells) +
                     " cells read hold NaN or values at or beyond +-1e38 and the terrain model "
                     "declares no no-data value: they are taken as no data");
  }
  floodplain->Close();

  const std::string summary =
      Summarise(jobs, units, products, warnings, options.input, terrain->Path());
  const OutputPlan& summary_out = *plan.Find(Product::kSummary);
  WriteOutputFile(summary_out.path, summary_out.name, summary);
  backend.Project(ProjectOf(options, plan));
  const std::vector<std::string> about =
      RunDescription(options, model, selected, chances, plan, date);
  if (plotting.valid()) {
    plotting.get();
  } else if (plots_out) {
    WritePlots(*plots_out, options, plots);
  }
  if (plan.Find(Product::kReport)) {
    progress.Update(1, "drawing the report");
    backend.Report(
        ReportOf(options, plan, about, date, summary, PlacedLines(model, placement), plots));
  }
  progress.Finish();
  folder.Commit(about);
  return summary;
}
