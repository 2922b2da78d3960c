#include "mapping/project/ProjectPlan.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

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

// The name of each product in the layer list, with its unit.
std::string ProductName(ProjectFileRole role, const std::string& unit) {
  std::string name;
  switch (role) {
    case ProjectFileRole::kDepth:
      name = "Depth";
      break;
    case ProjectFileRole::kWse:
      name = "Water surface";
      break;
    case ProjectFileRole::kVelocity:
      name = "Velocity";
      break;
    case ProjectFileRole::kHazard:
      return "Hazard class";
    case ProjectFileRole::kAnnualChance:
      name = "Annual chance of flooding";
      break;
    case ProjectFileRole::kThirtyYearChance:
      name = "Chance of flooding in 30 years";
      break;
    default:
      break;
  }
  return unit.empty() ? name : name + " (" + unit + ")";
}

ProjectLayer::Kind KindOf(ProjectFileRole role) {
  switch (role) {
    case ProjectFileRole::kDepth:
      return ProjectLayer::Kind::kDepth;
    case ProjectFileRole::kWse:
      return ProjectLayer::Kind::kWse;
    case ProjectFileRole::kVelocity:
      return ProjectLayer::Kind::kVelocity;
    case ProjectFileRole::kHazard:
      return ProjectLayer::Kind::kHazard;
    case ProjectFileRole::kAnnualChance:
      return ProjectLayer::Kind::kAnnualChance;
    default:
      return ProjectLayer::Kind::kThirtyYearChance;
  }
}

ProjectLayer GridLayer(const FoundGrid& grid, const std::string& group) {
  ProjectLayer layer;
  layer.kind = KindOf(grid.role);
  layer.source = "./" + grid.file;
  layer.group = group;
  layer.visible = false;
  layer.crs_wkt = grid.crs_wkt;
  layer.extent = grid.extent;
  layer.unit = grid.unit;
  if (layer.unit.empty() && (grid.role == ProjectFileRole::kAnnualChance ||
                             grid.role == ProjectFileRole::kThirtyYearChance)) {
    layer.unit = "%";
  }
  layer.name = ProductName(grid.role, layer.unit);
  if (!group.empty()) layer.name += ": " + group;
  layer.min = grid.min;
  layer.max = grid.max;
  layer.palette = grid.palette;
  return layer;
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
      const std::optional<ProjectFileRole> role = RoleOfFile(row[depth_file], &stem);
      if (role == ProjectFileRole::kDepth && stems.count(stem)) add(stem);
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
    if (grid.role == ProjectFileRole::kDepth) return grid.description.substr(colon + 2);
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

std::optional<ProjectFileRole> RoleOfFile(const std::string& name, std::string* stem) {
  if (name == "pac.tif") return ProjectFileRole::kAnnualChance;
  if (name == "pct30.tif") return ProjectFileRole::kThirtyYearChance;
  if (name == "floodplain.gpkg") return ProjectFileRole::kFloodplain;
  if (name == "floodplains.gpkg") return ProjectFileRole::kMergedFloodplains;
  static const struct {
    const char* prefix;
    ProjectFileRole role;
  } kGrids[] = {{"depth_", ProjectFileRole::kDepth},
                {"wse_", ProjectFileRole::kWse},
                {"velocity_", ProjectFileRole::kVelocity},
                {"hazard_", ProjectFileRole::kHazard}};
  if (!EndsWith(name, ".tif") || name.find('/') != std::string::npos) return std::nullopt;
  for (const auto& grid : kGrids) {
    const std::string prefix = grid.prefix;
    if (name.size() > prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0) {
      if (stem) *stem = name.substr(prefix.size(), name.size() - prefix.size() - 4);
      return grid.role;
    }
  }
  return std::nullopt;
}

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

FloodProject PlanFloodProject(const FoundFiles& found, const std::string& title) {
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
      project.layers.push_back(layer);
    }
  }
  bool first = true;
  for (const std::string& stem : ProfileOrder(found)) {
    const std::string group = GroupName(found, stem);
    for (const ProjectFileRole role : {ProjectFileRole::kHazard, ProjectFileRole::kVelocity,
                                       ProjectFileRole::kDepth, ProjectFileRole::kWse}) {
      for (const FoundGrid& grid : found.grids) {
        if (grid.stem != stem || grid.role != role) continue;
        ProjectLayer layer = GridLayer(grid, group);
        layer.visible = role == ProjectFileRole::kDepth;
        layer.group_visible = first;
        project.layers.push_back(layer);
      }
    }
    first = false;
  }
  for (const ProjectFileRole role :
       {ProjectFileRole::kAnnualChance, ProjectFileRole::kThirtyYearChance}) {
    for (const FoundGrid& grid : found.grids) {
      if (grid.role != role) continue;
      ProjectLayer layer = GridLayer(grid, "Chance of flooding");
      layer.visible = role == ProjectFileRole::kAnnualChance;
      layer.group_visible = false;
      project.layers.push_back(layer);
    }
  }
  for (const FoundVector& vector : found.floodplains) {
    ProjectLayer layer = VectorLayer(vector, "Floodplains");
    layer.kind = ProjectLayer::Kind::kFloodplains;
    layer.floodplains = StyleOfFloodplains(vector.fields, vector.rows);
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
  return project;
}
