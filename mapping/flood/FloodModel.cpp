#include "mapping/flood/FloodModel.h"

#include <algorithm>

#include "mapping/core/MapError.h"
#include "mapping/core/Warnings.h"
#include "mapping/input/DocumentNumber.h"

namespace {

// The coordinate that `vertex` lacks ("X", "Y"), or nullptr.
const char* MissingXY(const Vertex& vertex) {
  if (!vertex.x) return "X";
  if (!vertex.y) return "Y";
  return nullptr;
}

std::string Trimmed(std::string_view text) { return std::string(TrimSpace(text)); }

// A sample of the ground line, spread along it; points without a number
// for X, Y or Z are passed over (the ground is only compared).
std::vector<GroundPoint> SampledGround(const CrossSection& xs) {
  std::vector<GroundPoint> ground, sample;
  for (const Vertex& vertex : xs.surface_line) {
    if (vertex.x && vertex.y && vertex.z) ground.push_back({{*vertex.x, *vertex.y}, *vertex.z});
  }
  const size_t keep = std::min(ground.size(), kGroundPointsPerSection);
  for (size_t k = 0; k < keep; ++k) {
    sample.push_back(ground[keep > 1 ? k * (ground.size() - 1) / (keep - 1) : 0]);
  }
  return sample;
}

// The water surface and the velocities (sorted along the cut line) of each
// of `profiles` profiles at `xs`, by their IDs in `index`.
void ReadProfileValues(const CrossSection& xs,
                       const std::unordered_map<std::string, size_t>& index, size_t profiles,
                       FloodSection& section) {
  section.wse.resize(profiles);
  for (const ProfileValue& value : xs.water_elevations) {
    auto found = index.find(value.profile_id);
    if (found != index.end()) section.wse[found->second] = value.value;
  }
  section.velocity.resize(profiles);
  for (const Velocity& velocity : xs.velocities) {
    auto found = index.find(velocity.profile_id);
    if (velocity.profile_id.empty() || found == index.end()) continue;
    const std::optional<double> along =
        velocity.along ? FractionOnLine(*velocity.along) : std::nullopt;
    if (along && velocity.velocity) {
      section.velocity[found->second].push_back({*along, *velocity.velocity});
    }
  }
  for (auto& points : section.velocity) {
    std::stable_sort(
        points.begin(), points.end(),
        [](const VelocityPoint& a, const VelocityPoint& b) { return a.along < b.along; });
  }
}

}  // namespace

std::string FloodSection::Name(const std::vector<FloodReach>& reaches) const {
  const FloodReach& owner = reaches[reach];
  return "cross section " + owner.stream + " / " + owner.reach + " / " + Trimmed(station_text);
}

FloodModelBuilder::FloodModelBuilder(FloodModel& model, Warnings& warnings, std::string source)
    : model_(model), warnings_(warnings), source_(std::move(source)) {}

size_t FloodModelBuilder::ReachIndex(const std::string& stream, const std::string& reach) {
  std::string key = stream + '\0' + reach;
  auto [found, added] = reach_index_.try_emplace(key, model_.reaches.size());
  if (added) {
    model_.reaches.emplace_back();
    model_.reaches.back().stream = stream;
    model_.reaches.back().reach = reach;
  }
  return found->second;
}

void FloodModelBuilder::OnHeader(const Header& header) {
  if (!model_.has_header) {
    model_.has_header = true;
    model_.header_line = header.line;
    model_.map_projection = header.map_projection;
    model_.projection_zone = header.projection_zone;
    model_.datum = header.datum;
    model_.map_units = header.map_units;
  }
  for (const Profile& profile : header.profiles) {
    profile_index_.try_emplace(profile.id, model_.profiles.size());
    model_.profiles.push_back(profile);
    model_.bounds.emplace_back();
  }
}

