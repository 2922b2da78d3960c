#include "mapping/flood/HazardScheme.h"

#include <cctype>
#include <cmath>

namespace {

struct AidrLimit {
  double depth, velocity, product;
};

// H1..H5; H6 beyond the last.
constexpr AidrLimit kAidrLimits[] = {
    {0.3, 2.0, 0.3}, {0.5, 2.0, 0.6}, {1.2, 2.0, 0.6}, {2.0, 2.0, 1.0}, {4.0, 4.0, 4.0}};

// Grids hold single-precision numbers, and feet are converted: a value on a
// limit may come a few parts in ten million above it, and still counts as on it.
bool AtMost(double value, double limit) { return value <= limit * (1 + 1e-6); }

double DebrisFactor(double depth, double velocity) {
  if (!AtMost(depth, 0.75) || !AtMost(velocity, 2.0)) return 1.0;
  if (!AtMost(depth, 0.25)) return 0.5;
  return 0.0;
}

}  // namespace

std::optional<HazardScheme> HazardSchemeNamed(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "aidr") return HazardScheme::kAidr;
  if (lower == "uk") return HazardScheme::kUk;
  return std::nullopt;
}

std::string HazardSchemeName(HazardScheme scheme) {
  return scheme == HazardScheme::kAidr ? "aidr" : "uk";
}

std::string HazardSchemeTitle(HazardScheme scheme) {
  return scheme == HazardScheme::kAidr ? "AIDR 7-3 combined hazard curves (H1-H6)"
                                       : "UK hazard rating D(V+0.5)+DF (FD2320)";
}

const std::vector<HazardClass>& HazardClasses(HazardScheme scheme) {
  static const std::vector<HazardClass> kAidr = {
      {1, "H1", "generally safe for vehicles, people and buildings", 26, 150, 65},
      {2, "H2", "unsafe for small vehicles", 166, 217, 106},
      {3, "H3", "unsafe for vehicles, children and the elderly", 255, 255, 153},
      {4, "H4", "unsafe for vehicles and people", 253, 174, 97},
      {5, "H5", "unsafe for vehicles and people; buildings vulnerable to structural damage", 215,
       25, 28},
      {6, "H6", "unsafe for vehicles and people; all buildings vulnerable to failure", 122, 1,
       119}};
  static const std::vector<HazardClass> kUk = {
      {1, "low", "HR < 0.75: caution", 255, 255, 153},
      {2, "moderate", "HR 0.75 to 1.25: danger for some", 253, 174, 97},
      {3, "significant", "HR 1.25 to 2.0: danger for most", 215, 25, 28},
      {4, "extreme", "HR > 2.0: danger for all", 122, 1, 119}};
  return scheme == HazardScheme::kAidr ? kAidr : kUk;
}

uint8_t HazardClassifier::Classify(double depth, double velocity) const {
  if (!(depth > 0) || std::isnan(velocity)) return 0;
  const double d = depth * metres_, v = std::fabs(velocity) * metres_;
  if (scheme_ == HazardScheme::kAidr) {
    for (uint8_t k = 0; k < 5; ++k) {
      const AidrLimit& limit = kAidrLimits[k];
      if (AtMost(d, limit.depth) && AtMost(v, limit.velocity) && AtMost(d * v, limit.product)) {
        return k + 1;
      }
    }
    return 6;
  }
  const double rating = d * (v + 0.5) + DebrisFactor(d, v);
  if (rating < 0.75 * (1 - 1e-6)) return 1;
  if (AtMost(rating, 1.25)) return 2;
  if (AtMost(rating, 2.0)) return 3;
  return 4;
}
