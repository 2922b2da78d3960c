// The terrain model held against the export's own ground: the ground lines
// of its cross sections (X, Y, Z along each cut line) against the terrain
// model's cells under them, as the strips pass. What the differences show
// stops the run before any output is written, with what was found and which
// option helps, or is a warning.
//
// For the n pairs of a ground point z_e and the terrain model's cell under
// it z_t (its elevation times --z-factor), with d = z_e - z_t:
//
//   offset  m = median d             how far and which way the two lie apart
//   misfit  M = median |d|           their distance from each other
//   spread  S = median |d - m|       how far they lie apart once m is taken off
//   allowed T = max(1 unit, 1 % of the median |z_e|)
//
// A ground line and a terrain model of the same ground differ by what the
// cells average away (the slope across a cell) and where the channel's bed
// lies under water in the terrain model; the medians pass over the channel's
// few points, and such differences scatter around 0, so M stays within T.
//
//   factor     M > T, and the ground lines within T of 3.28 or 0.3048 times
//              the terrain model, a quarter of M or less: feet and metres
//              mixed up (or --z-factor where none is needed). Stops the run.
//   offset     |m| >= 0.4 ft (0.12 m; 0.4 in unknown units), and taking it
//              off at least halves the misfit (S <= M / 2: the ground lines
//              lie to one side of the terrain model, not around it), and what
//              is left is no wider than a disagreement (S <= 10 T; wider, it
//              is other ground): one of the two in another vertical datum.
//              Stops the run. Datum shifts worth stopping for start at about
//              0.5 ft or 0.15 m; the floor lies a little below, so that the
//              median's own scatter lets none of them through. The share of
//              the elevation plays no part: 1 % of a valley 700 ft up is 7 ft
//              of water.
//   disagree   M > 10 T without either pattern: another place or other
//              ground. A warning.
//   agree      anything else, rough but centred ground among it (noise of a
//              few units around 0 leaves m near 0 and S near M).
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
  double offset = 0;  // kOffset: m, the export's ground minus the terrain model's; else M, the
                      // median distance between them
  double spread = 0;  // S, what is left of the misfit once m is taken off
};

// Fewer pairs than this are too few to tell anything.
constexpr size_t kMinGroundPairs = 5;

// The smallest offset that stops the run, in `unit` ("m", "ft" or empty:
// not known).
double SmallestDatumOffset(const std::string& unit);

// What the pairs of `samples` that lie on the terrain show, elevations in
// `unit` (FloodUnits::length).
TerrainFinding JudgeTerrain(const std::vector<GroundSample>& samples, const std::string& unit);

// The message for `finding` under `z_factor` (the one the run used), its
// numbers in `unit`; empty when the terrain agrees or there are too few
// points.
std::string TerrainMessage(const TerrainFinding& finding, double z_factor, const std::string& unit);

class TerrainCheck {
 public:
  // `samples` in grid coordinates, elevations in `unit`. `stop`: a factor or
  // offset stops the run (else it is a warning). `warnings` must remain live;
  // `terrain` names the terrain model in messages.
  TerrainCheck(std::vector<GroundSample> samples, double z_factor, const std::string& unit,
               bool stop, Warnings& warnings, std::string terrain);

  // The ground of `strip` as read (before the z-factor): valid[i] is 0
  // where there is none.
  void AddStrip(const Strip& strip, const float* ground, const uint8_t* valid);
  // Throws MapError, or warns, for what the samples show.
  void Finish();

 private:
  std::vector<GroundSample> samples_;  // by row
  size_t next_ = 0;                    // the first sample not yet passed
  double z_factor_;
  std::string unit_;
  bool stop_;
  Warnings& warnings_;
  std::string terrain_;
};
