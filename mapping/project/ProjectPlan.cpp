#include "mapping/project/ProjectPlan.h"

#include <algorithm>
#include <map>
#include <set>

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
  // Classes have no unit to name.
  layer.name = classes || layer.unit.empty() ? std::string(style.layer)
                                             : std::string(style.layer) + " (" + layer.unit + ")";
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
    for (const ProductRow* row : GridRows(true)) {
      for (const FoundGrid& grid : found.grids) {
        if (grid.stem != stem || grid.role != row->product) continue;
        ProjectLayer layer = GridLayer(grid, group);
        layer.group_visible = first;
        project.layers.push_back(layer);
      }
    }
    first = false;
  }
  for (const ProductRow* row : GridRows(false)) {
    for (const FoundGrid& grid : found.grids) {
      if (grid.role != row->product) continue;
      ProjectLayer layer = GridLayer(grid, row->style.group);
      layer.group_visible = false;
      project.layers.push_back(layer);
    }
  }
  for (const FoundVector& vector : found.floodplains) {
    ProjectLayer layer = VectorLayer(vector, RowOf(Product::kFloodplain).style.group);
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
