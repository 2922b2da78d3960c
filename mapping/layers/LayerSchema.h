// The map layers that vadrel-map writes: names, geometry types and fields,
// in the order they are written. Plain data, so the layers are built and
// tested without GDAL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mapping/input/RiverModel.h"

enum class GeometryType {
  kNone,
  kPoint,
  kPointZ,
  kLineString,
  kLineStringZ,
  kLineStringM,
  kPolygon,
  kMultiPolygon,
};

enum class FieldType { kInteger, kReal, kString, kBoolean };

struct FieldSpec {
  FieldSpec() = default;
  FieldSpec(std::string field_name, FieldType field_type, std::string field_short_name = {})
      : name(std::move(field_name)), type(field_type), short_name(std::move(field_short_name)) {}

  std::string name;
  FieldType type = FieldType::kString;
  // For formats that keep only short field names (a shapefile's ten
  // characters): the name chosen for it, when `name` is longer.
  std::string short_name;
};

struct LayerSpec {
  std::string name;
  GeometryType geometry = GeometryType::kNone;
  std::vector<FieldSpec> fields;
};

// The layers, by position in the list that MakeLayerSpecs returns.
enum Layer : int {
  kEndpoints,
  kReaches,
  kCrossSections,
  kGroundLines,
  kBankPoints,
  kBankLines,
  kWaterExtents,
  kVelocities,
  kIneffectivePositions,
  kLeveePoints,
  kLevees,
  kIneffectiveAreas,
  kStorageAreas,
  kStorageAreaVolumes,
  kStorageAreaTerrain,
  kFloodplainBounds,
  kProfiles,
  kModel,
  kLayerCount
};

// The fields of each layer, by position in its LayerSpec. Features are
// filled through these names, never through bare numbers.
enum EndpointField : int { kEndpointId };
enum ReachField : int { kReachStream, kReachReach, kReachFromPoint, kReachToPoint, kReachLength };

// Every layer of positions along a cut line (ground_lines, bank_points,
// water_extents, velocities, ineffective_positions, levee_points) starts with
// these; the layer's own fields follow.
enum PositionField : int { kPositionStream, kPositionReach, kPositionStation, kPositionOwnFields };
enum BankPointField : int { kBankPointSide = kPositionOwnFields };
enum WaterExtentField : int { kWaterExtentProfile = kPositionOwnFields, kWaterExtentWse };
enum VelocityField : int { kVelocityProfile = kPositionOwnFields, kVelocityValue };
enum IneffectivePositionField : int {
  kIneffectivePositionAreaId = kPositionOwnFields,
  kIneffectivePositionElevation
};
enum LeveePointField : int { kLeveePointLeveeId = kPositionOwnFields, kLeveePointElevation };

enum BankLineField : int { kBankLineStream, kBankLineReach, kBankLineSide };
enum LeveeField : int { kLeveeId };
enum IneffectiveAreaField : int { kIneffectiveAreaId };
// storage_areas and storage_area_terrain: the number of the storage area.
enum StorageAreaField : int { kStorageAreaNumber };
enum StorageAreaVolumeField : int {
  kStorageVolumeNumber,
  kStorageVolumeElevation,
  kStorageVolumeVolume
};
// floodplain_bounds and profiles.
enum ProfileField : int { kProfileId, kProfileAlias, kProfileDescription };

// The fixed fields of cross_sections; one water surface elevation field per
// profile follows them.
enum CrossSectionField : int {
  kXsStream,
  kXsReach,
  kXsStation,
  kXsStationText,
  kXsInterpolated,
  kXsLeftBank,
  kXsRightBank,
  kXsLengthLeft,
  kXsLengthChannel,
  kXsLengthRight,
  kXsFixedFieldCount
};

// The fixed fields of model; one field per other header item follows them.
enum ModelField : int {
  kModelTitle,
  kModelUnits,
  kModelProjection,
  kModelZone,
  kModelDatum,
  kModelVerticalDatum,
  kModelDtmType,
  kModelDtmLayer,
  kModelDtmWorkspace,
  kModelStreamLayer,
  kModelStreamWorkspace,
  kModelCrossSectionLayer,
  kModelCrossSectionWorkspace,
  kModelReaches,
  kModelCrossSections,
  kModelProfiles,
  kModelXMin,
  kModelYMin,
  kModelXMax,
  kModelYMax,
  kModelFixedFieldCount
};

// The header item that fills the title field.
inline constexpr std::string_view kTitleItem = "PROJECTTITLE";

// Every layer, in the order of the Layer enumeration. cross_sections gets a
// field per profile, named by its description (made unique, see
// UniqueFieldNames); model gets a field per name of `other_items` other than
// the title item.
std::vector<LayerSpec> MakeLayerSpecs(const std::vector<Profile>& profiles,
                                      const std::vector<std::string>& other_items);

// The field names of `layer` for a format that keeps at most `limit`
// characters of a name: a field's short name where it has one that fits (so
// all water surface fields are named alike, by profile ID), else its name,
// cut to `limit`; made unique ignoring case by a number at the end
// ("a_long_n_2"). Every name as it is when `limit` is 0.
std::vector<std::string> FieldNamesWithin(const LayerSpec& layer, size_t limit);

// The side table that gives the full names of fields written under a short
// name: one row per such field (layer, field, full_name).
inline constexpr std::string_view kFieldNamesTable = "field_names";

// `wanted` made usable as field names after `taken`: an empty name becomes
// "field", and a name that equals (ignoring case) one taken before gets
// " (2)", " (3)", ... appended.
std::vector<std::string> UniqueFieldNames(const std::vector<std::string>& taken,
                                          const std::vector<std::string>& wanted);
