// A picture in memory, 8-bit RGB, with what the previews draw on it: filled
// rectangles, lines and text in the built-in bitmap font.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

class RgbImage {
 public:
  RgbImage(int width, int height, Rgb background);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Band-sequential planes (all red, then green, then blue), as GDAL writes them.
  const std::vector<uint8_t>& Planes() const { return planes_; }

  Rgb At(int x, int y) const;
  // Pixels outside the picture are left out.
  void Set(int x, int y, Rgb colour);
  void FillRect(int x, int y, int width, int height, Rgb colour);
  // A line `thickness` pixels wide from (x0, y0) to (x1, y1), both ends drawn.
  void Line(double x0, double y0, double x1, double y1, Rgb colour, int thickness = 1);
  // UTF-8 text with its top left corner at (x, y), each font pixel drawn as
  // scale x scale pixels; characters the font lacks show as '?'.
  void Text(int x, int y, std::string_view text, Rgb colour, int scale = 1);

 private:
  int width_, height_;
  std::vector<uint8_t> planes_;
};

// The width in pixels of `text` in the bitmap font at `scale`.
int TextWidth(std::string_view text, int scale = 1);
