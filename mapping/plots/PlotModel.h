// What the plots show of the river model, in plain numbers: each cross
// section's ground line as station along its cut line against elevation,
// with its banks, levees, ineffective flow areas and each profile's water
// surface; and per reach, the stations of its sections with the channel
// invert, the bank elevations and each profile's water surface elevation.
//
// Stations along a cut line are distances in the plane from its first
// point, in the export's length unit: fractions of the cut line (banks,
// levees, ineffective areas) times its 2-D length, and the points of the
// ground line and of the water surface extents taken square across to the
// cut line. Elevations are the export's. Numbers the export leaves blank
// are empty, never 0.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mapping/input/ProfileNames.h"
#include "mapping/input/RiverModel.h"

// A profile as the plots name it.
struct PlotProfile {
  std::string id, alias, description;
  // "Max WS - 100yr (P002)": the description (or alias) and the ID, as
  // summary.csv and the run's description name profiles.
  std::string label;
};


// "ft" or "m" from the header's UNITS ("US CUSTOMARY", "METRIC", ...);
// empty when it names neither.
std::string LengthUnitOf(const std::string& header_units);

// A point of a ground line: its station along the cut line and its elevation.
struct StationZ {
  double station = 0, z = 0;
  bool operator==(const StationZ&) const = default;
};

// One profile's water surface in a cross section: flat at `wse` from the
// station `left` to `right` (its water surface extents, or where it meets
// the ground either side of the channel's lowest point).
struct SectionWater {
  size_t profile = 0;  // index into the plots' profiles
  double wse = 0;
  double left = 0, right = 0;
  bool from_extents = false;  // else from the ground line
};

struct SectionLevee {
  std::string id;
  double station = 0;
  std::optional<double> elevation;  // its crest
};

// A stretch of the cut line that is ineffective flow area up to `elevation`.
struct SectionIneffective {
  std::string id;
  double begin = 0, end = 0;  // stations, begin <= end
  std::optional<double> elevation;
};

struct SectionPlot {
  std::string stream, reach;
  std::string station_text;  // the river station as written, trimmed
  double river_station = 0;
  bool interpolated = false;
  long line = 0;
  double length = 0;                            // of the cut line (0: no usable line)
  std::vector<StationZ> ground;                 // by station, rising
  std::optional<double> left_bank, right_bank;  // stations
  std::vector<SectionLevee> levees;
  std::vector<SectionIneffective> ineffective;
  // Per profile of the plots: its water surface elevation.
  std::vector<std::optional<double>> wse;
  // The profiles with an elevation, in their order.
  std::vector<SectionWater> water;
};

// The ground's elevation at `station`, between its points; empty beyond
// its ends or without ground.
std::optional<double> GroundAt(const std::vector<StationZ>& ground, double station);
// The lowest ground between the banks (where the section has both, and
// ground there), else the lowest of the whole line; empty without ground.
std::optional<StationZ> ChannelInvert(const SectionPlot& section);

// A cross section as the profile plot shows it.
struct ProfileStation {
  double river_station = 0;
  std::string station_text;
  bool interpolated = false;
  std::optional<double> invert, left_bank_z, right_bank_z;
  std::vector<std::optional<double>> wse;  // per profile of the plots
};
ProfileStation StationOf(const SectionPlot& section);

// A reach and its sections, in the export's order.
struct ReachProfile {
  std::string stream, reach;
  std::vector<ProfileStation> stations;

  // "Cedar Creek / Upper".
  std::string Name() const { return stream + " / " + reach; }
};

// The plot of `xs`: its profiles' water elevations by their IDs in
// `profile_ids` (one per profile of the plots; others are left out).
// `warnings` gets what cannot be placed, as "what: ..." texts; a cut line
// that cannot be used gives way to the ground line's own course.
SectionPlot SectionPlotOf(const CrossSection& xs, const std::vector<std::string>& profile_ids,
                          std::vector<std::string>* warnings);
