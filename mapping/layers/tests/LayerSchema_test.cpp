/*
 * Checks that the layer schema, its field index constants and its shortened names agree. Both
 * tests build the layers with MakeLayerSpecs and walk a table of cases. The first looks up fields
 * by index and compares the field counts, while the second passes whole layers to FieldNamesWithin
 * under several length limits.
 */
#include "mapping/layers/LayerSchema.h"

#include <gtest/gtest.h>

namespace {

// The named indices through which features are filled name the fields they
// mean, so a field moved in the schema cannot fill its neighbour.
TEST(LayerSchema, NamedFieldIndicesNameTheirFields) {
  // With no profiles and no header items the layers hold their fixed fields alone, which the size
  // checks at the end rely on.
  const std::vector<LayerSpec> layers = MakeLayerSpecs({}, {});
  const struct {
    Layer layer;
    int index;
    const char* name;
  } cases[] = {
      {kEndpoints, kEndpointId, "id"},
      {kReaches, kReachStream, "stream"},
      {kReaches, kReachToPoint, "to_point"},
      {kReaches, kReachLength, "length"},
      {kCrossSections, kXsStationText, "station_text"},
      {kCrossSections, kXsLengthRight, "length_right"},
      {kGroundLines, kPositionStation, "station"},
      {kBankPoints, kPositionStream, "stream"},
      {kBankPoints, kBankPointSide, "side"},
      {kWaterExtents, kWaterExtentProfile, "profile"},
      {kWaterExtents, kWaterExtentWse, "wse"},
      {kVelocities, kPositionReach, "reach"},
      {kVelocities, kVelocityValue, "velocity"},
      {kIneffectivePositions, kIneffectivePositionAreaId, "area_id"},
      {kIneffectivePositions, kIneffectivePositionElevation, "elevation"},
      {kLeveePoints, kLeveePointLeveeId, "levee_id"},
      {kLeveePoints, kLeveePointElevation, "elevation"},
      {kBankLines, kBankLineSide, "side"},
      {kLevees, kLeveeId, "levee_id"},
      {kIneffectiveAreas, kIneffectiveAreaId, "area_id"},
      {kStorageAreas, kStorageAreaNumber, "number"},
      {kStorageAreaTerrain, kStorageAreaNumber, "number"},
      {kStorageAreaVolumes, kStorageVolumeVolume, "volume"},
      {kFloodplainBounds, kProfileAlias, "alias"},
      {kProfiles, kProfileDescription, "description"},
      {kModel, kModelVerticalDatum, "vertical_datum"},
      {kModel, kModelYMax, "ymax"},
  };
  for (const auto& c : cases) {
    const LayerSpec& layer = layers[c.layer];
    // Guards the indexing below. The cast also turns a negative index into a huge value, so it
    // fails here too.
    ASSERT_LT(static_cast<size_t>(c.index), layer.fields.size()) << layer.name << " " << c.name;
    EXPECT_EQ(layer.fields[c.index].name, c.name) << layer.name;
  }
  // Each layer's last named index is its last fixed field.
  EXPECT_EQ(layers[kReaches].fields.size(), kReachLength + 1u);
  EXPECT_EQ(layers[kBankPoints].fields.size(), kBankPointSide + 1u);
  EXPECT_EQ(layers[kWaterExtents].fields.size(), kWaterExtentWse + 1u);
  EXPECT_EQ(layers[kVelocities].fields.size(), kVelocityValue + 1u);
  EXPECT_EQ(layers[kIneffectivePositions].fields.size(), kIneffectivePositionElevation + 1u);
  EXPECT_EQ(layers[kLeveePoints].fields.size(), kLeveePointElevation + 1u);
  // The constants cast here and in the last two checks are counts already, so they take no added
  // one, unlike the last named indices.
  EXPECT_EQ(layers[kGroundLines].fields.size(), static_cast<size_t>(kPositionOwnFields));
  EXPECT_EQ(layers[kStorageAreaVolumes].fields.size(), kStorageVolumeVolume + 1u);
  EXPECT_EQ(layers[kProfiles].fields.size(), kProfileDescription + 1u);
  EXPECT_EQ(layers[kCrossSections].fields.size(), static_cast<size_t>(kXsFixedFieldCount));
  EXPECT_EQ(layers[kModel].fields.size(), static_cast<size_t>(kModelFixedFieldCount));
}

// Where a format keeps short names only: the deliberate short names (water
// surface fields by profile ID), others cut, and all unique ignoring case.
TEST(LayerSchema, FieldNamesWithinALimit) {
  const std::vector<Profile> profiles = {
      {"P001", "PF_1", "PF 1", 1}, {"P002", "Max_WS___1", "Max WS - 100yr", 2}, {"", "", "x", 3}};
  // The two items differ only in case over their first ten characters, so at limit 10 they
  // collide. The first becomes "A LONG HEA", and the second is cut to eight characters to make
  // room for "_2", giving "a long h_2".
  const std::vector<LayerSpec> layers =
      MakeLayerSpecs(profiles, {"A LONG HEADER ITEM 1", "a long header item 2"});
  // Ends every name with a bar, so one string comparison covers the names, their order and their
  // number from `from` on.
  auto joined = [](const std::vector<std::string>& names, size_t from) {
    std::string text;
    for (size_t i = from; i < names.size(); ++i) text += names[i] + "|";
    return text;
  };
  // A limit of 0 keeps names in full. At 10 a deliberate short name replaces even a name that
  // would fit: "PF 1" becomes "wse_P001". "profile_id" has exactly ten characters and stays whole
  // at 10, but is cut to "profile_" at 8.
  const struct {
    Layer layer;
    size_t limit;
    size_t from;  // the first field shown
    const char* names;
  } cases[] = {
      {kCrossSections, 0, kXsStationText,
       "station_text|interpolated|left_bank|right_bank|"
       "length_left|length_channel|length_right|PF 1|Max WS - "
       "100yr|x|"},
      {kCrossSections, 10, kXsStationText,
       "sta_text|interp|left_bank|right_bank|len_left|len_chan|len_right|wse_P001|wse_P002|x|"},
      {kModel, 10, kModelXMax, "xmax|ymax|A LONG HEA|a long h_2|"},
      {kProfiles, 10, 0, "profile_id|alias|descr|"},
      {kProfiles, 8, 0, "profile_|alias|descr|"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(joined(FieldNamesWithin(layers[c.layer], c.limit), c.from), c.names)
        << layers[c.layer].name << " " << c.limit;
  }
}

}  // namespace
