#include "mapping/flood/FloodUnits.h"

#include <gtest/gtest.h>

// The depth's unit from the header, else from the grid as --z-factor
// converts it; areas follow the depth's unit.
TEST(FloodUnits, FromHeaderGridAndZFactor) {
  const CrsUnit metres{false, 1}, us_feet{false, 1200.0 / 3937}, degrees{true, 0}, none{};
  const struct {
    const char* header;
    CrsUnit grid;
    double z_factor;
    const char* length;
    double area_scale;
  } cases[] = {
      {"US CUSTOMARY", us_feet, 1, "ft", 1},
      {"US CUSTOMARY", metres, 3.28084, "ft", 1 / (0.3048 * 0.3048)},
      {"", metres, 3.28084, "ft", 1 / (0.3048 * 0.3048)},
      {"", metres, 1, "m", 1},
      {"SI Units", us_feet, 0.3048, "m", (1200.0 / 3937) * (1200.0 / 3937)},
      {"", us_feet, 0.3048, "m", (1200.0 / 3937) * (1200.0 / 3937)},
      {"", us_feet, 1, "ft", 1},
      {"METRIC", degrees, 1, "m", 1},
      {"", degrees, 1, "m", 1},
      {"ENGLISH", none, 1, "ft", 1},
      {"", none, 1, "", 1},
      {"", metres, 2.5, "", 1},
  };
  for (const auto& c : cases) {
    std::string note;
    const FloodUnits units = ChooseFloodUnits(c.header, c.grid, c.z_factor, &note);
    const std::string row = std::string(c.header) + " / " + std::to_string(c.grid.metres) + " / " +
                            std::to_string(c.z_factor);
    EXPECT_EQ(units.length, c.length) << row;
    EXPECT_NEAR(units.area_scale, c.area_scale, 1e-9 * c.area_scale) << row;
    EXPECT_EQ(note.empty(), !units.length.empty()) << row;
  }
}
