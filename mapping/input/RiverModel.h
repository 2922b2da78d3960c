// The river model as the RIZ2ARO document describes it, in plain structs that
// the reader hands on one at a time (a reach, a cross section, a levee, ...),
// so that nothing grows with the size of the document.
//
// Identifiers and names are texts as written; numbers are already read
// (DocumentNumber): an empty or unreadable value is an empty optional. Every
// struct names the document line it came from, for messages.
#pragma once

#include <optional>
#include <string>
#include <vector>

using Number = std::optional<double>;

// One point of a geometry list. `m` is the station of a center-line point;
// for an elevation-volume pair `x` is the elevation and `y` the volume.
struct Vertex {
  Number x, y, z, m;
  long line = 0;
};

struct Profile {
  std::string id;  // "P001"; empty when the export named an unlisted profile
  std::string alias;
  std::string description;
  long line = 0;
};

struct Header {
  long line = 0;
  std::string dtm_type, dtm_layer, dtm_workspace;
  std::string stream_layer, stream_workspace;
  std::string cross_section_layer, cross_section_workspace;
  std::string number_of_reaches, number_of_cross_sections, number_of_profiles;
  std::string xmin, ymin, xmax, ymax;
  std::string map_projection, projection_zone, datum, map_units, vertical_datum;
  std::vector<Profile> profiles;
  // Every other header item: element name and text (PROJECTTITLE, ...).
  std::vector<std::pair<std::string, std::string>> other_items;
};

struct EndPoint {
  Vertex point;
  std::string id;
  long line = 0;
};

struct Reach {
  std::string stream, reach, from_point, to_point;
  std::vector<Vertex> center_line;  // the first CenterLine; m = station
  int center_lines = 0;             // how many the document gave
  long line = 0;
};

struct ProfileValue {
  std::string profile_id;
  Number value;
  long line = 0;
};

struct WaterExtent {
  std::string profile_id;
  std::vector<Vertex> points;  // two in a well-formed export
  long line = 0;
};

struct Velocity {
  std::string profile_id;
  Number along, velocity;
  long line = 0;
};

struct LeveePosition {
  std::string levee_id;
  Number along, elevation;
  long line = 0;
};

struct IneffectivePosition {
  bool complete = false;  // false for <IneffectivePoint/> without attributes
  std::string area_id;
  Number begin, end, elevation;
  long line = 0;
};

struct CrossSection {
  std::string stream, reach;
  std::string interp;        // "Y", "N" or whatever the document holds
  std::string station_text;  // as written
  Number station;
  std::vector<Vertex> cut_line;      // the first CutLine (X, Y)
  std::vector<Vertex> surface_line;  // the first SurfaceLine (X, Y, Z)
  int cut_lines = 0, surface_lines = 0;
  Number reach_left, reach_channel, reach_right;
  // Bank fractions; both empty when the document gave none (its default
  // forms, see docs/riz2aro-format.md). The texts are kept for messages.
  Number left_bank, right_bank;
  std::string left_bank_text, right_bank_text;
  long bank_line = 0;
  std::vector<ProfileValue> water_elevations;
  std::vector<WaterExtent> water_extents;
  std::vector<Velocity> velocities;
  std::vector<LeveePosition> levee_positions;
  std::vector<IneffectivePosition> ineffective_positions;
  long line = 0;

  // Empties every member, keeping the capacity of the lists.
  void Clear();
};

struct ProfileLimits {
  Profile profile;  // the first Profile element; empty texts when none
  std::vector<std::vector<Vertex>> polygons;
  long line = 0;
};

struct Levee {
  std::string levee_id;
  std::vector<Vertex> surface_line;  // X, Y, Z
  long line = 0;
};

struct IneffectiveArea {
  std::string area_id;
  std::vector<Vertex> polygon;
  long line = 0;
};

// One block of a StorageAreas element, in document order.
struct StorageBlock {
  enum class Kind { kPolygon, kElevationVolume, kTerrain };
  Kind kind = Kind::kPolygon;
  std::vector<Vertex> points;
  long line = 0;
};

enum class Section {
  kHeader,
  kStreamNetwork,
  kCrossSections,
  kBoundaries,
  kLevees,
  kIneffectiveAreas,
  kStorageAreas,
};

// What the reader hands on, in document order. The references are valid for
// the call only.
class RiverModelSink {
 public:
  virtual ~RiverModelSink() = default;
  // At the start of each section element (before its content).
  virtual void OnSection(Section section, long line) = 0;
  virtual void OnHeader(const Header& header) = 0;
  virtual void OnEndPoint(const EndPoint& end_point) = 0;
  virtual void OnReach(const Reach& reach) = 0;
  virtual void OnCrossSection(const CrossSection& cross_section) = 0;
  virtual void OnProfileLimits(const ProfileLimits& limits) = 0;
  virtual void OnLevee(const Levee& levee) = 0;
  virtual void OnIneffectiveArea(const IneffectiveArea& area) = 0;
  virtual void OnStorageBlock(const StorageBlock& block) = 0;
};
