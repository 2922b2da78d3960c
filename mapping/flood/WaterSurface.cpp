#include "mapping/flood/WaterSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

const Number& WseOf(const FloodSection& section, size_t profile) {
  static const Number kNone;
  return profile < section.wse.size() ? section.wse[profile] : kNone;
}

double Distance(XY a, XY b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The union of two ascending lists of fractions, values closer than a
// billionth of the length taken as one.
std::vector<double> MergedFractions(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> all;
  all.reserve(a.size() + b.size());
  std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(all));
  std::vector<double> merged;
  for (double f : all) {
    if (merged.empty() || f - merged.back() > 1e-9) merged.push_back(f);
  }
  merged.back() = 1.0;
  return merged;
}

constexpr uint32_t kNoLine = UINT32_MAX;

VelocityLine VelocityLineOf(const FloodSection& section, size_t profile) {
  VelocityLine line;
  if (profile >= section.velocity.size()) return line;
  for (const VelocityPoint& point : section.velocity[profile]) {
    line.fractions.push_back(point.along);
    line.values.push_back(point.value);
  }
  return line;
}

}  // namespace

std::vector<std::pair<size_t, size_t>> SectionPairs(const FloodModel& model, size_t profile) {
  // Each reach's sections with a number for the profile, upstream first.
  std::vector<std::vector<size_t>> by_reach(model.reaches.size());
  for (size_t i = 0; i < model.sections.size(); ++i) {
    if (WseOf(model.sections[i], profile)) by_reach[model.sections[i].reach].push_back(i);
  }
  for (auto& list : by_reach) {
    std::stable_sort(list.begin(), list.end(), [&](size_t a, size_t b) {
      return model.sections[a].station > model.sections[b].station;
    });
  }
  std::vector<std::pair<size_t, size_t>> pairs;
  for (const auto& list : by_reach) {
    for (size_t i = 0; i + 1 < list.size(); ++i) pairs.emplace_back(list[i], list[i + 1]);
  }
  for (size_t r = 0; r < model.reaches.size(); ++r) {
    const std::string& end = model.reaches[r].to_point;
    if (end.empty() || by_reach[r].empty()) continue;
    for (size_t s = 0; s < model.reaches.size(); ++s) {
      if (s != r && model.reaches[s].from_point == end && !by_reach[s].empty()) {
        pairs.emplace_back(by_reach[r].back(), by_reach[s].front());
      }
    }
  }
  return pairs;
}

void JoinCutLines(const std::vector<XY>& a, double wse_a, const std::vector<XY>& b, double wse_b,
                  const PointMap& to_grid, std::vector<SurfaceTriangle>& out,
                  std::vector<PieceSpan>* spans) {
  // Two lines that do not cross make a quadrilateral whose diagonals are
  // longer together than either pair of opposite sides: pairing the ends
  // the other way round would twist the strip.
  const bool reversed = Distance(a.front(), b.front()) + Distance(a.back(), b.back()) >
                        Distance(a.front(), b.back()) + Distance(a.back(), b.front());
  std::vector<XY> b_line(b);
  if (reversed) std::reverse(b_line.begin(), b_line.end());
  const std::vector<double> fractions =
      MergedFractions(VertexFractions(a), VertexFractions(b_line));
  std::vector<XY> on_a = PointsAtFractions(a, fractions);
  std::vector<XY> on_b = PointsAtFractions(b_line, fractions);
  for (XY& p : on_a) p = to_grid(p);
  for (XY& p : on_b) p = to_grid(p);
  for (size_t i = 0; i + 1 < fractions.size(); ++i) {
    const SurfaceVertex a0{on_a[i], wse_a}, a1{on_a[i + 1], wse_a};
    const SurfaceVertex b0{on_b[i], wse_b}, b1{on_b[i + 1], wse_b};
    // Both halves carry the whole piece: the planes of the halves alone
    // would bend every level line at the diagonal, which in a bend puts the
    // water low (or high) between every pair of cut lines.
    const SurfacePiece piece{a0.at, a1.at, b0.at, b1.at, wse_a, wse_b};
    out.push_back({{a0, a1, b0}, piece});
    out.push_back({{a1, b1, b0}, piece});
    if (spans) {
      auto on_b = [reversed](double f) { return reversed ? 1 - f : f; };
      spans->push_back(
          {fractions[i], fractions[i + 1], on_b(fractions[i]), on_b(fractions[i + 1])});
    }
  }
}

ProfileSurface BuildWaterSurface(const FloodModel& model, size_t profile, const PointMap& to_grid,
                                 bool velocity) {
  ProfileSurface surface;
  // Per section, its line in surface.velocity (made when first joined).
  std::vector<uint32_t> line_of(velocity ? model.sections.size() : 0, kNoLine);
  auto line = [&](size_t section) {
    if (line_of[section] == kNoLine) {
      line_of[section] = static_cast<uint32_t>(surface.velocity.lines.size());
      surface.velocity.lines.push_back(VelocityLineOf(model.sections[section], profile));
    }
    return line_of[section];
  };
  std::vector<PieceSpan> spans;
  for (const auto& [first, second] : SectionPairs(model, profile)) {
    const FloodSection& a = model.sections[first];
    const FloodSection& b = model.sections[second];
    spans.clear();
    JoinCutLines(a.cut_line, *WseOf(a, profile), b.cut_line, *WseOf(b, profile), to_grid,
                 surface.triangles, velocity ? &spans : nullptr);
    if (!velocity) continue;
    const uint32_t line_a = line(first), line_b = line(second);
    for (const PieceSpan& span : spans) {
      const PieceVelocity piece{line_a, line_b, span.fa0, span.fa1, span.fb0, span.fb1};
      surface.velocity.triangles.push_back(piece);
      surface.velocity.triangles.push_back(piece);
    }
  }
  for (size_t i = 0; i < model.sections.size(); ++i) {
    const FloodSection& section = model.sections[i];
    if (!WseOf(section, profile)) continue;
    ++surface.sections;
    if (velocity && (profile >= section.velocity.size() || section.velocity[profile].empty())) {
      if (surface.sections_without_velocity++ == 0) surface.first_without_velocity = i;
    }
    std::vector<XY> channel = StretchBetween(section.cut_line, section.left_bank.value_or(0.0),
                                             section.right_bank.value_or(1.0));
    for (size_t i = 0; i + 1 < channel.size(); ++i) {
      surface.channel.push_back({to_grid(channel[i]), to_grid(channel[i + 1])});
    }
    if (channel.size() == 1) surface.channel.push_back({to_grid(channel[0]), to_grid(channel[0])});
  }
  if (profile < model.bounds.size()) {
    for (const std::vector<XY>& ring : model.bounds[profile]) {
      std::vector<XY> mapped;
      mapped.reserve(ring.size());
      for (const XY& p : ring) mapped.push_back(to_grid(p));
      surface.bounds.push_back(std::move(mapped));
    }
  }
  return surface;
}
