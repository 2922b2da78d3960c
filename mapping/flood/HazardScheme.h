// Hazard classes of flood water from its depth D and velocity V:
//
// - "aidr" (the default): the six combined hazard curves of the Australian
//   guideline (AIDR Guideline 7-3, Flood Hazard, 2017). A cell is in the
//   first class H1..H5 whose limits it keeps (D, V and D*V at or below
//   them), else H6:
//     H1  D <= 0.3 m, V <= 2.0 m/s, D*V <= 0.3 m2/s  generally safe
//     H2  D <= 0.5,   V <= 2.0,     D*V <= 0.6       unsafe for small vehicles
//     H3  D <= 1.2,   V <= 2.0,     D*V <= 0.6       unsafe for vehicles, children, the elderly
//     H4  D <= 2.0,   V <= 2.0,     D*V <= 1.0       unsafe for vehicles and people
//     H5  D <= 4.0,   V <= 4.0,     D*V <= 4.0       buildings vulnerable to structural damage
//     H6  beyond                                     all buildings vulnerable to failure
// - "uk": the hazard rating HR = D * (V + 0.5) + DF of the UK's flood risks
//   to people method (FD2320/FD2321), with the debris factor DF = 0 for
//   D <= 0.25 m, 0.5 for D <= 0.75 m, 1 for deeper water or V > 2 m/s (the
//   method's table for woodland; a conservative middle between pasture and
//   urban land), in four classes: low HR < 0.75, moderate HR <= 1.25,
//   significant HR <= 2.0, extreme beyond.
//
// Depths and velocities in feet are converted first. Class values start at
// 1; 0 is no data (dry, or no velocity known).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class HazardScheme { kAidr, kUk };

// What keeps a cell in a class, in metres and seconds: the AIDR limits of D,
// V and D*V (at or below each), or the UK rating's upper limit; infinite
// where the class has none.
struct HazardLimits {
  double depth, velocity, product, rating;
};

// A class as its scheme's table states it: the classifier, the grids' class
// names, the legends and the summary's columns all read it from there.
struct HazardClass {
  uint8_t value = 0;
  std::string label;        // "H1", "low"
  std::string description;  // what it means
  uint8_t r = 0, g = 0, b = 0;
  HazardLimits limits = {};
};

// The scheme that `name` names ("aidr", "uk"; any case), or nothing.
std::optional<HazardScheme> HazardSchemeNamed(const std::string& name);
// "aidr", "uk".
std::string HazardSchemeName(HazardScheme scheme);
// A line for messages and band descriptions.
std::string HazardSchemeTitle(HazardScheme scheme);

// The scheme's classes, class 1 first.
const std::vector<HazardClass>& HazardClasses(HazardScheme scheme);

// Classifies cells of depth and velocity given in a unit of
// `metres_per_unit` metres (and that unit per second).
class HazardClassifier {
 public:
  HazardClassifier(HazardScheme scheme, double metres_per_unit)
      : scheme_(scheme), metres_(metres_per_unit) {}
  // The class of water `depth` deep flowing at `velocity`; 0 when the cell
  // is dry (depth not above 0) or either is not a number.
  uint8_t Classify(double depth, double velocity) const;

 private:
  HazardScheme scheme_;
  double metres_;
};
