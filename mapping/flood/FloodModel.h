// What a flood map needs of the river model, collected from the reader: the
// profiles, the reaches with their end points, the cut lines of the cross
// sections with their water surface elevations and bank positions, and the
// bounds of each profile, and a few points of each ground line to hold the
// terrain model against, and the velocities along each cut line.
// Coordinates are the export's; everything else the document holds (levees,
// roughness, ...) is left out, so the model stays small beside the terrain it
// is mapped onto.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mapping/geometry/Polyline.h"
#include "mapping/input/RiverModel.h"

class Warnings;

struct FloodReach {
  std::string stream, reach;
  std::string from_point, to_point;  // end point IDs, trimmed; empty when not given
  std::vector<XY> center_line;       // empty when the network has no usable one
  long line = 0;                     // 0: only named by cross sections
};

// A point of a cross section's ground line: where it lies, and its ground
// elevation in the export's units.
struct GroundPoint {
  XY at;
  double z = 0;
};

// A velocity of a profile at a fraction of a cut line, in the export's units
// (metres or feet per second).
struct VelocityPoint {
  double along = 0;
  double value = 0;
};

// The most ground-line points a section keeps (spread along the line).
constexpr size_t kGroundPointsPerSection = 16;

struct FloodSection {
  size_t reach = 0;  // index into FloodModel::reaches
  double station = 0;
  std::string station_text;
  std::vector<XY> cut_line;                     // at least two points, length > 0
  std::optional<double> left_bank, right_bank;  // fractions of the cut line
  std::vector<Number> wse;                      // per profile (index into FloodModel::profiles)
  // Per profile, its velocities along the cut line by fraction, ascending;
  // points whose fraction or value is no number are left out.
  std::vector<std::vector<VelocityPoint>> velocity;
  std::vector<GroundPoint> ground;  // points of its ground line with X, Y and Z
  long line = 0;

  // "cross section Cedar Creek / Upper / 10500", for messages.
  std::string Name(const std::vector<FloodReach>& reaches) const;
};

struct FloodModel {
  bool has_header = false;
  long header_line = 0;
  std::string map_projection, projection_zone, datum, map_units;  // of the first header
  std::vector<Profile> profiles;                                  // every header's, in order
  std::vector<FloodReach> reaches;
  std::vector<FloodSection> sections;
  // Per profile: the rings of its bounds (each without its closing point);
  // empty when the export has none for it.
  std::vector<std::vector<std::vector<XY>>> bounds;
};

// The sink that collects a FloodModel. A cross section whose cut line cannot
// be placed (missing, fewer than two points, a coordinate that is no number,
// no length) or whose station is no number stops the run: a flood map
// without it would be silently wrong. Unusable bounds rings and center-line
// points are left out with a warning.
class FloodModelBuilder : public RiverModelSink {
 public:
  // `source` names the input in messages; `warnings` must remain live.
  FloodModelBuilder(FloodModel& model, Warnings& warnings, std::string source);
  FloodModelBuilder(const FloodModelBuilder&) = delete;
  FloodModelBuilder& operator=(const FloodModelBuilder&) = delete;

  void OnSection(Section, long) override {}
  void OnHeader(const Header& header) override;
  void OnEndPoint(const EndPoint&) override {}
  void OnReach(const Reach& reach) override;
  void OnCrossSection(const CrossSection& cross_section) override;
  void OnProfileLimits(const ProfileLimits& limits) override;
  void OnLevee(const Levee&) override {}
  void OnIneffectiveArea(const IneffectiveArea&) override {}
  void OnStorageBlock(const StorageBlock&) override {}

 private:
  size_t ReachIndex(const std::string& stream, const std::string& reach);

  FloodModel& model_;
  Warnings& warnings_;
  std::string source_;
  std::unordered_map<std::string, size_t> reach_index_;    // stream + '\0' + reach
  std::unordered_map<std::string, size_t> profile_index_;  // profile ID
};
