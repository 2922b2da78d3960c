// The product table: every file a flood-map run writes, one row each. A row
// says how the file is named (per profile PREFIX + NAME + EXTENSION, NAME the
// profile's file stem; per run its whole name), when a run makes it, what
// its band says (description, unit, classes), how its preview is drawn, how
// the QGIS project shows it, which summary columns it brings and what share
// of the progress bar it takes. RunPlan turns the rows and a run's options
// into the list of the run's outputs; FloodMapper computes them; the project
// is told each file's role (its Product) by that list, and `vadrel-map
// project` finds the files of a folder by the same rows (ProductOfFile).
//
// A new product is one row here plus its computing code (docs/maintainers.md).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mapping/flood/FloodUnits.h"
#include "mapping/flood/GridStore.h"
#include "mapping/flood/HazardScheme.h"
#include "mapping/preview/ColourRamps.h"

// What a file of a flood folder is: its role.
enum class Product {
  kDepth,
  kWse,
  kDepthPreview,
  kVelocity,
  kVelocityPreview,
  kHazard,
  kHazardPreview,
  kAnnualChance,       // pac.tif
  kThirtyYearChance,   // pct30.tif
  kSummary,            // summary.csv
  kFloodplain,         // floodplain.gpkg, layer floodplain: one run
  kFloodZones,         // floodplain.gpkg, layer flood_zones
  kWseLines,           // floodplain.gpkg, layer wse_lines
  kProject,            // flood.qgz
  kHillshade,          // hillshade.tif: the terrain under the flood, shaded
  kPlots,              // plots.pdf: the export's profiles and cross sections
  kReport,             // report.pdf: the map book of the run
  kMergedFloodplains,  // floodplains.gpkg: the floodplains of several models (the workflow)
};

// What a run was asked for, as the rows' `made` rules read it.
struct ProductChoice {
  bool wse = false;
  bool velocity = false;  // velocity grids (asked for, or needed by hazard)
  std::optional<HazardScheme> hazard;
  bool chance = false;  // the annual-chance grids
  bool preview = true;
  bool hillshade = true;
  bool zones = false;      // the flood zones (they need the annual-chance grids)
  bool wse_lines = false;  // a profile's water-surface elevation lines
  bool plots = true;    // plots.pdf
  bool report = false;  // report.pdf
};

// What a row's band and title are made of: the profile as files name it
// ("PF 1 (P001)"; empty for a per-run file), the run's units and scheme.
struct ProductContext {
  std::string profile;
  FloodUnits units;
  std::optional<HazardScheme> hazard;
};

// How the previews draw a grid: which of the profile's grids, in which ramp.
enum class PreviewOf { kNone, kDepth, kVelocity, kHazard };

// How the QGIS project shows a grid.
struct ProjectStyle {
  // kShade: a grey grid under everything; kZones, kLines: a layer of the
  // floodplain GeoPackage (ProductRow::layer).
  enum class Look { kNone, kRamp, kClasses, kFloodplains, kShade, kZones, kLines };
  Look look = Look::kNone;
  const ColourRamp& (*ramp)() = nullptr;  // kRamp (kClasses: when the file has no palette)
  enum class From { kZero, kMin, kZeroOrMin } from = From::kZero;  // the ramp's lower end
  const char* layer = "";  // its name in the layer list, before its unit ("Depth")
  const char* unit = "";   // the unit when the file's band names none ("%")
  const char* group = "";  // empty: the profile's group
  bool shown = false;      // ticked in the layer list
  int order = 0;           // lower first (listed higher) within its group
};

// The summary columns a product brings (ProductColumns).
enum class SummaryPart { kNone, kVelocity, kHazardAreas, kChance };

struct ProductRow {
  Product product;
  const char* role;  // its name in the folder's manifest: "depth"
  // What it is, for a user and a program reading the command's description
  // ("with --wse: each profile's water surface").
  const char* what;
  bool per_profile;
  const char* prefix;     // per profile: "depth_"; per run: the file's name without extension
  const char* extension;  // ".tif"
  bool (*made)(const ProductChoice&);
  // A grid's band (GridBand: Float32 with kGridNoData; with categories a Byte
  // grid of classes); null for files that are not grids.
  GridBand (*band)(const ProductContext&);
  PreviewOf preview;
  // A preview's title, above its map (the picture adds the unit).
  std::string (*title)(const ProductContext&);
  ProjectStyle style;
  SummaryPart summary;
  // Units of progress its writing takes (reading the terrain is 1).
  double weight;
  // A per-profile grid computed cell by cell from the profile's finished
  // depth (wet: above 0, else kGridNoData) and velocity (null without
  // velocity; kGridNoData where not known) of `cells` cells into `out`; null
  // for grids with computing code of their own in FloodMapper.
  void (*derive)(const float* depth, const float* velocity, size_t cells, float* out) = nullptr;
  // A product that is a layer of another row's GeoPackage (the file that
  // `prefix` + `extension` names), not a file of its own: no output of a
  // plan, no line of the manifest, no name rule; the project finds it in
  // that file. Null for files.
  const char* layer = nullptr;
  // A grid the report gives a map sheet of (per profile, or one for the
  // run), drawn as the project styles it.
  bool sheet = false;
};

// The rows, in the order a run registers its outputs (per profile, then per
// run; the layers' rows are no outputs).
const std::vector<ProductRow>& ProductTable();
const ProductRow& RowOf(Product product);
// Whether a run makes the row's file, given what it is asked for (the
// workflow's merged floodplains: never).
bool MadeByRuns(const ProductRow& row);

// The product of the file `name` (a name in a folder, no path) by the rows'
// name rules (not the layers' rows), and for a per-profile file its NAME in
// `*stem`; none for other files.
std::optional<Product> ProductOfFile(const std::string& name, std::string* stem = nullptr);
// The product whose role is `role` ("depth"); none for another text (and
// for the layers' rows, which no manifest lists).
std::optional<Product> ProductOfRole(const std::string& role);
// The file name of `product` for the profile stem `stem` (ignored per run).
std::string ProductFileName(Product product, const std::string& stem);

// The manifest's line of an output's role, without the manifest's "# ":
// "role depth: depth_PF_1.tif". Older manifests have none; older programs
// take it for a comment.
std::string ManifestRoleLine(Product product, const std::string& file);
// Reads a line of the manifest as ManifestRoleLine wrote it, after "# ":
// false, and nothing set, for any other line or an unknown role.
bool ReadManifestRole(const std::string& line, Product* product, std::string* file);
