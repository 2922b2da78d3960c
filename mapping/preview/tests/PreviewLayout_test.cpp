#include "mapping/preview/PreviewLayout.h"

#include <gtest/gtest.h>

namespace {

// A legend as the previews draw it: the depth ramp upright beside the map or
// lying below it, the line keys, the scale bar with the north arrow.
const std::vector<Box> kBeside = {{150, 260}, {140, 38}, {200, 38}};
const std::vector<Box> kBelow = {{260, 60}, {140, 38}, {200, 38}};

std::string Places(const PreviewLayout& layout) {
  std::string all;
  for (const Place& p : layout.blocks) {
    all.append("(").append(std::to_string(p.x)).append(",").append(std::to_string(p.y)).append(")");
  }
  return all;
}

TEST(PreviewLayout, TheLegendWhereItWastesLeast) {
  struct {
    Box map;
    bool below;
    int width, height;
    const char* places;
  } cases[] = {
      // A long thin map east-west: one row below it.
      {{1000, 60}, true, 1000, 136, "(0,76)(292,76)(464,76)"},
      // North-south: a column beside it.
      {{60, 1000}, false, 276, 1000, "(76,0)(76,276)(76,330)"},
      // Square: below, in two rows, since one row would be wider than the map.
      {{640, 640}, true, 640, 770, "(0,656)(292,656)(0,732)"},
      // Narrower than the widest block: the rows are as wide as that block.
      {{100, 40}, true, 260, 224, "(0,56)(0,132)(0,186)"},
  };
  for (const auto& c : cases) {
    const PreviewLayout layout = LayOutPreview(c.map, kBeside, kBelow);
    const std::string name = std::to_string(c.map.width) + "x" + std::to_string(c.map.height);
    EXPECT_EQ(layout.legend_below, c.below) << name;
    EXPECT_EQ(layout.width, c.width) << name;
    EXPECT_EQ(layout.height, c.height) << name;
    EXPECT_EQ(Places(layout), c.places) << name;
    EXPECT_EQ(layout.map.x, 0) << name;
    EXPECT_EQ(layout.map.y, 0) << name;
  }
}

TEST(PreviewLayout, TheSmallerPicture) {
  for (Box map : {Box{1000, 60}, Box{60, 1000}, Box{640, 640}, Box{909, 497}}) {
    const PreviewLayout chosen = LayOutPreview(map, kBeside, kBelow);
    const PreviewLayout beside = LayOutBeside(map, kBeside);
    const PreviewLayout below = LayOutBelow(map, kBelow);
    EXPECT_EQ(static_cast<long long>(chosen.width) * chosen.height,
              std::min(static_cast<long long>(beside.width) * beside.height,
                       static_cast<long long>(below.width) * below.height));
  }
}

TEST(PreviewLayout, TitleBrokenAtSpaces) {
  // Characters 6 pixels wide, the last without its blank column (a UTF-8
  // sequence is one): 119 pixels hold 20 characters.
  const TextWidthOf width_of = [](std::string_view text) {
    int characters = 0;
    for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters ? 6.0 * characters - 1 : 0.0;
  };
  struct {
    const char* text;
    int width, max_lines;
    std::vector<std::string> lines;
  } cases[] = {
      {"Max WS - 100yr (P002): water depth (m)",
       119,
       3,
       {"Max WS - 100yr", "(P002): water depth", "(m)"}},
      {"Max WS - 100yr (P002): water depth (m)",
       119,
       2,
       {"Max WS - 100yr", "(P002): water dep..."}},
      {"Max WS - 100yr (P002): water depth (m)",
       1000,
       3,
       {"Max WS - 100yr (P002): water depth (m)"}},
      {"  two   spaces ", 1000, 3, {"two spaces"}},
      // A word wider than a line, cut between whole UTF-8 sequences.
      {"\xC3\x9C"
       "berschwemmungsgebiet",
       59,
       3,
       {"\xC3\x9C"
        "bersch..."}},
      {"abcdefg\xC3\x9C"
       "berschwemmung",
       59,
       3,
       {"abcdefg..."}},
      {"", 100, 3, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WrapText(c.text, c.width, c.max_lines, width_of), c.lines) << c.text;
  }
}

}  // namespace
