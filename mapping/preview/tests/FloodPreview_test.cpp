#include "mapping/preview/FloodPreview.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A valley along the window's longer side, wet along its middle `depth_there` deep.
RgbaImage Valley(int cols, int rows, float depth_there = 2,
                 const std::string& title = "Valley (P1): water depth") {
  FloodPreview preview({0, 0, cols, rows}, 1, 1, {"m", "m"});
  const Strip strip{0, rows, cols};
  std::vector<float> ground(strip.Cells()), depth(strip.Cells(), 0);
  std::vector<uint8_t> valid(strip.Cells(), 1);
  const bool along_x = cols >= rows;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const int across = along_x ? r - rows / 2 : c - cols / 2;
      const size_t i = static_cast<size_t>(r) * cols + c;
      ground[i] = static_cast<float>(across * across) / 10;
      if (std::abs(across) < 3) depth[i] = depth_there;
    }
  }
  preview.AddGround(strip, ground.data(), valid.data());
  preview.AddDepth(strip, depth.data());
  const std::vector<std::vector<XY>> center = {
      along_x ? std::vector<XY>{{0, rows / 2.0}, {double(cols), rows / 2.0}}
              : std::vector<XY>{{cols / 2.0, 0}, {cols / 2.0, double(rows)}}};
  return preview.Render(title, depth_there, center, {});
}

TEST(FloodPreview, ThePictureTakesTheMapsShape) {
  struct {
    int cols, rows;
    float depth;
    int min_width, max_width, min_height, max_height;
  } cases[] = {
      // East-west: the legend below, the picture about as wide as the map.
      {1000, 40, 2, 1000, 1040, 100, 260},
      // North-south: the legend beside, as tall as the map.
      {40, 1000, 2, 200, 360, 1000, 1080},
      // Small: enlarged until the longer side has some 640 pixels.
      {64, 8, 0.4f, 640, 680, 80, 240},
      // Large: averaged down to at most 1000 pixels along the longer side.
      {4000, 100, 2, 1000, 1040, 25, 200},
      // Dry: no ramp, the legend says so.
      {1000, 40, 0, 1000, 1040, 100, 260},
  };
  for (const auto& c : cases) {
    const RgbaImage image = Valley(c.cols, c.rows, c.depth);
    const std::string name = std::to_string(c.cols) + "x" + std::to_string(c.rows);
    EXPECT_GE(image.width, c.min_width) << name;
    EXPECT_LE(image.width, c.max_width) << name;
    EXPECT_GE(image.height, c.min_height) << name;
    EXPECT_LE(image.height, c.max_height) << name;
    ASSERT_EQ(image.pixels.size(), size_t{4} * image.width * image.height) << name;
  }
}

// The rows of the picture above the map, where the title is drawn.
std::vector<uint8_t> TitleRows(const RgbaImage& image) {
  const size_t rows = 30;
  return {image.pixels.begin(), image.pixels.begin() + rows * image.width * 4};
}

TEST(FloodPreview, TitlesInAnyScriptAreDrawnAsWritten) {
  // Each title against the same title with its letters beyond ASCII made
  // '?', as a font of ASCII alone would draw it: the pictures differ, and
  // the same title draws the same pixels again.
  const struct {
    const char* title;
    const char* as_ascii;
  } cases[] = {
      {"Crue centennale \u2013 Q100 (\u00e9t\u00e9)", "Crue centennale ? Q100 (?t?)"},
      {"\u03a0\u03bb\u03b7\u03bc\u03bc\u03cd\u03c1\u03b1 Q100", "???????? Q100"},
      {"\u041f\u0430\u0432\u043e\u0434\u043e\u043a Q100", "?????? Q100"},
  };
  for (const auto& c : cases) {
    const RgbaImage real = Valley(300, 40, 2, c.title);
    const RgbaImage ascii = Valley(300, 40, 2, c.as_ascii);
    EXPECT_NE(TitleRows(real), TitleRows(ascii)) << c.title;
    EXPECT_EQ(TitleRows(real), TitleRows(Valley(300, 40, 2, c.title))) << c.title;
    // Dark pixels in the title's rows: it is drawn at all.
    const std::vector<uint8_t> rows = TitleRows(real);
    size_t dark = 0;
    for (size_t i = 0; i < rows.size(); i += 4) dark += rows[i] < 100;
    EXPECT_GT(dark, 100u) << c.title;
  }
}

TEST(FloodPreview, WaterOverReliefAndTheFrame) {
  // A valley along x, wet in its middle rows: the blue of the depth ramp
  // there, grey relief beside it.
  const RgbaImage image = Valley(1000, 40, 2);
  auto at = [&image](int x, int y) {
    const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  int map_top = -1;
  for (int y = 0; y < image.height && map_top < 0; ++y) {
    if (at(500, y)[0] == 0x78 && at(500, y)[1] == 0x78) map_top = y + 1;  // the frame
  }
  ASSERT_GT(map_top, 0);
  // Row 18 is wet and off the centre line (row 20).
  const std::array<int, 4> water = at(400, map_top + 18), dry = at(400, map_top + 5);
  EXPECT_GT(water[2] - water[0], 60);
  EXPECT_LT(std::abs(dry[2] - dry[0]), 20);
  EXPECT_EQ(water[3], 255);
}

}  // namespace
