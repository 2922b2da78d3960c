#include "mapping/flood/Inundation.h"

#include <cstdio>
#include <filesystem>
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
#include "mapping/flood/Placement.h"
#include "mapping/flood/ProfileSelection.h"
#include "mapping/flood/RunPlan.h"
#include "mapping/flood/TerrainCheck.h"
#include "mapping/input/ExportInput.h"

namespace {

// What the options ask the product table for.
ProductChoice ChoiceOf(const InundationOptions& options) {
  ProductChoice choice;
  choice.wse = options.write_wse;
  choice.velocity = options.write_velocity || options.hazard.has_value();
  choice.hazard = options.hazard;
  choice.chance = options.pac || !options.chances.empty();
  choice.preview = options.preview;
  return choice;
}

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
  std::vector<ProfileChance> chances = AssignChances(model.profiles, selected, options.chances);
  EchoChances(model.profiles, chances, warnings);
  CheckChanceOrder(model, chances, warnings, options.input);
  return chances;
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
  request.path = project.path;
  request.name = project.name;
  return request;
}

// The lines of the folder's manifest that say how its outputs were made,
// then the role of each output.
std::vector<std::string> RunDescription(const InundationOptions& options, const FloodModel& model,
                                        const std::vector<SelectedProfile>& selected,
                                        const std::vector<ProfileChance>& chances,
                                        const RunPlan& plan) {
  std::string profiles;
  for (const SelectedProfile& s : selected) {
    profiles += (profiles.empty() ? "" : ", ") + ProfileFileTitle(model.profiles[s.index]);
  }
  char z_factor[64];
  std::snprintf(z_factor, sizeof z_factor, "%.17g", options.z_factor);
  std::vector<std::string> about = {"made by vadrel-map inundation", "export: " + options.input,
                                    "terrain model: " + options.terrain, "profiles: " + profiles,
                                    std::string("z-factor: ") + z_factor};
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
  for (const OutputPlan& output : plan.outputs) {
    about.push_back(ManifestRoleLine(output.product, output.file));
  }
  return about;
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
  const std::vector<ProfileChance> chances = ChancesOf(options, model, selected, warnings);
  const Placement placement =
      PlaceModel({options.input, options.crs}, model, *terrain, backend, warnings);
  CheckOverlap(model, placement, *terrain, warnings, options.input);
  const FloodUnits units = UnitsOf(options, model, placement, warnings);
  RunPlan plan = PlanRun(ChoiceOf(options), PlannedProfiles(model, selected), units);
  std::vector<FloodJob> jobs = MakeJobs(options, model, selected, placement, warnings);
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
  const std::unique_ptr<GridStore> grids = backend.Grids(placement.crs_wkt);
  FloodMapper mapper(
      *terrain, *grids, SettingsOf(options, plan, units, placement),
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
  const OutputPlan& summary_out = *plan.Find(Product::kSummary);
  WriteOutputFile(summary_out.path, summary_out.name, summary);
  backend.Project(ProjectOf(options, plan));
  progress.Finish();
  folder.Commit(RunDescription(options, model, selected, chances, plan));
  return summary;
}
