#include "mapping/flood/TerrainCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "mapping/core/MapError.h"
#include "mapping/core/Warnings.h"

namespace {

// Ground lines over a valley floor from 200 to 260 with a channel 3 below
// the terrain model (its bed is under water there), and the terrain model
// as `terrain` of the true ground.
std::vector<GroundSample> Pairs(const std::function<double(double)>& terrain) {
  std::vector<GroundSample> samples;
  for (int i = 0; i < 40; ++i) {
    const double ground = 200 + 1.5 * i;
    const double bed = (i % 10 == 5) ? ground - 3 : ground;
    samples.push_back({{double(i), 0}, bed, terrain(ground), true});
  }
  samples.push_back({{0, 0}, 1e9, 0, false});  // off the terrain: not compared
  return samples;
}

}  // namespace

// What the pairs show, and what the run is told.
TEST(TerrainCheck, FactorsOffsetsAndAgreement) {
  using Kind = TerrainFinding::Kind;
  const std::string offset_hint =
      ": is one of them in another vertical datum? --z-factor is for a factor between units, not "
      "for this; shift the terrain model to the export's vertical datum (for instance "
      "gdal_calc.py -A DEM --calc '";
  const std::string offset_end =
      "' --outfile SHIFTED.tif), or give --no-terrain-check to map as "
      "it is";
  const struct {
    const char* what;
    std::function<double(double)> terrain;  // of the true ground, in the terrain's unit
    double z_factor;
    const char* unit;
    Kind kind;
    std::string message;
  } cases[] = {
      {"the same ground", [](double z) { return z + 0.2; }, 1, "ft", Kind::kAgree, ""},
      {"a metre terrain under a feet model", [](double z) { return z * 0.3048; }, 1, "ft",
       Kind::kFactor,
       "the export's ground lines are 3.28 times the terrain model's elevations (the median of "
       "40 points of its cut lines): feet and metres mixed up? give --z-factor 3.28084 (a "
       "terrain model in metres under a model in feet) (or --no-terrain-check to map as it is)"},
      {"a feet terrain under a metre model", [](double z) { return z / 0.3048; }, 1, "m",
       Kind::kFactor,
       "the export's ground lines are 0.305 times the terrain model's elevations (the median of "
       "40 points of its cut lines): feet and metres mixed up? give --z-factor 0.3048 (a "
       "terrain model in feet under a model in metres) (or --no-terrain-check to map as it is)"},
      {"a z-factor where none is needed", [](double z) { return z; }, 3.28084, "ft", Kind::kFactor,
       "the export's ground lines are 0.305 times the terrain model's elevations times "
       "--z-factor 3.28084 (the median of 40 points of its cut lines): feet and metres mixed "
       "up? leave out --z-factor (or --no-terrain-check to map as it is)"},
      {"a terrain model of rougher ground", [](double z) { return z + 2 * std::sin(7 * z); }, 1,
       "ft", Kind::kAgree, ""},
      {"noise of 3 ft around the ground", [](double z) { return z + 3 * std::sin(11 * z); }, 1,
       "ft", Kind::kAgree, ""},
      {"half a foot lost in noise of 3 ft", [](double z) { return z + 0.5 + 3 * std::sin(11 * z); },
       1, "ft", Kind::kAgree, ""},
      {"a terrain model 0.3 ft low", [](double z) { return z - 0.3; }, 1, "ft", Kind::kAgree, ""},
      {"a terrain model 0.1 m high", [](double z) { return z + 0.1; }, 1, "m", Kind::kAgree, ""},
      {"a terrain model 0.5 ft high", [](double z) { return z + 0.5; }, 1, "ft", Kind::kOffset,
       "the export's ground lines lie 0.50 ft below the terrain model (the median of 40 points "
       "of its cut lines), and within 0.00 ft of it once that is taken off" +
           offset_hint + "A - 0.5" + offset_end},
      {"a terrain model 0.5 ft low", [](double z) { return z - 0.5; }, 1, "ft", Kind::kOffset,
       "the export's ground lines lie 0.50 ft above the terrain model (the median of 40 points "
       "of its cut lines), and within 0.00 ft of it once that is taken off" +
           offset_hint + "A + 0.5" + offset_end},
      {"a terrain model 0.15 m low", [](double z) { return z - 0.15; }, 1, "m", Kind::kOffset,
       "the export's ground lines lie 0.15 m above the terrain model (the median of 40 points "
       "of its cut lines), and within 0.00 m of it once that is taken off" +
           offset_hint + "A + 0.15" + offset_end},
      {"a metre terrain 1.5 ft high under --z-factor", [](double z) { return (z + 1.5) / 3.28084; },
       3.28084, "ft", Kind::kOffset,
       "the export's ground lines lie 1.50 ft below the terrain model (the median of 40 points "
       "of its cut lines), and within 0.00 ft of it once that is taken off" +
           offset_hint + "A - 0.457" + offset_end},
      {"another vertical datum, in unknown units", [](double z) { return z - 30.5; }, 1, "",
       Kind::kOffset,
       "the export's ground lines lie 30.50 above the terrain model (the median of 40 points "
       "of its cut lines), and within 0.00 of it once that is taken off" +
           offset_hint + "A + 30.5" + offset_end},
      {"5 ft low in noise of 1 ft", [](double z) { return z - 5 + std::sin(11 * z); }, 1, "ft",
       Kind::kOffset,
       "the export's ground lines lie 4.83 ft above the terrain model (the median of 40 points "
       "of its cut lines), and within 0.72 ft of it once that is taken off" +
           offset_hint + "A + 4.83" + offset_end},
      {"other ground", [](double z) { return 600 - z; }, 1, "ft", Kind::kDisagree,
       "the export's ground lines differ from the terrain model by 143.00 ft (the median of 40 "
       "points of its cut lines): are they the same ground, in the same units?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The terrain's cells hold its elevations before the z-factor.
    std::vector<GroundSample> samples = Pairs([&](double z) { return c.terrain(z) * c.z_factor; });
    const TerrainFinding finding = JudgeTerrain(samples, c.unit);
    EXPECT_EQ(finding.kind, c.kind);
    EXPECT_EQ(TerrainMessage(finding, c.z_factor, c.unit), c.message);
  }
  std::vector<GroundSample> few = Pairs([](double z) { return z * 0.3048; });
  few.resize(kMinGroundPairs - 1);
  EXPECT_EQ(JudgeTerrain(few, "ft").kind, TerrainFinding::Kind::kTooFew);
}

// The check reads the ground under each sample from the strips as they
// pass; a factor stops the run, or only warns when told to go on.
TEST(TerrainCheck, StripsThenStopOrWarn) {
  const Strip top{0, 2, 4}, bottom{2, 2, 4};
  const float ground[8] = {10, 11, 12, 13, 14, 15, 16, 17};
  const uint8_t valid[8] = {1, 1, 1, 1, 1, 1, 1, 0};
  std::vector<GroundSample> samples;
  for (int i = 0; i < 8; ++i) {
    samples.push_back({{i % 4 + 0.5, i / 4 * 1.0 + 0.5 + (i >= 4 ? 1 : 0)}, ground[i] * 3.28084});
  }
  for (bool stop : {true, false}) {
    std::ostringstream err;
    Warnings warnings(err);
    TerrainCheck check(samples, 1, "ft", stop, warnings, "dem.tif");
    check.AddStrip(top, ground, valid);
    check.AddStrip(bottom, ground + 4, valid + 4);
    if (stop) {
      try {
        check.Finish();
        ADD_FAILURE() << "no error";
      } catch (const MapError& error) {
        EXPECT_EQ(
            std::string(error.what())
                .rfind("dem.tif: the export's ground lines are 3.28 times the terrain model's "
                       "elevations (the median of 7 points",
                       0),
            0u)
            << error.what();
      }
    } else {
      check.Finish();
      EXPECT_NE(err.str().find("--z-factor 3.28084"), std::string::npos) << err.str();
    }
  }
}
