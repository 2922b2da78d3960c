#include "mapping/project/ProjectPlan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "mapping/flood/AnnualChance.h"
#include "mapping/flood/FloodSummary.h"
#include "mapping/flood/FloodZones.h"
#include "mapping/project/ProjectLayouts.h"

namespace {

int FieldIndex(const std::vector<std::string>& fields, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const auto at = std::find(fields.begin(), fields.end(), name);
    if (at != fields.end()) return int(at - fields.begin());
  }
  return -1;
}

// A field name as a QGIS expression: in double quotes, a quote doubled.
std::string Quoted(const std::string& field) {
  std::string quoted = "\"";
  for (const char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// A grid's layer as its row styles it, named after its product and unit and,
// in a group, the group.
ProjectLayer GridLayer(const FoundGrid& grid, const std::string& group) {
  const ProjectStyle& style = RowOf(grid.role).style;
  ProjectLayer layer;
  const bool classes = style.look == ProjectStyle::Look::kClasses;
  layer.kind = classes ? ProjectLayer::Kind::kClasses : ProjectLayer::Kind::kRamp;
  layer.ramp = style.ramp ? &style.ramp() : &DepthRamp();
  layer.range = style.from == ProjectStyle::From::kZero  ? RampRange::kFromZero
                : style.from == ProjectStyle::From::kMin ? RampRange::kMinToMax
                                                         : RampRange::kFromZeroOrBelow;
  layer.source = "./" + grid.file;
  layer.group = group;
  layer.visible = style.shown;
  layer.crs_wkt = grid.crs_wkt;
  layer.extent = grid.extent;
  layer.unit = grid.unit.empty() ? style.unit : grid.unit;
  // Classes and shading have no unit to name.
  const bool unitless = classes || style.look == ProjectStyle::Look::kShade;
  layer.name = unitless || layer.unit.empty() ? std::string(style.layer)
                                              : std::string(style.layer) + " (" + layer.unit + ")";
  layer.legend_name = layer.name;
  if (!group.empty()) layer.name += ": " + group;
  layer.min = grid.min;
  layer.max = grid.max;
  layer.palette = grid.palette;
  return layer;
}

// The rows of the grids a project shows, per profile or per run, in their
// order in the layer list.
std::vector<const ProductRow*> GridRows(bool per_profile) {
  std::vector<const ProductRow*> rows;
  for (const ProductRow& row : ProductTable()) {
    const ProjectStyle::Look look = row.style.look;
    if (row.per_profile != per_profile) continue;
    if (look == ProjectStyle::Look::kRamp || look == ProjectStyle::Look::kClasses) {
      rows.push_back(&row);
    }
  }
  std::stable_sort(rows.begin(), rows.end(), [](const ProductRow* a, const ProductRow* b) {
    return a->style.order < b->style.order;
  });
  return rows;
}

// The profiles' stems in the order of the floodplain's rows (depth_file),
// then the others by name.
std::vector<std::string> ProfileOrder(const FoundFiles& found) {
  std::vector<std::string> order;
  auto add = [&order](const std::string& stem) {
    if (std::find(order.begin(), order.end(), stem) == order.end()) order.push_back(stem);
  };
  std::set<std::string> stems;
  for (const FoundGrid& grid : found.grids) {
    if (!grid.stem.empty()) stems.insert(grid.stem);
  }
  for (const FoundVector& floodplain : found.floodplains) {
    const int depth_file = FieldIndex(floodplain.fields, {"depth_file"});
    if (depth_file < 0) continue;
    for (const auto& row : floodplain.rows) {
      std::string stem;
      const std::optional<Product> role = ProductOfFile(row[depth_file], &stem);
      if (role == Product::kDepth && stems.count(stem)) add(stem);
    }
  }
  for (const std::string& stem : stems) add(stem);
  return order;
}

// The name of a profile's group: its depth grid's description without the
// product ("water depth: PF 1 (P001)" gives "PF 1 (P001)"), else its NAME.
std::string GroupName(const FoundFiles& found, const std::string& stem) {
  std::string fallback = stem;
  for (const FoundGrid& grid : found.grids) {
    if (grid.stem != stem) continue;
    const size_t colon = grid.description.find(": ");
    if (colon == std::string::npos || colon + 2 >= grid.description.size()) continue;
    if (grid.role == Product::kDepth) return grid.description.substr(colon + 2);
    fallback = grid.description.substr(colon + 2);
  }
  return fallback;
}

ProjectLayer VectorLayer(const FoundVector& vector, const std::string& group) {
  ProjectLayer layer;
  layer.source = vector.source + "|layername=" + vector.layer;
  layer.name = vector.layer;
  layer.group = group;
  layer.crs_wkt = vector.crs_wkt;
  layer.extent = vector.extent;
  layer.geometry = vector.geometry;
  return layer;
}

}  // namespace

FloodplainStyle StyleOfFloodplains(const std::vector<std::string>& fields,
                                   const std::vector<std::vector<std::string>>& rows) {
  FloodplainStyle style;
  for (const std::string& field : fields) {
    if (field.rfind("area_", 0) == 0) {
      style.order_by = Quoted(field);
      break;
    }
  }
  if (style.order_by.empty()) style.order_by = "$area";
  const int model = FieldIndex(fields, {"model_id", "model"});
  const int profile = FieldIndex(fields, {"profile_id", "description", "alias", "profile"});
  if (profile < 0) return style;
  const int label = std::max(FieldIndex(fields, {"description"}), profile);
  style.expression =
      model < 0 ? fields[profile]
                : "concat(" + Quoted(fields[model]) + ", ' / ', " + Quoted(fields[profile]) + ")";
  std::set<std::string> seen;
  for (const auto& row : rows) {
    const std::string value = model < 0 ? row[profile] : row[model] + " / " + row[profile];
    if (!seen.insert(value).second) continue;
    style.categories.push_back({value, model < 0 ? row[label] : row[model] + ": " + row[label]});
  }
  return style;
}

FloodplainStyle StyleOfZones(const std::vector<std::string>& zones) {
  FloodplainStyle style;
  style.expression = "zone";
  style.fill_alpha = 150;
  for (size_t k = 0; k < zones.size(); ++k) {
    style.categories.push_back({zones[k], zones[k]});
    style.colours.push_back(ZoneColour(k, zones.size()));
  }
  return style;
}

LayerLineStyle StyleOfSurfaceLines() {
  LayerLineStyle style;
  style.colour = {20, 20, 20};
  style.width = 0.35;
  // 523 ft, 10.5 m: QGIS writes a whole number without decimals.
  style.labels.expression = "\"elevation\" || coalesce(' ' || \"unit\", '')";
  style.labels.size = 7;
  style.labels.priority = 8;
  return style;
}

namespace {

// The rows of the run's floodplain (not merged ones) as records of fields.
struct FloodplainRows {
  const FoundVector* layer = nullptr;
  int depth_file = -1, chance = -1, volume = -1, profile_id = -1;

  explicit FloodplainRows(const FoundFiles& found) {
    for (const FoundVector& vector : found.floodplains) {
      if (vector.role != Product::kFloodplain) continue;
      layer = &vector;
      depth_file = FieldIndex(vector.fields, {"depth_file"});
      chance = FieldIndex(vector.fields, {SummaryColumns::kChance});
      profile_id = FieldIndex(vector.fields, {"profile_id"});
      for (size_t i = 0; i < vector.fields.size(); ++i) {
        if (vector.fields[i].rfind("volume_", 0) == 0) volume = int(i);
      }
      break;
    }
  }
  // The NAME of the depth grid of row `row`; empty when none.
  std::string Stem(const std::vector<std::string>& row) const {
    std::string stem;
    if (depth_file < 0 || ProductOfFile(row[depth_file], &stem) != Product::kDepth) return {};
    return stem;
  }
  static std::optional<double> Value(const std::vector<std::string>& row, int field) {
    if (field < 0 || row[field].empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(row[field].c_str(), &end);
    if (end == row[field].c_str()) return std::nullopt;
    return value;
  }
};

}  // namespace

std::string LeadProfile(const FoundFiles& found, const std::vector<std::string>& order) {
  const FloodplainRows floodplain(found);
  std::string lead;
  if (floodplain.layer) {
    double best_chance = 0, best_volume = -1;
    bool one_percent = false;
    for (const auto& row : floodplain.layer->rows) {
      const std::string stem = floodplain.Stem(row);
      if (stem.empty() || std::find(order.begin(), order.end(), stem) == order.end()) continue;
      const std::optional<double> chance = FloodplainRows::Value(row, floodplain.chance);
      const std::optional<double> volume = FloodplainRows::Value(row, floodplain.volume);
      if (chance && std::fabs(*chance - 1) < 1e-9 && !one_percent) {
        lead = stem, one_percent = true;
      } else if (chance && !one_percent && (best_chance == 0 || *chance < best_chance)) {
        lead = stem, best_chance = *chance;
      } else if (!chance && best_chance == 0 && !one_percent && volume && *volume > best_volume) {
        lead = stem, best_volume = *volume;
      }
    }
  }
  if (lead.empty() && !order.empty()) lead = order.front();
  return lead;
}

namespace {

// The labels of the model's layer `vector`: the river station of each cross
// section (as the model writes it, else its number).
LabelStyle ModelLabels(const FoundVector& vector) {
  LabelStyle labels;
  if (vector.layer != "cross_sections") return labels;
  const bool text = FieldIndex(vector.fields, {"station_text"}) >= 0;
  const bool number = FieldIndex(vector.fields, {"station"}) >= 0;
  if (text && number) {
    labels.expression = "coalesce(\"station_text\", \"station\")";
  } else if (text || number) {
    labels.expression = text ? "\"station_text\"" : "\"station\"";
  }
  labels.place = LabelStyle::Place::kFromStart;
  labels.size = 6.5;
  labels.priority = 3;
  labels.colour = {60, 60, 60};
  return labels;
}

// "Cross sections": a layer's name as a legend shows it.
std::string LegendName(const std::string& layer) {
  std::string name = layer;
  std::replace(name.begin(), name.end(), '_', ' ');
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = char(name[0] - 'a' + 'A');
  return name;
}

// The profile (NAME) of a layer of water-surface lines: that of the
// floodplain row of its first line's profile_id; empty when none matches.
std::string LinesProfile(const FoundFiles& found, const FoundVector& lines) {
  const FloodplainRows floodplain(found);
  const int profile = FieldIndex(lines.fields, {"profile_id"});
  if (!floodplain.layer || floodplain.profile_id < 0 || profile < 0 || lines.rows.empty()) {
    return {};
  }
  for (const auto& row : floodplain.layer->rows) {
    if (row[floodplain.profile_id] == lines.rows.front()[profile]) return floodplain.Stem(row);
  }
  return {};
}

// The chance of the profile NAME `stem` in the floodplains' rows.
std::optional<double> ChanceOf(const FoundFiles& found, const std::string& stem) {
  const FloodplainRows floodplain(found);
  if (!floodplain.layer) return std::nullopt;
  for (const auto& row : floodplain.layer->rows) {
    if (floodplain.Stem(row) == stem) return FloodplainRows::Value(row, floodplain.chance);
  }
  return std::nullopt;
}

ProjectLayer LinesLayer(const FoundVector& vector, const std::string& group) {
  ProjectLayer layer = VectorLayer(vector, group);
  layer.kind = ProjectLayer::Kind::kLines;
  layer.line = StyleOfSurfaceLines();
  const ProjectStyle& style = RowOf(Product::kWseLines).style;
  layer.name = group.empty() ? style.layer : std::string(style.layer) + ": " + group;
  const int unit = FieldIndex(vector.fields, {"unit"});
  layer.legend_name = style.layer;
  if (unit >= 0 && !vector.rows.empty() && !vector.rows.front()[unit].empty()) {
    layer.legend_name += " (" + vector.rows.front()[unit] + ")";
  }
  layer.visible = style.shown;
  return layer;
}

// The profiles' groups, the lead's first: each its lines, then its grids.
void AddProfiles(const FoundFiles& found, FloodProject& project, std::vector<std::string>* stems,
                 std::vector<size_t>* starts) {
  std::vector<std::string> order = ProfileOrder(found);
  const std::string lead = LeadProfile(found, order);
  std::stable_partition(order.begin(), order.end(),
                        [&lead](const std::string& stem) { return stem == lead; });
  for (const std::string& stem : order) {
    const std::string group = GroupName(found, stem);
    stems->push_back(stem);
    starts->push_back(project.layers.size());
    for (const FoundVector& lines : found.lines) {
      if (LinesProfile(found, lines) != stem) continue;
      ProjectLayer layer = LinesLayer(lines, group);
      layer.group_visible = stem == lead;
      project.layers.push_back(layer);
    }
    for (const ProductRow* row : GridRows(true)) {
      for (const FoundGrid& grid : found.grids) {
        if (grid.stem != stem || grid.role != row->product) continue;
        ProjectLayer layer = GridLayer(grid, group);
        layer.group_visible = stem == lead;
        project.layers.push_back(layer);
      }
    }
  }
  starts->push_back(project.layers.size());
  // Lines of a profile no group holds are still listed, on their own.
  for (const FoundVector& lines : found.lines) {
    const std::string stem = LinesProfile(found, lines);
    if (std::find(order.begin(), order.end(), stem) == order.end()) {
      project.layers.push_back(LinesLayer(lines, ""));
    }
  }
}

// The print layouts: one per flood (the lead's first), one of the zones.
void AddLayouts(const FoundFiles& found, const std::vector<std::string>& stems,
                const std::vector<size_t>& starts, const std::string& source,
                FloodProject& project) {
  std::vector<size_t> model, shade, zones;
  ProjectExtent extent;
  for (size_t i = 0; i < project.layers.size(); ++i) {
    const ProjectLayer& layer = project.layers[i];
    if (layer.kind == ProjectLayer::Kind::kModelLayer && layer.visible) model.push_back(i);
    if (layer.kind == ProjectLayer::Kind::kShade) shade.push_back(i);
    if (layer.kind == ProjectLayer::Kind::kFloodplains || layer.kind == ProjectLayer::Kind::kZones)
      extent.Add(layer.extent);
  }
  for (size_t i = 0; i < project.layers.size(); ++i) {
    if (project.layers[i].kind == ProjectLayer::Kind::kZones) zones.push_back(i);
  }
  if (!extent.valid) {
    for (size_t i : shade) extent.Add(project.layers[i].extent);
  }
  if (!extent.valid) extent = project.extent;
  auto sheet = [&](const std::string& name, const std::string& title,
                   const std::vector<size_t>& flood) {
    PrintLayout layout{name, title,  "Study: " + project.title, {},
                       {},   extent, CrsName(project.crs_wkt),  source};
    const std::vector<size_t>* parts[] = {&flood, &model};
    for (const std::vector<size_t>* part : parts) {
      for (size_t i : *part) {
        layout.layers.push_back(i);
        layout.legend.push_back(i);
      }
    }
    for (size_t i : shade) layout.layers.push_back(i);
    project.layouts.push_back(layout);
  };
  for (size_t k = 0; k < stems.size(); ++k) {
    std::vector<size_t> flood;
    for (size_t i = starts[k]; i < starts[k + 1]; ++i) {
      const ProjectLayer& layer = project.layers[i];
      if (layer.kind == ProjectLayer::Kind::kLines || layer.visible) flood.push_back(i);
    }
    const std::string group = GroupName(found, stems[k]);
    const std::optional<double> chance = ChanceOf(found, stems[k]);
    sheet(group,
          chance ? "Flood depth, " + PercentText(*chance) + " % annual chance: " + group
                 : "Flood depth: " + group,
          flood);
  }
  if (!zones.empty()) sheet("Flood zones", "Flood zones", zones);
}

}  // namespace

FloodProject PlanFloodProject(const FoundFiles& found, const std::string& title,
                              const std::string& source) {
  FloodProject project;
  project.title = title;
  // Listed top to bottom: the model over the flood, the floodplains under it.
  for (const char* geometry : {"Point", "Line", "Polygon"}) {
    for (const FoundVector& vector : found.model_layers) {
      if (vector.geometry != geometry) continue;
      ProjectLayer layer = VectorLayer(vector, "Model");
      layer.kind = ProjectLayer::Kind::kModelLayer;
      layer.visible = vector.layer == "reaches" || vector.layer == "cross_sections";
      layer.style_qml = vector.style_qml;
      layer.labels = ModelLabels(vector);
      layer.legend_name = LegendName(vector.layer);
      project.layers.push_back(layer);
    }
  }
  std::vector<std::string> stems;
  std::vector<size_t> starts;
  AddProfiles(found, project, &stems, &starts);
  for (const ProductRow* row : GridRows(false)) {
    if (row->style.look == ProjectStyle::Look::kShade) continue;
    for (const FoundGrid& grid : found.grids) {
      if (grid.role != row->product) continue;
      ProjectLayer layer = GridLayer(grid, row->style.group);
      layer.group_visible = false;
      project.layers.push_back(layer);
    }
  }
  for (const FoundVector& vector : found.zones) {
    const ProjectStyle& style = RowOf(Product::kFloodZones).style;
    ProjectLayer layer = VectorLayer(vector, style.group);
    layer.kind = ProjectLayer::Kind::kZones;
    layer.name = style.layer;
    layer.visible = layer.group_visible = style.shown;
    const int zone = FieldIndex(vector.fields, {"zone"});
    std::vector<std::string> names;
    for (const auto& row : vector.rows) {
      if (zone >= 0) names.push_back(row[zone]);
    }
    layer.floodplains = StyleOfZones(names);
    project.layers.push_back(layer);
  }
  for (const FoundVector& vector : found.floodplains) {
    ProjectLayer layer = VectorLayer(vector, RowOf(Product::kFloodplain).style.group);
    layer.kind = ProjectLayer::Kind::kFloodplains;
    layer.floodplains = StyleOfFloodplains(vector.fields, vector.rows);
    project.layers.push_back(layer);
  }
  for (const FoundGrid& grid : found.grids) {
    if (RowOf(grid.role).style.look != ProjectStyle::Look::kShade) continue;
    ProjectLayer layer = GridLayer(grid, "");
    layer.kind = ProjectLayer::Kind::kShade;
    project.layers.push_back(layer);
  }
  for (const FoundGrid& grid : found.grids) {
    if (project.crs_wkt.empty()) project.crs_wkt = grid.crs_wkt;
    project.extent.Add(grid.extent);
  }
  for (const auto* vectors : {&found.floodplains, &found.model_layers}) {
    for (const FoundVector& vector : *vectors) {
      if (project.crs_wkt.empty()) project.crs_wkt = vector.crs_wkt;
      if (found.grids.empty()) project.extent.Add(vector.extent);
    }
  }
  AddLayouts(found, stems, starts, source, project);
  return project;
}
