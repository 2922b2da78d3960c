#include "mapping/flood/HazardScheme.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr double kBeyond = std::numeric_limits<double>::infinity();

// One class of a scheme as its table states it: the limits a cell keeps to
// be in it (the first class whose limits it keeps), its label, what it means
// and its colour.
struct ClassRow {
  HazardLimits limits;
  const char* label;
  const char* meaning;
  uint8_t r, g, b;
};

struct SchemeTable {
  HazardScheme scheme;
  const char* name;
  const char* title;
  std::vector<ClassRow> rows;
};

// The AIDR guideline's combined hazard curves: D, V and D*V at or below the
// limits; H6 beyond H5.
const SchemeTable kAidr = {
    HazardScheme::kAidr,
    "aidr",
    "AIDR 7-3 combined hazard curves (H1-H6)",
    {{{0.3, 2.0, 0.3, kBeyond}, "H1", "generally safe for vehicles, people and buildings", 26, 150,
      65},
     {{0.5, 2.0, 0.6, kBeyond}, "H2", "unsafe for small vehicles", 166, 217, 106},
     {{1.2, 2.0, 0.6, kBeyond}, "H3", "unsafe for vehicles, children and the elderly", 255, 255,
      153},
     {{2.0, 2.0, 1.0, kBeyond}, "H4", "unsafe for vehicles and people", 253, 174, 97},
     {{4.0, 4.0, 4.0, kBeyond},
      "H5",
      "unsafe for vehicles and people; buildings vulnerable to structural damage",
      215,
      25,
      28},
     {{kBeyond, kBeyond, kBeyond, kBeyond},
      "H6",
      "unsafe for vehicles and people; all buildings vulnerable to failure",
      122,
      1,
      119}}};

// The UK hazard rating's classes: the rating below the first limit, at or
// below the others; the descriptions name the limits.
const SchemeTable kUk = {HazardScheme::kUk,
                         "uk",
                         "UK hazard rating D(V+0.5)+DF (FD2320)",
                         {{{kBeyond, kBeyond, kBeyond, 0.75}, "low", "caution", 255, 255, 153},
                          {{kBeyond, kBeyond, kBeyond, 1.25}, "moderate", "danger for some", 253,
                           174, 97},
                          {{kBeyond, kBeyond, kBeyond, 2.0}, "significant", "danger for most",
                           215, 25, 28},
                          {{kBeyond, kBeyond, kBeyond, kBeyond}, "extreme", "danger for all", 122,
                           1, 119}}};

// The debris factor of the UK method (its table for woodland): the first row
// whose depth and velocity the water keeps to.
const struct {
  double depth, velocity, factor;
} kDebris[] = {{0.25, 2.0, 0.0}, {0.75, 2.0, 0.5}, {kBeyond, kBeyond, 1.0}};

const SchemeTable& TableOf(HazardScheme scheme) {
  return scheme == HazardScheme::kAidr ? kAidr : kUk;
}

// Grids hold single-precision numbers, and feet are converted: a value on a
// limit may come a few parts in ten million above it, and still counts as on it.
bool AtMost(double value, double limit) { return value <= limit * (1 + 1e-6); }

double DebrisFactor(double depth, double velocity) {
  for (const auto& row : kDebris) {
    if (AtMost(depth, row.depth) && AtMost(velocity, row.velocity)) return row.factor;
  }
  return 1.0;
}

// "0.75", "2.0": a limit as the descriptions write it.
std::string LimitText(double limit) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", limit);
  std::string shown = text;
  if (shown.find('.') == std::string::npos) shown += ".0";
  return shown;
}

// The description of the UK class `k`: its range of the rating, then what
// it means.
std::string RatingDescription(const std::vector<ClassRow>& rows, size_t k) {
  const double limit = rows[k].limits.rating;
  std::string range;
  if (k == 0) {
    range = "HR < " + LimitText(limit);
  } else if (std::isinf(limit)) {
    range = "HR > " + LimitText(rows[k - 1].limits.rating);
  } else {
    range = "HR " + LimitText(rows[k - 1].limits.rating) + " to " + LimitText(limit);
  }
  return range + ": " + rows[k].meaning;
}

std::vector<HazardClass> ClassesOf(const SchemeTable& table) {
  std::vector<HazardClass> classes;
  for (size_t k = 0; k < table.rows.size(); ++k) {
    const ClassRow& row = table.rows[k];
    classes.push_back({static_cast<uint8_t>(k + 1), row.label,
                       table.scheme == HazardScheme::kUk ? RatingDescription(table.rows, k)
                                                         : std::string(row.meaning),
                       row.r, row.g, row.b, row.limits});
  }
  return classes;
}

}  // namespace

std::optional<HazardScheme> HazardSchemeNamed(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const SchemeTable* table : {&kAidr, &kUk}) {
    if (lower == table->name) return table->scheme;
  }
  return std::nullopt;
}

std::string HazardSchemeName(HazardScheme scheme) { return TableOf(scheme).name; }

std::string HazardSchemeTitle(HazardScheme scheme) { return TableOf(scheme).title; }

const std::vector<HazardClass>& HazardClasses(HazardScheme scheme) {
  static const std::vector<HazardClass> kAidrClasses = ClassesOf(kAidr);
  static const std::vector<HazardClass> kUkClasses = ClassesOf(kUk);
  return scheme == HazardScheme::kAidr ? kAidrClasses : kUkClasses;
}

uint8_t HazardClassifier::Classify(double depth, double velocity) const {
  if (!(depth > 0) || std::isnan(velocity)) return 0;
  const double d = depth * metres_, v = std::fabs(velocity) * metres_;
  const std::vector<HazardClass>& classes = HazardClasses(scheme_);
  if (scheme_ == HazardScheme::kAidr) {
    for (const HazardClass& c : classes) {
      const HazardLimits& limit = c.limits;
      if (AtMost(d, limit.depth) && AtMost(v, limit.velocity) && AtMost(d * v, limit.product)) {
        return c.value;
      }
    }
    return classes.back().value;
  }
  const double rating = d * (v + 0.5) + DebrisFactor(d, v);
  // The lowest class is below its limit; the others at or below theirs.
  if (rating < classes.front().limits.rating * (1 - 1e-6)) return classes.front().value;
  for (size_t k = 1; k < classes.size(); ++k) {
    if (AtMost(rating, classes[k].limits.rating)) return classes[k].value;
  }
  return classes.back().value;
}