void FloodModelBuilder::OnReach(const Reach& reach) {
  FloodReach& out = model_.reaches[ReachIndex(reach.stream, reach.reach)];
  if (out.line != 0) {
    warnings_.Add(source_, reach.line,
                  "reach " + reach.stream + " / " + reach.reach +
                      " is listed twice: its second entry is ignored");
    return;
  }
  out.line = reach.line;
  out.from_point = Trimmed(reach.from_point);
  out.to_point = Trimmed(reach.to_point);
  // The center line is only drawn on the preview: a point that cannot be
  // placed leaves the line out, not the reach.
  for (const Vertex& vertex : reach.center_line) {
    if (const char* missing = MissingXY(vertex)) {
      warnings_.Add(source_, vertex.line,
                    std::string("center-line point without a numeric ") + missing +
                        ": the center line of reach " + reach.stream + " / " + reach.reach +
                        " is not drawn");
      out.center_line.clear();
      return;
    }
    out.center_line.push_back({*vertex.x, *vertex.y});
  }
}

void FloodModelBuilder::OnCrossSection(const CrossSection& xs) {
  FloodSection section;
  section.reach = ReachIndex(xs.stream, xs.reach);
  section.station_text = xs.station_text;
  section.line = xs.line;
  const std::string what = section.Name(model_.reaches);
  if (!xs.station) {
    throw MapError(source_, xs.line,
                   what +
                       ": the station is no number, so the section has no place among its "
                       "neighbours");
  }
  section.station = *xs.station;
  for (const Vertex& vertex : xs.cut_line) {
    if (const char* missing = MissingXY(vertex)) {
      throw MapError(source_, vertex.line,
                     what + ": a cut-line point without a numeric " + missing);
    }
    section.cut_line.push_back({*vertex.x, *vertex.y});
  }
  if (section.cut_line.size() < 2) {
    throw MapError(source_, xs.line,
                   what + ": its cut line has " + std::to_string(section.cut_line.size()) +
                       (section.cut_line.size() == 1 ? " point" : " points") +
                       "; a flood map needs at least two");
  }
  if (!(Length2D(section.cut_line) > 0)) {
    throw MapError(source_, xs.line, what + ": its cut line has no length");
  }
  if (xs.cut_lines > 1) warnings_.Add(source_, xs.line, what + ": only its first cut line is used");

  const struct {
    const Number& fraction;
    const std::string& text;
    std::optional<double>& out;
    const char* side;
  } banks[] = {{xs.left_bank, xs.left_bank_text, section.left_bank, "left"},
               {xs.right_bank, xs.right_bank_text, section.right_bank, "right"}};
  for (const auto& bank : banks) {
    bank.out = bank.fraction ? FractionOnLine(*bank.fraction) : std::nullopt;
    if (!bank.out && !TrimSpace(bank.text).empty()) {
      warnings_.Add(source_, xs.bank_line,
                    std::string(bank.side) + " bank '" + Trimmed(bank.text) +
                        "' is no fraction of the cut line: the channel of " + what +
                        " reaches its " + bank.side + " end");
    }
  }

  section.ground = SampledGround(xs);
  ReadProfileValues(xs, profile_index_, model_.profiles.size(), section);
  model_.sections.push_back(std::move(section));
}

void FloodModelBuilder::OnProfileLimits(const ProfileLimits& limits) {
  auto found = profile_index_.find(limits.profile.id);
  if (limits.profile.id.empty() || found == profile_index_.end()) {
    if (!limits.polygons.empty()) {
      warnings_.Add(source_, limits.line,
                    "bounds of a profile that no header lists ('" + limits.profile.description +
                        "'): ignored");
    }
    return;
  }
  auto& rings = model_.bounds[found->second];
  for (const std::vector<Vertex>& polygon : limits.polygons) {
    std::vector<XY> ring;
    const char* missing = nullptr;
    long line = limits.line;
    for (const Vertex& vertex : polygon) {
      if ((missing = MissingXY(vertex))) {
        line = vertex.line;
        break;
      }
      ring.push_back({*vertex.x, *vertex.y});
    }
    // The export does not repeat the first point at the end; a ring that does
    // loses the repetition here.
    if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
    const std::string what = "a bounds polygon of profile " + limits.profile.description;
    if (missing) {
      warnings_.Add(source_, line,
                    what + " has a point without a numeric " + missing + ": left out");
    } else if (ring.size() < 3) {
      warnings_.Add(source_, line, what + " has fewer than three points: left out");
    } else {
      rings.push_back(std::move(ring));
    }
  }
}
