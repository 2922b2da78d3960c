#include "mapping/layers/LayerSchema.h"

#include <algorithm>
#include <cctype>

namespace {

using F = FieldType;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::vector<FieldSpec> Fields(std::initializer_list<FieldSpec> fields) { return fields; }

}  // namespace

std::vector<std::string> UniqueFieldNames(const std::vector<std::string>& taken,
                                          const std::vector<std::string>& wanted) {
  std::vector<std::string> used;
  for (const std::string& name : taken) used.push_back(Lower(name));
  std::vector<std::string> names;
  for (const std::string& want : wanted) {
    std::string base = want.empty() ? "field" : want;
    std::string name = base;
    for (int n = 2; std::find(used.begin(), used.end(), Lower(name)) != used.end(); ++n) {
      name = base + " (" + std::to_string(n) + ")";
    }
    used.push_back(Lower(name));
    names.push_back(name);
  }
  return names;
}

std::vector<LayerSpec> MakeLayerSpecs(const std::vector<Profile>& profiles,
                                      const std::vector<std::string>& other_items) {
  const FieldSpec stream{"stream", F::kString}, reach{"reach", F::kString},
      station{"station", F::kReal}, profile{"profile", F::kString};
  std::vector<LayerSpec> layers(kLayerCount);
  layers[kEndpoints] = {"endpoints", GeometryType::kPoint, Fields({{"id", F::kString}})};
  layers[kReaches] = {"reaches", GeometryType::kLineStringM,
                      Fields({stream,
                              reach,
                              {"from_point", F::kString},
                              {"to_point", F::kString},
                              {"length", F::kReal}})};
  layers[kCrossSections] = {"cross_sections", GeometryType::kLineString,
                            Fields({stream,
                                    reach,
                                    station,
                                    {"station_text", F::kString},
                                    {"interpolated", F::kBoolean},
                                    {"left_bank", F::kReal},
                                    {"right_bank", F::kReal},
                                    {"length_left", F::kReal},
                                    {"length_channel", F::kReal},
                                    {"length_right", F::kReal}})};
  layers[kGroundLines] = {"ground_lines", GeometryType::kLineStringZ,
                          Fields({stream, reach, station})};
  layers[kBankPoints] = {"bank_points", GeometryType::kPoint,
                         Fields({stream, reach, station, {"side", F::kString}})};
  layers[kBankLines] = {"bank_lines", GeometryType::kLineString,
                        Fields({stream, reach, {"side", F::kString}})};
  layers[kWaterExtents] = {"water_extents", GeometryType::kLineString,
                           Fields({stream, reach, station, profile, {"wse", F::kReal}})};
  layers[kVelocities] = {"velocities", GeometryType::kPoint,
                         Fields({stream, reach, station, profile, {"velocity", F::kReal}})};
  layers[kIneffectivePositions] = {
      "ineffective_positions", GeometryType::kLineString,
      Fields({stream, reach, station, {"area_id", F::kString}, {"elevation", F::kReal}})};
  layers[kLeveePoints] = {
      "levee_points", GeometryType::kPoint,
      Fields({stream, reach, station, {"levee_id", F::kString}, {"elevation", F::kReal}})};
  layers[kLevees] = {"levees", GeometryType::kLineStringZ, Fields({{"levee_id", F::kString}})};
  layers[kIneffectiveAreas] = {"ineffective_areas", GeometryType::kPolygon,
                               Fields({{"area_id", F::kString}})};
  layers[kStorageAreas] = {"storage_areas", GeometryType::kPolygon,
                           Fields({{"number", F::kInteger}})};
  layers[kStorageAreaVolumes] = {
      "storage_area_volumes", GeometryType::kNone,
      Fields({{"number", F::kInteger}, {"elevation", F::kReal}, {"volume", F::kReal}})};
  layers[kStorageAreaTerrain] = {"storage_area_terrain", GeometryType::kPointZ,
                                 Fields({{"number", F::kInteger}})};
  const std::initializer_list<FieldSpec> profile_fields = {
      {"profile_id", F::kString}, {"alias", F::kString}, {"description", F::kString}};
  layers[kFloodplainBounds] = {"floodplain_bounds", GeometryType::kMultiPolygon,
                               Fields(profile_fields)};
  layers[kProfiles] = {"profiles", GeometryType::kNone, Fields(profile_fields)};
  layers[kModel] = {"model", GeometryType::kNone,
                    Fields({{"title", F::kString},
                            {"units", F::kString},
                            {"projection", F::kString},
                            {"zone", F::kString},
                            {"datum", F::kString},
                            {"vertical_datum", F::kString},
                            {"dtm_type", F::kString},
                            {"dtm_layer", F::kString},
                            {"dtm_workspace", F::kString},
                            {"stream_layer", F::kString},
                            {"stream_workspace", F::kString},
                            {"cross_section_layer", F::kString},
                            {"cross_section_workspace", F::kString},
                            {"reaches", F::kInteger},
                            {"cross_sections", F::kInteger},
                            {"profiles", F::kInteger},
                            {"xmin", F::kReal},
                            {"ymin", F::kReal},
                            {"xmax", F::kReal},
                            {"ymax", F::kReal}})};

  auto add_named = [](LayerSpec& layer, const std::vector<std::string>& wanted, FieldType type) {
    std::vector<std::string> taken = {"fid", "geom"};
    for (const FieldSpec& field : layer.fields) taken.push_back(field.name);
    for (const std::string& name : UniqueFieldNames(taken, wanted)) {
      layer.fields.push_back({name, type});
    }
  };
  std::vector<std::string> descriptions;
  for (const Profile& p : profiles) descriptions.push_back(p.description);
  add_named(layers[kCrossSections], descriptions, F::kReal);
  std::vector<std::string> items;
  for (const std::string& item : other_items) {
    if (item != kTitleItem) items.push_back(item);
  }
  add_named(layers[kModel], items, F::kString);
  return layers;
}
