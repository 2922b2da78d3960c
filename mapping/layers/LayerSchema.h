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
  std::string name;
  FieldType type = FieldType::kString;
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

// `wanted` made usable as field names after `taken`: an empty name becomes
// "field", and a name that equals (ignoring case) one taken before gets
// " (2)", " (3)", ... appended.
std::vector<std::string> UniqueFieldNames(const std::vector<std::string>& taken,
                                          const std::vector<std::string>& wanted);
