// The terrain model held against the export's own ground: the ground lines
// of its cross sections (X, Y, Z along each cut line) against the terrain
// model's cells under them, as the strips pass. A factor near 3.28 or 0.3048
// between them (a terrain model in metres under a model in feet, or the
// other way, without --z-factor) or a large constant offset (another
// vertical datum) stops the run with what was found and which option helps,
// before any output is written; a wide disagreement without such a pattern
// (ten times what the same ground allows) is a warning.
#pragma once

#include <string>
#include <vector>

#include "mapping/geometry/GridGeometry.h"
#include "mapping/geometry/Polyline.h"

class Warnings;

// A point of a ground line: where it lies on the grid, the export's ground
// there, and (once the strip has passed) the terrain model's ground times
// the z-factor.
struct GroundSample {
  XY at;
  double export_z = 0;
  double terrain_z = 0;
  bool on_terrain = false;
};

struct TerrainFinding {
  enum class Kind { kAgree, kTooFew, kFactor, kOffset, kDisagree } kind = Kind::kTooFew;
  size_t points = 0;  // pairs compared
  double factor = 1;  // kFactor: the export's ground over the terrain model's
  double offset = 0;  // kOffset: the export's ground minus the terrain model's; else the median
                      // distance between them
};

// Fewer pairs than this are too few to tell anything.
constexpr size_t kMinGroundPairs = 5;

// What the pairs of `samples` that lie on the terrain show.
TerrainFinding JudgeTerrain(const std::vector<GroundSample>& samples);

// The message for `finding` under `z_factor` (the one the run used); empty
// when the terrain agrees or there are too few points.
std::string TerrainMessage(const TerrainFinding& finding, double z_factor);

class TerrainCheck {
 public:
  // `samples` in grid coordinates. `stop`: a factor or offset stops the run
  // (else it is a warning). `warnings` must remain live; `terrain` names the
  // terrain model in messages.
  TerrainCheck(std::vector<GroundSample> samples, double z_factor, bool stop, Warnings& warnings,
               std::string terrain);

  // The ground of `strip` as read (before the z-factor): valid[i] is 0
  // where there is none.
  void AddStrip(const Strip& strip, const float* ground, const uint8_t* valid);
  // Throws MapError, or warns, for what the samples show.
  void Finish();

 private:
  std::vector<GroundSample> samples_;  // by row
  size_t next_ = 0;                    // the first sample not yet passed
  double z_factor_;
  bool stop_;
  Warnings& warnings_;
  std::string terrain_;
};
