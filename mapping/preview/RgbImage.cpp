#include "mapping/preview/RgbImage.h"

#include <algorithm>
#include <cmath>

#include "mapping/preview/BitmapFont.h"

namespace {

constexpr int kAdvance = kGlyphWidth + 1;  // a blank column between characters

// The code points of UTF-8 text; a malformed sequence counts as one '?'.
template <typename Visit>
void ForEachCodePoint(std::string_view text, Visit visit) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    int length = byte < 0x80         ? 1
                 : (byte >> 5) == 6  ? 2
                 : (byte >> 4) == 14 ? 3
                 : (byte >> 3) == 30 ? 4
                                     : 0;
    if (length == 0 || i + length > text.size()) {
      visit(U'?');
      ++i;
      continue;
    }
    char32_t code = length == 1 ? byte : byte & (0x7F >> length);
    for (int k = 1; k < length; ++k) code = (code << 6) | (text[i + k] & 0x3F);
    visit(code);
    i += length;
  }
}

}  // namespace

RgbImage::RgbImage(int width, int height, Rgb background)
    : width_(width), height_(height), planes_(static_cast<size_t>(width) * height * 3) {
  FillRect(0, 0, width, height, background);
}

Rgb RgbImage::At(int x, int y) const {
  const size_t plane = static_cast<size_t>(width_) * height_;
  const size_t i = static_cast<size_t>(y) * width_ + x;
  return {planes_[i], planes_[plane + i], planes_[2 * plane + i]};
}

void RgbImage::Set(int x, int y, Rgb colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const size_t plane = static_cast<size_t>(width_) * height_;
  const size_t i = static_cast<size_t>(y) * width_ + x;
  planes_[i] = colour.r;
  planes_[plane + i] = colour.g;
  planes_[2 * plane + i] = colour.b;
}

void RgbImage::FillRect(int x, int y, int width, int height, Rgb colour) {
  const int x0 = std::max(x, 0), x1 = std::min(x + width, width_);
  const int y0 = std::max(y, 0), y1 = std::min(y + height, height_);
  for (int row = y0; row < y1; ++row) {
    for (int col = x0; col < x1; ++col) Set(col, row, colour);
  }
}

void RgbImage::Line(double x0, double y0, double x1, double y1, Rgb colour, int thickness) {
  const double length = std::max(std::fabs(x1 - x0), std::fabs(y1 - y0));
  // Far outside the picture there is nothing to draw (and no endless walk).
  if (!(length < 1e6)) return;
  const int steps = static_cast<int>(std::ceil(length));
  const int before = (thickness - 1) / 2;
  for (int i = 0; i <= steps; ++i) {
    const double t = steps ? static_cast<double>(i) / steps : 0;
    const int x = static_cast<int>(std::floor(x0 + t * (x1 - x0)));
    const int y = static_cast<int>(std::floor(y0 + t * (y1 - y0)));
    FillRect(x - before, y - before, thickness, thickness, colour);
  }
}

void RgbImage::Text(int x, int y, std::string_view text, Rgb colour, int scale) {
  int pen = x;
  ForEachCodePoint(text, [&](char32_t code) {
    const auto& rows = Glyph(code);
    for (int r = 0; r < kGlyphHeight; ++r) {
      for (int c = 0; c < kGlyphWidth; ++c) {
        if (rows[r] & (0x10 >> c)) FillRect(pen + c * scale, y + r * scale, scale, scale, colour);
      }
    }
    pen += kAdvance * scale;
  });
}

int TextWidth(std::string_view text, int scale) {
  int count = 0;
  ForEachCodePoint(text, [&](char32_t) { ++count; });
  return count ? (count * kAdvance - 1) * scale : 0;
}
