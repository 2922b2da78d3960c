#include "mapping/flood/ProductTable.h"

#include "mapping/core/MapError.h"

namespace {

using Look = ProjectStyle::Look;
using From = ProjectStyle::From;

// "m/s", "ft/s"; empty when the unit of the numbers is not known.
std::string VelocityUnit(const FloodUnits& units) {
  return units.length.empty() ? std::string() : units.length + "/s";
}

// The band of a profile's hazard grid: its classes, colours and names.
GridBand HazardBand(const ProductContext& c) {
  GridBand band{"flood hazard, " + HazardSchemeTitle(*c.hazard) + ": " + c.profile, "", {}};
  for (const HazardClass& k : HazardClasses(*c.hazard)) {
    band.categories.push_back({k.value, k.label + ": " + k.description, k.r, k.g, k.b});
  }
  return band;
}

bool Always(const ProductChoice&) { return true; }
bool Never(const ProductChoice&) { return false; }

// clang-format off
const std::vector<ProductRow> kRows = {
    {Product::kDepth, "depth",
     "the depth grid of each profile", true, "depth_", ".tif", Always,
     [](const ProductContext& c) { return GridBand{"water depth: " + c.profile, c.units.length}; },
     PreviewOf::kNone, nullptr,
     {Look::kRamp, DepthRamp, From::kZero, "Depth", "", "", true, 2},
     SummaryPart::kNone, 2, nullptr, nullptr, true},
    {Product::kWse, "wse",
     "with --wse: each profile's water surface", true, "wse_", ".tif",
     [](const ProductChoice& c) { return c.wse; },
     [](const ProductContext& c) {
       return GridBand{"water surface elevation: " + c.profile, c.units.length};
     },
     PreviewOf::kNone, nullptr,
     {Look::kRamp, WaterSurfaceRamp, From::kMin, "Water surface", "", "", false, 3},
     SummaryPart::kNone, 1},
    {Product::kDepthPreview, "depth preview",
     "unless --no-preview: a picture of each profile's depth", true, "preview_", ".png",
     [](const ProductChoice& c) { return c.preview; }, nullptr,
     PreviewOf::kDepth, [](const ProductContext& c) { return c.profile + ": water depth"; },
     {}, SummaryPart::kNone, 0},
    {Product::kVelocity, "velocity",
     "with --velocity or --hazard: each profile's flow velocity", true, "velocity_", ".tif",
     [](const ProductChoice& c) { return c.velocity; },
     [](const ProductContext& c) {
       return GridBand{"flow velocity: " + c.profile, VelocityUnit(c.units)};
     },
     PreviewOf::kNone, nullptr,
     {Look::kRamp, VelocityRamp, From::kZero, "Velocity", "", "", false, 1},
     SummaryPart::kVelocity, 1, nullptr, nullptr, true},
    {Product::kVelocityPreview, "velocity preview",
     "with --velocity or --hazard, unless --no-preview: a picture of each profile's velocity", true, "velocity_", ".png",
     [](const ProductChoice& c) { return c.velocity && c.preview; }, nullptr,
     PreviewOf::kVelocity, [](const ProductContext& c) { return c.profile + ": flow velocity"; },
     {}, SummaryPart::kNone, 0},
    {Product::kHazard, "hazard",
     "with --hazard: each profile's hazard classes", true, "hazard_", ".tif",
     [](const ProductChoice& c) { return c.hazard.has_value(); }, HazardBand,
     PreviewOf::kNone, nullptr,
     {Look::kClasses, VelocityRamp, From::kMin, "Hazard class", "", "", false, 0},
     SummaryPart::kHazardAreas, 0.5, nullptr, nullptr, true},
    {Product::kHazardPreview, "hazard preview",
     "with --hazard, unless --no-preview: a picture of each profile's hazard classes", true, "hazard_", ".png",
     [](const ProductChoice& c) { return c.hazard && c.preview; }, nullptr,
     PreviewOf::kHazard,
     [](const ProductContext& c) {
       return c.profile + ": flood hazard, " + HazardSchemeTitle(*c.hazard);
     },
     {}, SummaryPart::kNone, 0},
    {Product::kAnnualChance, "annual chance",
     "with --pac, --chance or --zones: the percent chance of flooding in a year", false, "pac", ".tif",
     [](const ProductChoice& c) { return c.chance; },
     [](const ProductContext&) { return GridBand{"percent annual chance of flooding", "%"}; },
     PreviewOf::kNone, nullptr,
     {Look::kRamp, ChanceRamp, From::kZeroOrMin, "Annual chance of flooding", "%",
      "Chance of flooding", true, 0},
     SummaryPart::kChance, 1.5, nullptr, nullptr, true},
    {Product::kThirtyYearChance, "thirty-year chance",
     "with --pac, --chance or --zones: the percent chance of flooding in 30 years", false, "pct30", ".tif",
     [](const ProductChoice& c) { return c.chance; },
     [](const ProductContext&) {
       return GridBand{"percent chance of flooding in 30 years", "%"};
     },
     PreviewOf::kNone, nullptr,
     {Look::kRamp, ChanceRamp, From::kZeroOrMin, "Chance of flooding in 30 years", "%",
      "Chance of flooding", false, 1},
     SummaryPart::kNone, 0.5, nullptr, nullptr, true},
    {Product::kSummary, "summary",
     "a row per profile: areas, volume, depths", false, "summary", ".csv", Always, nullptr,
     PreviewOf::kNone, nullptr, {}, SummaryPart::kNone, 0},
    {Product::kFloodplain, "floodplain",
     "the floodplain polygon of each profile", false, "floodplain", ".gpkg", Always, nullptr,
     PreviewOf::kNone, nullptr,
     {Look::kFloodplains, nullptr, From::kZero, "floodplain", "", "Floodplains", true, 0},
     SummaryPart::kNone, 0},
    {Product::kFloodZones, "flood zones",
     "with --zones: the flood zones by annual chance (its layer flood_zones)", false, "floodplain", ".gpkg",
     [](const ProductChoice& c) { return c.zones; }, nullptr, PreviewOf::kNone, nullptr,
     {Look::kZones, ChanceRamp, From::kZero, "Flood zones", "", "Flood zones", false, 0},
     SummaryPart::kNone, 0, nullptr, "flood_zones"},
    {Product::kWseLines, "water-surface lines",
     "with --wse-lines: lines of equal water surface (its layer wse_lines)", false, "floodplain", ".gpkg",
     [](const ProductChoice& c) { return c.wse_lines; }, nullptr, PreviewOf::kNone, nullptr,
     {Look::kLines, nullptr, From::kZero, "Water surface elevation", "", "", true, 0},
     SummaryPart::kNone, 0, nullptr, "wse_lines"},
    {Product::kProject, "project",
     "the QGIS project of the run's maps, styled", false, "flood", ".qgz", Always, nullptr,
     PreviewOf::kNone, nullptr, {}, SummaryPart::kNone, 0},
    // From the terrain model around the model, at a size that stays cheap
    // (GroundOverview), shaded by GDAL.
    {Product::kHillshade, "hillshade",
     "unless --no-hillshade: the shaded terrain under the maps", false, "hillshade", ".tif",
     [](const ProductChoice& c) { return c.hillshade; },
     [](const ProductContext&) { return GridBand{"shaded terrain", ""}; },
     PreviewOf::kNone, nullptr,
     {Look::kShade, nullptr, From::kMin, "Shaded terrain", "", "", true, 0},
     SummaryPart::kNone, 0},
    // Vector pages drawn from the export the run reads anyway: made unless
    // --no-plots, as the previews are.
    {Product::kPlots, "plots",
     "unless --no-plots: the export's water-surface profiles and cross sections", false, "plots",
     ".pdf",
     [](const ProductChoice& c) { return c.plots; }, nullptr,
     PreviewOf::kNone, nullptr, {}, SummaryPart::kNone, 0},
    {Product::kReport, "report", "with --report: the map book of the run", false, "report",
     ".pdf",
     [](const ProductChoice& c) { return c.report; }, nullptr,
     PreviewOf::kNone, nullptr, {}, SummaryPart::kNone, 0},
    // Written by the workflow's merge of several models, never by a run.
    {Product::kMergedFloodplains, "merged floodplains",
     "the floodplains of several models in one layer (the workflow's)", false, "floodplains", ".gpkg", Never,
     nullptr, PreviewOf::kNone, nullptr,
     {Look::kFloodplains, nullptr, From::kZero, "floodplains", "", "Floodplains", true, 1},
     SummaryPart::kNone, 0},
};
// clang-format on

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

const std::vector<ProductRow>& ProductTable() { return kRows; }

bool MadeByRuns(const ProductRow& row) { return row.made != Never; }

const ProductRow& RowOf(Product product) {
  for (const ProductRow& row : kRows) {
    if (row.product == product) return row;
  }
  throw MapError("a product without a row in the product table");
}

std::optional<Product> ProductOfFile(const std::string& name, std::string* stem) {
  if (name.find('/') != std::string::npos) return std::nullopt;
  for (const ProductRow& row : kRows) {
    if (row.layer) continue;
    const std::string prefix = row.prefix, extension = row.extension;
    if (!row.per_profile) {
      if (name == prefix + extension) return row.product;
      continue;
    }
    if (name.size() > prefix.size() + extension.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        EndsWith(name, extension)) {
      if (stem) *stem = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
      return row.product;
    }
  }
  return std::nullopt;
}

std::optional<Product> ProductOfRole(const std::string& role) {
  for (const ProductRow& row : kRows) {
    if (role == row.role && !row.layer) return row.product;
  }
  return std::nullopt;
}

std::string ProductFileName(Product product, const std::string& stem) {
  const ProductRow& row = RowOf(product);
  return std::string(row.prefix) + (row.per_profile ? stem : std::string()) + row.extension;
}

std::string ManifestRoleLine(Product product, const std::string& file) {
  return std::string("role ") + RowOf(product).role + ": " + file;
}

bool ReadManifestRole(const std::string& line, Product* product, std::string* file) {
  const std::string start = "# role ";
  if (line.compare(0, start.size(), start) != 0) return false;
  const size_t colon = line.find(": ", start.size());
  if (colon == std::string::npos || colon + 2 >= line.size()) return false;
  const std::optional<Product> role = ProductOfRole(line.substr(start.size(), colon - start.size()));
  if (!role) return false;
  *product = *role;
  *file = line.substr(colon + 2);
  return true;
}
