#include "mapping/preview/FloodPreview.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A valley along the window's longer side, wet along its middle `depth_there` deep.
RgbImage Valley(int cols, int rows, float depth_there = 2) {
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
  return preview.Render("Valley (P1): water depth", depth_there, center, {});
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
    const RgbImage image = Valley(c.cols, c.rows, c.depth);
    const std::string name = std::to_string(c.cols) + "x" + std::to_string(c.rows);
    EXPECT_GE(image.Width(), c.min_width) << name;
    EXPECT_LE(image.Width(), c.max_width) << name;
    EXPECT_GE(image.Height(), c.min_height) << name;
    EXPECT_LE(image.Height(), c.max_height) << name;
  }
}

}  // namespace
