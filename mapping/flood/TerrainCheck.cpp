#include "mapping/flood/TerrainCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mapping/core/MapError.h"
#include "mapping/core/Warnings.h"

namespace {

// The factors of the common mistake: metres read as feet and feet as metres.
constexpr double kFeetPerMetre = 1 / 0.3048;
constexpr double kMetresPerFoot = 0.3048;

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + middle, values.end());
  return values[middle];
}

// The median distance of the export's ground from `factor` times the
// terrain's plus `offset`.
double Misfit(const std::vector<GroundSample>& pairs, double factor, double offset) {
  std::vector<double> misfits;
  misfits.reserve(pairs.size());
  for (const GroundSample& s : pairs) {
    misfits.push_back(std::fabs(s.export_z - (factor * s.terrain_z + offset)));
  }
  return Median(misfits);
}

std::string Number(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

double SmallestDatumOffset(const std::string& unit) { return unit == "m" ? 0.12 : 0.4; }

TerrainFinding JudgeTerrain(const std::vector<GroundSample>& samples, const std::string& unit) {
  std::vector<GroundSample> pairs;
  for (const GroundSample& s : samples) {
    if (s.on_terrain && std::isfinite(s.terrain_z) && std::isfinite(s.export_z)) pairs.push_back(s);
  }
  TerrainFinding finding;
  finding.points = pairs.size();
  if (pairs.size() < kMinGroundPairs) return finding;

  std::vector<double> heights, differences;
  for (const GroundSample& s : pairs) {
    heights.push_back(std::fabs(s.export_z));
    differences.push_back(s.export_z - s.terrain_z);
  }
  const double tolerance = std::max(1.0, 0.01 * Median(heights));
  const double misfit = Misfit(pairs, 1, 0);
  const double offset = Median(differences);
  const double spread = Misfit(pairs, 1, offset);
  finding.offset = misfit;
  finding.spread = spread;
  if (misfit > tolerance) {
    for (double factor : {kFeetPerMetre, kMetresPerFoot}) {
      const double scaled = Misfit(pairs, factor, 0);
      if (scaled <= tolerance && scaled < misfit / 4) {
        finding.kind = TerrainFinding::Kind::kFactor;
        std::vector<double> ratios;
        for (const GroundSample& s : pairs) {
          if (s.terrain_z != 0) ratios.push_back(s.export_z / s.terrain_z);
        }
        finding.factor = ratios.empty() ? factor : Median(ratios);
        return finding;
      }
    }
  }
  if (std::fabs(offset) >= SmallestDatumOffset(unit) && spread <= misfit / 2 &&
      spread <= 10 * tolerance) {
    finding.kind = TerrainFinding::Kind::kOffset;
    finding.offset = offset;
    return finding;
  }
  finding.kind =
      misfit > 10 * tolerance ? TerrainFinding::Kind::kDisagree : TerrainFinding::Kind::kAgree;
  return finding;
}

std::string TerrainMessage(const TerrainFinding& finding, double z_factor,
                           const std::string& unit) {
  const std::string where =
      " (the median of " + std::to_string(finding.points) + " points of its cut lines)";
  const std::string in_unit = unit.empty() ? "" : " " + unit;
  switch (finding.kind) {
    case TerrainFinding::Kind::kAgree:
    case TerrainFinding::Kind::kTooFew:
      return "";
    case TerrainFinding::Kind::kFactor: {
      const bool feet = finding.factor > 1;
      const double needed = z_factor * (feet ? kFeetPerMetre : kMetresPerFoot);
      std::string option = "give --z-factor " + Number("%g", needed);
      if (std::fabs(needed - 1) < 1e-3) {
        option = "leave out --z-factor";
      } else if (z_factor == 1) {
        option += feet ? " (a terrain model in metres under a model in feet)"
                       : " (a terrain model in feet under a model in metres)";
      }
      const std::string given = z_factor == 1 ? "" : " times --z-factor " + Number("%g", z_factor);
      return "the export's ground lines are " + Number("%.3g", finding.factor) +
             " times the terrain model's elevations" + given + where +
             ": feet and metres mixed up? " + option + " (or --no-terrain-check to map as it is)";
    }
    case TerrainFinding::Kind::kOffset: {
      // The terrain model's cells plus this, times the z-factor, are the
      // export's ground.
      const double shift = finding.offset / z_factor;
      const std::string calc =
          std::string(shift > 0 ? "A + " : "A - ") + Number("%.3g", std::fabs(shift));
      return "the export's ground lines lie " + Number("%.2f", std::fabs(finding.offset)) +
             in_unit + (finding.offset > 0 ? " above" : " below") + " the terrain model" + where +
             ", and within " + Number("%.2f", finding.spread) + in_unit +
             " of it once that is taken off: is one of them in another vertical datum? "
             "--z-factor is for a factor between units, not for this; shift the terrain model to "
             "the export's vertical datum (for instance gdal_calc.py -A DEM --calc '" +
             calc + "' --outfile SHIFTED.tif), or give --no-terrain-check to map as it is";
    }
    case TerrainFinding::Kind::kDisagree:
      return "the export's ground lines differ from the terrain model by " +
             Number("%.2f", finding.offset) + in_unit + where +
             ": are they the same ground, in the same units?";
  }
  return "";
}

TerrainCheck::TerrainCheck(std::vector<GroundSample> samples, double z_factor,
                           const std::string& unit, bool stop, Warnings& warnings,
                           std::string terrain)
    : samples_(std::move(samples)),
      z_factor_(z_factor),
      unit_(unit),
      stop_(stop),
      warnings_(warnings),
      terrain_(std::move(terrain)) {
  std::sort(samples_.begin(), samples_.end(),
            [](const GroundSample& a, const GroundSample& b) { return a.at.y < b.at.y; });
}

void TerrainCheck::AddStrip(const Strip& strip, const float* ground, const uint8_t* valid) {
  for (; next_ < samples_.size() && samples_[next_].at.y < strip.row0 + strip.rows; ++next_) {
    GroundSample& s = samples_[next_];
    const double row = std::floor(s.at.y), col = std::floor(s.at.x);
    if (row < strip.row0 || col < 0 || col >= strip.width) continue;
    const size_t i = static_cast<size_t>(row - strip.row0) * strip.width + static_cast<size_t>(col);
    if (!valid[i]) continue;
    s.on_terrain = true;
    s.terrain_z = ground[i] * z_factor_;
  }
}

void TerrainCheck::Finish() {
  const TerrainFinding finding = JudgeTerrain(samples_, unit_);
  const std::string message = TerrainMessage(finding, z_factor_, unit_);
  if (message.empty()) return;
  const bool serious = finding.kind == TerrainFinding::Kind::kFactor ||
                       finding.kind == TerrainFinding::Kind::kOffset;
  if (serious && stop_) throw MapError(terrain_, 0, message);
  warnings_.Add(terrain_, 0, message);
}
