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

std::vector<std::string> FieldNamesWithin(const LayerSpec& layer, size_t limit) {
  std::vector<std::string> names;
  std::vector<std::string> used;  // lower case
  for (const FieldSpec& field : layer.fields) {
    std::string name = field.name;
    if (limit > 0 && !field.short_name.empty() && field.short_name.size() <= limit) {
      name = field.short_name;
    } else if (limit > 0 && name.size() > limit) {
      name.resize(limit);
    }
    const std::string base = name;
    for (int n = 2; std::find(used.begin(), used.end(), Lower(name)) != used.end(); ++n) {
      std::string suffix(1, '_');
      suffix += std::to_string(n);
      name = base;
      if (limit > 0 && name.size() + suffix.size() > limit) name.resize(limit - suffix.size());
      name.append(suffix);
    }
    used.push_back(Lower(name));
    names.push_back(name);
  }
  return names;
}

namespace {

// Fields named by the export: a water surface elevation field per profile in
// cross_sections, named by its profile's description or, where names must be
// short, by its ID ("wse_P002"); the header's other items in model.
void AddNamedFields(std::vector<LayerSpec>& layers, const std::vector<Profile>& profiles,
                    const std::vector<std::string>& other_items) {
  auto add_named = [](LayerSpec& layer, const std::vector<std::string>& wanted, FieldType type,
                      const std::vector<std::string>& short_names) {
    std::vector<std::string> taken = {"fid", "geom"};
    for (const FieldSpec& field : layer.fields) taken.push_back(field.name);
    const std::vector<std::string> names = UniqueFieldNames(taken, wanted);
    for (size_t i = 0; i < names.size(); ++i)
      layer.fields.push_back({names[i], type, short_names[i]});
  };
  std::vector<std::string> descriptions, ids;
  for (const Profile& p : profiles) {
    descriptions.push_back(p.description);
    ids.push_back(p.id.empty() ? std::string() : "wse_" + p.id);
  }
  add_named(layers[kCrossSections], descriptions, F::kReal, ids);
  std::vector<std::string> items;
  for (const std::string& item : other_items) {
    if (item != kTitleItem) items.push_back(item);
  }
  add_named(layers[kModel], items, F::kString, std::vector<std::string>(items.size()));
}

}  // namespace

// The layers and their fixed fields: a table, one entry a layer.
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
                                    {"station_text", F::kString, "sta_text"},
                                    {"interpolated", F::kBoolean, "interp"},
                                    {"left_bank", F::kReal},
                                    {"right_bank", F::kReal},
                                    {"length_left", F::kReal, "len_left"},
                                    {"length_channel", F::kReal, "len_chan"},
                                    {"length_right", F::kReal, "len_right"}})};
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
      {"profile_id", F::kString}, {"alias", F::kString}, {"description", F::kString, "descr"}};
  layers[kFloodplainBounds] = {"floodplain_bounds", GeometryType::kMultiPolygon,
                               Fields(profile_fields)};
  layers[kProfiles] = {"profiles", GeometryType::kNone, Fields(profile_fields)};
  layers[kModel] = {"model", GeometryType::kNone,
                    Fields({{"title", F::kString},
                            {"units", F::kString},
                            {"projection", F::kString},
                            {"zone", F::kString},
                            {"datum", F::kString},
                            {"vertical_datum", F::kString, "vert_datum"},
                            {"dtm_type", F::kString},
                            {"dtm_layer", F::kString},
                            {"dtm_workspace", F::kString, "dtm_wspace"},
                            {"stream_layer", F::kString, "strm_layer"},
                            {"stream_workspace", F::kString, "strm_wspc"},
                            {"cross_section_layer", F::kString, "xs_layer"},
                            {"cross_section_workspace", F::kString, "xs_wspace"},
                            {"reaches", F::kInteger},
                            {"cross_sections", F::kInteger, "xs_count"},
                            {"profiles", F::kInteger},
                            {"xmin", F::kReal},
                            {"ymin", F::kReal},
                            {"xmax", F::kReal},
                            {"ymax", F::kReal}})};

  AddNamedFields(layers, profiles, other_items);
  return layers;
}
