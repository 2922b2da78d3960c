/*
 * Turns one parsed cross section into stations and elevations ready to plot, and boils such a plot
 * down to its point in a reach's profile. SectionPlotOf does the first in a fixed order: it picks
 * a line to measure along, projects the ground onto it, scales the fractions by its length, and
 * finds each water surface's edges, which needs both ground and banks. StationOf does the second
 * through ChannelInvert and GroundAt, which count on the ground being sorted by station. Values
 * that cannot be worked out stay empty throughout.
 */
#include "mapping/plots/PlotModel.h"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "mapping/geometry/Polyline.h"
#include "mapping/input/DocumentNumber.h"

namespace {

std::string Upper(std::string_view text) {
  std::string upper;
  // The cast matters: toupper is undefined for negative values, which a plain char can hold.
  for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The points of `vertices` with X and Y.
std::vector<XY> PlacedPoints(const std::vector<Vertex>& vertices) {
  std::vector<XY> points;
  for (const Vertex& v : vertices) {
    if (v.x && v.y) points.push_back({*v.x, *v.y});
  }
  return points;
}

// Points that all coincide have no length, so there would be nothing to measure stations along.
bool Usable(const std::vector<XY>& line) { return line.size() >= 2 && Length2D(line) > 0; }

// Where the water surface at `wse` meets the ground either side of the
// point `low` of the ground (the ends of the line where it never does).
std::pair<double, double> GroundCrossings(const std::vector<StationZ>& ground, size_t low,
                                          double wse) {
  // Interpolates between the last point under water and the first above it. With ground at 100 on
  // station 20 and 104 on station 30, a surface at 101 gives t = 0.25 and station 22.5.
  auto crossing = [&](size_t wet, size_t dry) {
    const StationZ& a = ground[wet];
    const StationZ& b = ground[dry];
    const double t = b.z != a.z ? (wse - a.z) / (b.z - a.z) : 0;
    return a.station + std::clamp(t, 0.0, 1.0) * (b.station - a.station);
  };
  double left = ground.front().station, right = ground.back().station;
  // Going outwards from the low point, the first higher ground ends the water, so a hollow beyond
  // it is not counted even if it lies below the surface.
  for (size_t j = low; j > 0; --j) {
    if (ground[j - 1].z > wse) {
      left = crossing(j, j - 1);
      break;
    }
  }
  for (size_t j = low; j + 1 < ground.size(); ++j) {
    if (ground[j + 1].z > wse) {
      right = crossing(j, j + 1);
      break;
    }
  }
  return {left, right};
}

// The index of the lowest point of the ground between the banks (where
// there are points between them), else of the whole line. REQUIRES: ground.
size_t LowestPoint(const SectionPlot& s) {
  std::optional<size_t> lowest;
  // The first pass looks between the banks and is skipped if one is missing; the second takes the
  // whole line and runs only if the first found nothing. Without any ground the result would still
  // be empty at the end, hence the requirement.
  for (int pass = 0; pass < 2 && !lowest; ++pass) {
    const bool banks = pass == 0 && s.left_bank && s.right_bank;
    if (pass == 0 && !banks) continue;
    const double from = banks ? std::min(*s.left_bank, *s.right_bank) : 0;
    const double to = banks ? std::max(*s.left_bank, *s.right_bank) : 0;
    for (size_t i = 0; i < s.ground.size(); ++i) {
      const StationZ& point = s.ground[i];
      if (banks && (point.station < from || point.station > to)) continue;
      if (!lowest || point.z < s.ground[*lowest].z) lowest = i;
    }
  }
  return *lowest;
}

std::optional<double> StationOfFraction(const Number& fraction, double length) {
  // Written as a negation so that a NaN length is refused too. With no usable line the length is
  // 0, which leaves banks, levees and ineffective areas empty. A fraction of 0.25 on a length of
  // 400 is station 100.
  if (!fraction || !(length > 0)) return std::nullopt;
  const std::optional<double> on_line = FractionOnLine(*fraction);
  if (!on_line) return std::nullopt;
  return *on_line * length;
}

}  // namespace

std::string LengthUnitOf(const std::string& header_units) {
  const std::string upper = Upper(header_units);
  auto has = [&upper](const char* word) { return upper.find(word) != std::string::npos; };
  if (has("CUSTOMARY") || has("ENGLISH") || has("IMPERIAL") || has("FEET") || has("FOOT")) {
    return "ft";
  }
  // "SI" counts only as the whole text or before "UNITS", as the two letters also turn up inside
  // other words, such as "BASIN". Feet are tested first and win if both are named.
  if (has("METRIC") || has("METER") || has("METRE") || upper == "SI" || has("SI UNITS")) {
    return "m";
  }
  return "";
}

std::optional<double> GroundAt(const std::vector<StationZ>& ground, double station) {
  if (ground.empty() || station < ground.front().station || station > ground.back().station) {
    return std::nullopt;
  }
  for (size_t i = 0; i + 1 < ground.size(); ++i) {
    const StationZ& a = ground[i];
    const StationZ& b = ground[i + 1];
    if (station > b.station) continue;
    // Two points at one station are a vertical step; the first of them gives the elevation, and a
    // division by zero is avoided. Otherwise, between 50 at station 10 and 54 at station 20,
    // station 15 gives 52.
    if (b.station == a.station) return a.z;
    return a.z + (station - a.station) / (b.station - a.station) * (b.z - a.z);
  }
  // Reached by a ground line of a single point, for which the loop has no segment.
  return ground.back().z;
}

std::optional<StationZ> ChannelInvert(const SectionPlot& section) {
  const std::vector<StationZ>& ground = section.ground;
  if (ground.empty()) return std::nullopt;
  std::optional<StationZ> lowest;
  auto consider = [&lowest](StationZ point) {
    if (!lowest || point.z < lowest->z) lowest = point;
  };
  if (section.left_bank && section.right_bank) {
    const double from = std::min(*section.left_bank, *section.right_bank);
    const double to = std::max(*section.left_bank, *section.right_bank);
    // The ground at the banks themselves counts, as there may be no point between them. With
    // ground falling from 10 at station 0 to 0 at station 100 and banks at 40 and 60, the invert
    // is 4, at station 60.
    for (double bank : {from, to}) {
      if (const std::optional<double> z = GroundAt(ground, bank)) consider({bank, *z});
    }
    for (const StationZ& point : ground) {
      if (point.station >= from && point.station <= to) consider(point);
    }
  }
  // No banks, or no ground at or between them: the whole line decides.
  if (!lowest) {
    for (const StationZ& point : ground) consider(point);
  }
  return lowest;
}

ProfileStation StationOf(const SectionPlot& section) {
  ProfileStation station;
  station.river_station = section.river_station;
  station.station_text = section.station_text;
  station.interpolated = section.interpolated;
  if (const std::optional<StationZ> invert = ChannelInvert(section)) station.invert = invert->z;
  // Stays empty if the bank lies beyond the ends of the ground.
  if (section.left_bank) station.left_bank_z = GroundAt(section.ground, *section.left_bank);
  if (section.right_bank) station.right_bank_z = GroundAt(section.ground, *section.right_bank);
  station.wse = section.wse;
  return station;
}

SectionPlot SectionPlotOf(const CrossSection& xs, const std::vector<std::string>& profile_ids,
                          std::vector<std::string>* warnings) {
  SectionPlot s;
  s.stream = xs.stream;
  s.reach = xs.reach;
  s.station_text = std::string(TrimSpace(xs.station_text));
  // A missing number becomes 0 here, so only the cross section itself can tell it from a real 0;
  // OnCrossSection checks there.
  s.river_station = xs.station.value_or(0);
  s.interpolated = Upper(TrimSpace(xs.interp)) == "Y";
  s.line = xs.line;

  // The stations run along the cut line; where it cannot be placed, along
  // the ground line's own course across the river.
  std::vector<XY> line = PlacedPoints(xs.cut_line);
  if (!Usable(line)) {
    line = PlacedPoints(xs.surface_line);
    if (Usable(line)) {
      warnings->push_back(
          "its cut line cannot be placed: its stations are measured along its ground line");
    } else {
      warnings->push_back(
          "neither its cut line nor its ground line can be placed: its plot has no ground");
      // A line with too few points is emptied, so that the tests below need only ask whether it is
      // empty.
      line.clear();
    }
  }
  s.length = line.empty() ? 0 : Length2D(line);
  if (!line.empty()) {
    for (const Vertex& v : xs.surface_line) {
      // A point lacking any of its three numbers is left out, not taken as 0.
      if (v.x && v.y && v.z) s.ground.push_back({StationAlong(line, {*v.x, *v.y}), *v.z});
    }
    // Stable, so that points at the same station keep the order they were given in, and with it
    // which end of a vertical step comes first.
    std::stable_sort(s.ground.begin(), s.ground.end(),
                     [](const StationZ& a, const StationZ& b) { return a.station < b.station; });
  }

  s.left_bank = StationOfFraction(xs.left_bank, s.length);
  s.right_bank = StationOfFraction(xs.right_bank, s.length);
  for (const LeveePosition& levee : xs.levee_positions) {
    if (const std::optional<double> at = StationOfFraction(levee.along, s.length)) {
      s.levees.push_back({std::string(TrimSpace(levee.levee_id)), *at, levee.elevation});
    }
  }
  for (const IneffectivePosition& area : xs.ineffective_positions) {
    const std::optional<double> begin = StationOfFraction(area.begin, s.length);
    const std::optional<double> end = StationOfFraction(area.end, s.length);
    // Both ends are needed to draw a stretch; they may come in either order and are sorted below.
    if (!area.complete || !begin || !end) continue;
    s.ineffective.push_back({std::string(TrimSpace(area.area_id)), std::min(*begin, *end),
                             std::max(*begin, *end), area.elevation});
  }

  // Must follow the banks, which LowestPoint reads. Without ground the 0 is a mere filler, never
  // used as an index.
  const size_t low = s.ground.empty() ? 0 : LowestPoint(s);
  s.wse.resize(profile_ids.size());
  for (size_t p = 0; p < profile_ids.size(); ++p) {
    for (const ProfileValue& value : xs.water_elevations) {
      // If an ID occurs more than once, its last value stands.
      if (value.profile_id == profile_ids[p]) s.wse[p] = value.value;
    }
    if (!s.wse[p]) continue;
    SectionWater water{p, *s.wse[p]};
    std::vector<XY> extent;
    for (const WaterExtent& e : xs.water_extents) {
      if (e.profile_id == profile_ids[p]) extent = PlacedPoints(e.points);
    }
    if (extent.size() >= 2 && !line.empty()) {
      // Only the outer ends of the extent are used, sorted because it may run in either direction
      // along the line.
      const double a = StationAlong(line, extent.front());
      const double b = StationAlong(line, extent.back());
      water.left = std::min(a, b);
      water.right = std::max(a, b);
      water.from_extents = true;
    } else if (!s.ground.empty() && s.ground[low].z < water.wse) {
      std::tie(water.left, water.right) = GroundCrossings(s.ground, low, water.wse);
    } else {
      // The elevation stays in `wse`, but no surface is added. So `water` can be shorter than the
      // profile list, and its `profile` member is what links an entry back.
      continue;  // dry, or no ground to find its edges on
    }
    s.water.push_back(water);
  }
  return s;
}
