// What a Canvas draws with, as plain data: places and sizes on a page in
// points (1/72 inch; origin at the top left, y down, as on paper), colours,
// line and fill styles, text styles and raster images.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

struct PagePoint {
  double x = 0, y = 0;
  bool operator==(const PagePoint&) const = default;
};

struct PageRect {
  double x = 0, y = 0, width = 0, height = 0;

  double Right() const { return x + width; }
  double Bottom() const { return y + height; }
  // The rectangle `margin` points smaller on every side.
  PageRect Inset(double margin) const {
    return {x + margin, y + margin, width - 2 * margin, height - 2 * margin};
  }
};

// A page in points, portrait as the paper sizes are named.
struct PageSize {
  double width = 0, height = 0;

  PageSize Landscape() const { return width > height ? *this : PageSize{height, width}; }
  PageRect Area() const { return {0, 0, width, height}; }
};

// ISO 216 A4 and A3 (210 x 297 mm, 297 x 420 mm), US letter (8.5 x 11 in).
inline constexpr PageSize kA4{595.2756, 841.8898};
inline constexpr PageSize kA3{841.8898, 1190.5512};
inline constexpr PageSize kLetter{612, 792};

// Red, green, blue and opacity, each 0..1.
struct Colour {
  double r = 0, g = 0, b = 0, a = 1;

  // 0xRRGGBB, as colours are written in styles.
  static constexpr Colour Hex(uint32_t rgb, double alpha = 1) {
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha};
  }
  constexpr Colour WithAlpha(double alpha) const { return {r, g, b, alpha}; }
  bool operator==(const Colour&) const = default;
};

enum class LineCap { kButt, kRound, kSquare };
enum class LineJoin { kMiter, kRound, kBevel };

struct LineStyle {
  Colour colour;
  double width = 1;
  // Dash and gap lengths in points, in turn; empty: a solid line.
  std::vector<double> dashes = {};
  LineCap cap = LineCap::kButt;
  LineJoin join = LineJoin::kRound;
};

// A solid colour, or a linear gradient: the stops (offsets 0..1, rising)
// along the line from `from` to `to` on the page, the colour of the nearer
// end stop beyond them.
struct Fill {
  struct Stop {
    double offset = 0;
    Colour colour;
  };
  Colour colour;
  std::vector<Stop> gradient = {};
  PagePoint from = {}, to = {};

  static Fill Solid(Colour colour) { return {colour}; }
  static Fill Gradient(std::vector<Stop> stops, PagePoint from, PagePoint to) {
    return {{}, std::move(stops), from, to};
  }
};

enum class HAlign { kLeft, kCentre, kRight };
// Where the anchor sits on the text: its top, the middle of its lines, the
// baseline of its first line, or its bottom.
enum class VAlign { kTop, kMiddle, kBaseline, kBottom };

// Text is set in DejaVu Sans; `size` is the em in points.
struct TextStyle {
  double size = 10;
  bool bold = false;
  bool italic = false;
  Colour colour = {};
  HAlign halign = HAlign::kLeft;
  VAlign valign = VAlign::kBaseline;
  // Degrees counter-clockwise about the anchor (90: reading upwards).
  double angle = 0;
  // The widest a line may be, in points: a longer one ends in "..." (an
  // SVG still holds all of it as text). 0: no limit.
  double max_width = 0;
};

// The extent of a text as laid out, unrotated: its logical width and height
// (all its lines), and the distance from its top to its first baseline.
struct TextSize {
  double width = 0, height = 0, baseline = 0;
};

// A raster in memory: width x height pixels, four bytes each (red, green,
// blue, opacity; not premultiplied), rows from the top, as GDAL reads bands.
struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

enum class MarkerShape { kCircle, kSquare, kTriangle, kDiamond };
