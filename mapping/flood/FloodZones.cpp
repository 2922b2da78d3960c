#include "mapping/flood/FloodZones.h"

#include <algorithm>
#include <cmath>

#include "mapping/core/MapError.h"
#include "mapping/flood/AnnualChance.h"
#include "mapping/preview/ColourRamps.h"

namespace {

bool Same(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(a, b); }

bool Mapped(const std::vector<double>& mapped, double percent) {
  return std::any_of(mapped.begin(), mapped.end(),
                     [percent](double m) { return Same(m, percent); });
}

std::string Percent(double percent) { return PercentText(percent) + " %"; }

}  // namespace

std::string ZoneName(double percent) { return Percent(percent) + " annual chance"; }

std::vector<double> ChooseZones(const std::vector<double>& asked,
                                const std::vector<double>& mapped) {
  std::vector<double> zones = asked;
  if (zones.empty()) {
    for (const auto& pair : {std::pair{1.0, 0.2}, std::pair{1.0, 0.1}}) {
      if (Mapped(mapped, pair.first) && Mapped(mapped, pair.second)) {
        zones = {pair.first, pair.second};
        break;
      }
    }
    if (zones.empty()) zones = mapped;
  }
  std::sort(zones.begin(), zones.end(), std::greater<>());
  for (size_t i = 1; i < zones.size(); ++i) {
    if (Same(zones[i - 1], zones[i])) {
      throw MapError("--zones: " + Percent(zones[i]) + " is given twice");
    }
  }
  if (mapped.empty() || zones.empty()) return zones;
  const double most = *std::max_element(mapped.begin(), mapped.end());
  const double rarest = *std::min_element(mapped.begin(), mapped.end());
  for (double zone : zones) {
    if (zone > most && !Same(zone, most)) {
      throw MapError("--zones: " + Percent(zone) + " is more frequent than the most frequent " +
                     "flood mapped (" + Percent(most) +
                     "): the annual-chance grid does not tell where it reaches");
    }
    if (zone < rarest && !Same(zone, rarest)) {
      throw MapError("--zones: " + Percent(zone) + " is rarer than the rarest flood mapped (" +
                     Percent(rarest) + "): the annual-chance grid does not tell where it reaches");
    }
  }
  if (zones.size() > 255) throw MapError("--zones: more than 255 zones");
  return zones;
}

Rgb ZoneColour(size_t k, size_t count) {
  return ChanceRamp().At(count == 0 ? 1.0
                                    : 1.0 - static_cast<double>(k) / static_cast<double>(count));
}

GridBand ZoneBand(const std::vector<double>& chances) {
  GridBand band{"flood zones", ""};
  for (size_t k = 0; k < chances.size(); ++k) {
    const Rgb colour = ZoneColour(k, chances.size());
    band.categories.push_back(
        {static_cast<int>(k + 1), ZoneName(chances[k]), colour.r, colour.g, colour.b});
  }
  return band;
}

ZoneCells::ZoneCells(const std::vector<double>& chances) {
  for (size_t k = 0; k < chances.size(); ++k) {
    FloodZone zone;
    zone.chance = chances[k];
    if (k > 0) zone.below = chances[k - 1];
    zone.name = ZoneName(chances[k]);
    zones_.push_back(zone);
    limits_.push_back(static_cast<float>(chances[k]));
  }
  areas_.assign(zones_.size(), 0);
}

void ZoneCells::Add(const Strip& strip, const float* pac, float* zones, const CellAreas& areas) {
  std::vector<uint64_t> counts(zones_.size());
  for (int r = 0; r < strip.rows; ++r) {
    const size_t start = static_cast<size_t>(r) * strip.width;
    std::fill(counts.begin(), counts.end(), 0);
    bool any = false;
    for (int c = 0; c < strip.width; ++c) {
      const float chance = pac[start + c];
      // The first (most frequent) zone whose chance the cell reaches.
      size_t k = 0;
      while (k < limits_.size() && !(chance >= limits_[k])) ++k;
      zones[start + c] = k < limits_.size() ? static_cast<float>(k + 1) : 0.0f;
      if (k == limits_.size()) continue;
      ++counts[k];
      any = true;
      first_col_ = std::min(first_col_, c);
      last_col_ = std::max(last_col_, c);
    }
    if (!any) continue;
    const double area = areas.Area(strip.row0 + r);
    for (size_t k = 0; k < counts.size(); ++k) {
      zones_[k].cells += counts[k];
      areas_[k] += static_cast<double>(counts[k]) * area;
    }
    if (first_row_ < 0) first_row_ = strip.row0 + r;
    last_row_ = strip.row0 + r;
  }
}

std::vector<FloodZone> ZoneCells::Zones(double area_scale) const {
  std::vector<FloodZone> zones = zones_;
  for (size_t k = 0; k < zones.size(); ++k) zones[k].area = areas_[k] * area_scale;
  return zones;
}

GridWindow ZoneCells::Bounds() const {
  if (first_row_ < 0) return {};
  return {first_col_, first_row_, last_col_ - first_col_ + 1, last_row_ - first_row_ + 1};
}
