#include "mapping/preview/FloodPreview.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "mapping/preview/PreviewLayout.h"
#include "mapping/preview/RoundNumbers.h"
#include "mapping/preview/ShadedRelief.h"
#include "mapping/render/Canvas.h"

namespace {

// The picture is laid out in pixels: a canvas at 72 dots per inch, where a
// point is a pixel.
constexpr double kDpi = 72;
constexpr int kMargin = 12;
constexpr double kTextSize = 13;   // legend texts
constexpr double kTitleSize = 16;  // the title, bold
constexpr int kRampHeight = 220;
constexpr int kRampWidth = 22;
// A small window is enlarged until its longer side has about this many pixels.
constexpr int kSmallestSide = 640;

constexpr Colour kBackground = Colour::Hex(0xffffff);
constexpr Colour kText = Colour::Hex(0x141414);
constexpr Colour kFrame = Colour::Hex(0x787878);
constexpr Colour kCutLine = Colour::Hex(0xd7191c);
constexpr Colour kCenterLine = Colour::Hex(0x141414);

Rgb Ramp(double t) { return DepthRamp().At(t); }
Rgb HeatRamp(double t) { return VelocityRamp().At(t); }

}  // namespace

FloodPreview::FloodPreview(GridWindow window, double cell_width, double cell_height,
                           PreviewOptions options)
    : window_(window),
      cell_width_(cell_width),
      cell_height_(cell_height),
      options_(std::move(options)) {
  const int max_side = std::max(options_.max_side, 1);
  const int longer = std::max({window.cols, window.rows, 1});
  factor_ = (longer + max_side - 1) / max_side;
  scale_ = factor_ == 1 ? std::max(1, kSmallestSide / longer) : 1;
  cols_ = (window.cols + factor_ - 1) / factor_;
  rows_ = (window.rows + factor_ - 1) / factor_;
  const size_t cells = static_cast<size_t>(cols_) * rows_;
  column_cell_.resize(std::max(window.cols, 0));
  for (int c = 0; c < window.cols; ++c) column_cell_[c] = static_cast<uint32_t>(c / factor_);
  ground_sum_.assign(cells, 0);
  ground_count_.assign(cells, 0);
  depth_sum_.assign(cells, 0);
  depth_count_.assign(cells, 0);
}

void FloodPreview::ClearProducts() {
  velocity_sum_.assign(depth_sum_.size(), 0.0f);
  velocity_count_.assign(depth_sum_.size(), 0u);
  hazard_.assign(depth_sum_.size(), 0);
}

void FloodPreview::AddVelocity(const Strip& strip, const float* velocity) {
  if (velocity_sum_.empty()) ClearProducts();
  const int first = std::max(strip.row0, window_.row0);
  const int last = std::min(strip.row0 + strip.rows, window_.row0 + window_.rows);
  for (int row = first; row < last; ++row) {
    const float* values = velocity + static_cast<size_t>(row - strip.row0) * strip.width;
    const float* in = values + window_.col0;
    AddRow(row, values, nullptr, &velocity_sum_, velocity_count_,
           [in](int c) { return in[c] >= 0; });
  }
}

void FloodPreview::AddHazard(const Strip& strip, const float* classes) {
  if (hazard_.empty()) ClearProducts();
  const int first = std::max(strip.row0, window_.row0);
  const int last = std::min(strip.row0 + strip.rows, window_.row0 + window_.rows);
  for (int row = first; row < last; ++row) {
    const float* in = classes + static_cast<size_t>(row - strip.row0) * strip.width + window_.col0;
    const size_t start = static_cast<size_t>((row - window_.row0) / factor_) * cols_;
    for (int c = 0; c < window_.cols; ++c) {
      if (!(in[c] >= 1 && in[c] <= 255)) continue;
      uint8_t& cell = hazard_[start + column_cell_[c]];
      cell = std::max(cell, static_cast<uint8_t>(in[c]));
    }
  }
}

template <typename Keep>
void FloodPreview::AddRow(int row, const float* values, std::vector<double>* sums_d,
                          std::vector<float>* sums_f, std::vector<uint32_t>& counts, Keep keep) {
  const size_t first = static_cast<size_t>((row - window_.row0) / factor_) * cols_;
  const float* in = values + window_.col0;
  for (int c = 0; c < window_.cols; ++c) {
    if (!keep(c)) continue;
    const size_t cell = first + column_cell_[c];
    if (sums_d) (*sums_d)[cell] += in[c];
    if (sums_f) (*sums_f)[cell] += in[c];
    ++counts[cell];
  }
}

void FloodPreview::AddGround(const Strip& strip, const float* ground, const uint8_t* valid) {
  const int first = std::max(strip.row0, window_.row0);
  const int last = std::min(strip.row0 + strip.rows, window_.row0 + window_.rows);
  for (int row = first; row < last; ++row) {
    const size_t offset = static_cast<size_t>(row - strip.row0) * strip.width;
    const uint8_t* ok = valid + offset + window_.col0;
    AddRow(row, ground + offset, &ground_sum_, nullptr, ground_count_,
           [ok](int c) { return ok[c] != 0; });
  }
}

void FloodPreview::ClearDepth() {
  std::fill(depth_sum_.begin(), depth_sum_.end(), 0.0f);
  std::fill(depth_count_.begin(), depth_count_.end(), 0u);
}

void FloodPreview::AddDepth(const Strip& strip, const float* depth) {
  const int first = std::max(strip.row0, window_.row0);
  const int last = std::min(strip.row0 + strip.rows, window_.row0 + window_.rows);
  for (int row = first; row < last; ++row) {
    const float* values = depth + static_cast<size_t>(row - strip.row0) * strip.width;
    const float* in = values + window_.col0;
    AddRow(row, values, nullptr, &depth_sum_, depth_count_, [in](int c) { return in[c] > 0; });
  }
}

std::vector<float> FloodPreview::Shading() const {
  std::vector<double> ground(ground_sum_.size(), NAN);
  for (size_t i = 0; i < ground.size(); ++i) {
    if (ground_count_[i]) ground[i] = ground_sum_[i] / ground_count_[i];
  }
  return ShadeRelief(ground, cols_, rows_, cell_width_ * factor_, cell_height_ * factor_);
}

template <typename Water>
RgbaImage FloodPreview::RenderMap(Water water) const {
  RgbaImage map{cols_, rows_, std::vector<uint8_t>(static_cast<size_t>(cols_) * rows_ * 4, 255)};
  const std::vector<float> shading = Shading();
  uint8_t* out = map.pixels.data();
  for (size_t i = 0; i < shading.size(); ++i, out += 4) {
    Rgb colour = ReliefColour(shading[i]);
    if (Rgb wet; water(i, wet)) colour = WaterOverRelief(wet, shading[i]);
    out[0] = colour.r, out[1] = colour.g, out[2] = colour.b;
  }
  return map;
}

namespace {

Colour Paint(Rgb c) { return {c.r / 255.0, c.g / 255.0, c.b / 255.0, 1}; }

TextStyle Label(HAlign halign = HAlign::kLeft, VAlign valign = VAlign::kTop) {
  TextStyle style;
  style.size = kTextSize;
  style.colour = kText;
  style.halign = halign;
  style.valign = valign;
  return style;
}

TextStyle Title() {
  TextStyle style = Label();
  style.size = kTitleSize;
  style.bold = true;
  return style;
}

// The sizes of texts in whole pixels, as the blocks are laid out.
struct Texts {
  const TextMeasure& measure;

  int Width(const std::string& text, const TextStyle& style = Label()) const {
    return static_cast<int>(std::ceil(measure.Measure(text, style).width));
  }
  int Height(const TextStyle& style = Label()) const {
    return static_cast<int>(std::ceil(measure.Measure("Hg", style).height));
  }
};

// A part of the legend: its size, and how it draws itself at a place.
struct LegendBlock {
  Box box;
  std::function<void(Canvas&, double x, double y)> draw;
};

std::string WithUnit(const std::string& text, const std::string& unit) {
  return unit.empty() ? text : text + " (" + unit + ")";
}

// `ramp` as a gradient from `from` (its low end) to `to`.
Fill RampFill(const ColourRamp& ramp, PagePoint from, PagePoint to) {
  std::vector<Fill::Stop> stops;
  for (size_t k = 0; k < ramp.stops.size(); ++k) {
    stops.push_back({static_cast<double>(k) / (ramp.stops.size() - 1), Paint(ramp.stops[k])});
  }
  return Fill::Gradient(std::move(stops), from, to);
}

LineStyle Stroke(Colour colour, double width = 1) {
  LineStyle style;
  style.colour = colour;
  style.width = width;
  return style;
}

// The ramp upright, its high end at the top, its ticks on the right.
LegendBlock UprightRamp(const Texts& texts, const std::string& heading, double max,
                        const ColourRamp& ramp) {
  const std::vector<Tick> ticks = LegendTicks(max);
  int widest = 0;
  for (const Tick& tick : ticks) widest = std::max(widest, texts.Width(tick.text));
  const int width = std::max(texts.Width(heading), kRampWidth + 9 + widest);
  const int line = texts.Height();
  const int ramp_top = line + 10;
  return {{width, ramp_top + kRampHeight + line / 2},
          [=, &ramp](Canvas& canvas, double x, double y) {
            canvas.Text({x, y}, heading, Label());
            const PageRect bar{x, y + ramp_top, kRampWidth, kRampHeight};
            canvas.Rectangle(bar, RampFill(ramp, {x, bar.Bottom()}, {x, bar.y}));
            for (const Tick& tick : ticks) {
              const double ty = bar.Bottom() - kRampHeight * tick.value / max;
              const PagePoint mark[] = {{bar.Right(), ty}, {bar.Right() + 5, ty}};
              canvas.Polyline(mark, Stroke(kText));
              canvas.Text({bar.Right() + 9, ty}, tick.text, Label(HAlign::kLeft, VAlign::kMiddle));
            }
          }};
}

// The ramp lying down, its high end on the right, its ticks below.
LegendBlock LyingRamp(const Texts& texts, const std::string& heading, double max,
                      const ColourRamp& ramp) {
  const std::vector<Tick> ticks = LegendTicks(max);
  // Room for the first and last labels, centred on their ticks.
  const int left = texts.Width(ticks.front().text) / 2;
  const int right = texts.Width(ticks.back().text) / 2;
  const int width = std::max(texts.Width(heading), left + kRampHeight + right);
  const int line = texts.Height();
  const int ramp_top = line + 6;
  constexpr int kThickness = 16;
  return {{width, ramp_top + kThickness + 8 + line},
          [=, &ramp](Canvas& canvas, double x, double y) {
            canvas.Text({x, y}, heading, Label());
            const PageRect bar{x + left, y + ramp_top, kRampHeight, kThickness};
            canvas.Rectangle(bar, RampFill(ramp, {bar.x, y}, {bar.Right(), y}));
            for (const Tick& tick : ticks) {
              const double tx = bar.x + kRampHeight * tick.value / max;
              const PagePoint mark[] = {{tx, bar.Bottom()}, {tx, bar.Bottom() + 5}};
              canvas.Polyline(mark, Stroke(kText));
              canvas.Text({tx, bar.Bottom() + 7}, tick.text, Label(HAlign::kCentre));
            }
          }};
}

LegendBlock NoWater(const Texts& texts, const std::string& heading, const std::string& text) {
  const int line = texts.Height();
  return {{std::max(texts.Width(heading), texts.Width(text)), 2 * line + 8},
          [=](Canvas& canvas, double x, double y) {
            canvas.Text({x, y}, heading, Label());
            canvas.Text({x, y + line + 8}, text, Label());
          }};
}

// The hazard classes, a swatch and a label each, the first at the top.
LegendBlock ClassKeys(const Texts& texts, const std::string& heading,
                      const std::vector<FloodPreview::LegendClass>& classes) {
  constexpr int kSwatch = 18;
  const int line = texts.Height();
  const int row = line + 6;
  int width = texts.Width(heading);
  for (const auto& c : classes) width = std::max(width, kSwatch + 8 + texts.Width(c.label));
  const int height = line + 8 + static_cast<int>(classes.size()) * row;
  return {{width, height}, [=](Canvas& canvas, double x, double y) {
            canvas.Text({x, y}, heading, Label());
            double row_y = y + line + 8;
            const LineStyle edge = Stroke(kFrame);
            for (const auto& c : classes) {
              canvas.Rectangle({x + 0.5, row_y + 1.5, kSwatch - 1, line - 3.0},
                               Fill::Solid(Paint(c.colour)), &edge);
              canvas.Text({x + kSwatch + 8, row_y + line / 2.0}, c.label,
                          Label(HAlign::kLeft, VAlign::kMiddle));
              row_y += row;
            }
          }};
}

LegendBlock LineKeys(const Texts& texts) {
  const int line = texts.Height();
  return {{34 + std::max(texts.Width("cut lines"), texts.Width("reaches")), 2 * line + 8},
          [=](Canvas& canvas, double x, double y) {
            const std::pair<Colour, const char*> keys[] = {{kCutLine, "cut lines"},
                                                           {kCenterLine, "reaches"}};
            for (const auto& [colour, text] : keys) {
              const PagePoint sample[] = {{x, y + line / 2.0}, {x + 26, y + line / 2.0}};
              canvas.Polyline(sample, Stroke(colour, 1.2));
              canvas.Text({x + 34, y + line / 2.0}, text, Label(HAlign::kLeft, VAlign::kMiddle));
              y += line + 8;
            }
          }};
}

// A scale bar of `pixels` for `text`, and right of it an arrow to grid north
// (the picture's up); the arrow alone when `pixels` is 0.
LegendBlock ScaleAndNorth(const Texts& texts, int pixels, const std::string& text) {
  constexpr int kArrowWidth = 14, kArrowHeight = 20;
  const int line = texts.Height();
  const int bar_width = pixels > 0 ? std::max(pixels + 1, texts.Width(text)) + 24 : 0;
  const int height = line + 4 + kArrowHeight;
  return {{bar_width + kArrowWidth, height}, [=](Canvas& canvas, double x, double y) {
            if (pixels > 0) {
              // The bar, its halves black and white, and its text at the
              // bottom, level with the arrow's foot.
              const double bar_y = y + height - line - 10;
              const LineStyle edge = Stroke(kText);
              canvas.Rectangle({x + 0.5, bar_y, pixels / 2.0, 4}, Fill::Solid(kText), &edge);
              canvas.Rectangle({x + 0.5 + pixels / 2.0, bar_y, pixels / 2.0, 4},
                               Fill::Solid(kBackground), &edge);
              canvas.Text({x, y + height}, text, Label(HAlign::kLeft, VAlign::kBottom));
            }
            const double centre = x + bar_width + kArrowWidth / 2.0;
            canvas.Text({centre, y}, "N", Label(HAlign::kCentre));
            const double top = y + line + 4, foot = top + kArrowHeight;
            const PagePoint arrow[] = {{centre, top},
                                       {centre + kArrowWidth / 2.0, foot},
                                       {centre, foot - 6},
                                       {centre - kArrowWidth / 2.0, foot}};
            canvas.Polygon(arrow, Fill::Solid(kText));
          }};
}

}  // namespace

// The first block of a picture's legend, as it stands beside the map and as
// it lies below it.
struct FloodPreview::Legend {
  LegendBlock beside, below;
};

FloodPreview::FloodPreview(const FloodPreview& other)
    : window_(other.window_),
      cell_width_(other.cell_width_),
      cell_height_(other.cell_height_),
      options_(other.options_),
      factor_(other.factor_),
      scale_(other.scale_),
      cols_(other.cols_),
      rows_(other.rows_),
      column_cell_(other.column_cell_),
      ground_sum_(other.ground_sum_),
      ground_count_(other.ground_count_),
      depth_sum_(other.depth_sum_),
      depth_count_(other.depth_count_),
      velocity_sum_(other.velocity_sum_),
      velocity_count_(other.velocity_count_),
      hazard_(other.hazard_) {}

FloodPreview::~FloodPreview() = default;

const TextMeasure& FloodPreview::Measure() const {
  if (!measure_) measure_ = MakeTextMeasure();
  return *measure_;
}

RgbaImage FloodPreview::Render(const std::string& title, double max_depth,
                               const std::vector<std::vector<XY>>& center_lines,
                               const std::vector<std::vector<XY>>& cut_lines) const {
  const RgbaImage map = RenderMap([&](size_t i, Rgb& colour) {
    if (!depth_count_[i]) return false;
    const double depth = depth_sum_[i] / depth_count_[i];
    colour = Ramp(max_depth > 0 ? depth / max_depth : 0);
    return true;
  });
  const Texts texts{Measure()};
  const std::string heading = WithUnit("depth", options_.depth_unit);
  const bool wet = max_depth > 0 && std::isfinite(max_depth);
  return Compose(WithUnit(title, options_.depth_unit), map,
                 {wet ? UprightRamp(texts, heading, max_depth, DepthRamp())
                      : NoWater(texts, heading, "no water"),
                  wet ? LyingRamp(texts, heading, max_depth, DepthRamp())
                      : NoWater(texts, heading, "no water")},
                 center_lines, cut_lines);
}

RgbaImage FloodPreview::RenderVelocity(const std::string& title, double max_velocity,
                                       const std::vector<std::vector<XY>>& center_lines,
                                       const std::vector<std::vector<XY>>& cut_lines) const {
  const RgbaImage map = RenderMap([&](size_t i, Rgb& colour) {
    if (velocity_count_.empty() || !velocity_count_[i]) return false;
    const double velocity = velocity_sum_[i] / velocity_count_[i];
    colour = HeatRamp(max_velocity > 0 ? velocity / max_velocity : 0);
    return true;
  });
  const Texts texts{Measure()};
  const std::string heading = WithUnit("velocity", options_.velocity_unit);
  const bool moving = max_velocity > 0 && std::isfinite(max_velocity);
  return Compose(WithUnit(title, options_.velocity_unit), map,
                 {moving ? UprightRamp(texts, heading, max_velocity, VelocityRamp())
                         : NoWater(texts, heading, "no velocity"),
                  moving ? LyingRamp(texts, heading, max_velocity, VelocityRamp())
                         : NoWater(texts, heading, "no velocity")},
                 center_lines, cut_lines);
}

RgbaImage FloodPreview::RenderHazard(const std::string& title, const std::string& heading,
                                     const std::vector<LegendClass>& classes,
                                     const std::vector<std::vector<XY>>& center_lines,
                                     const std::vector<std::vector<XY>>& cut_lines) const {
  const RgbaImage map = RenderMap([&](size_t i, Rgb& colour) {
    if (hazard_.empty() || hazard_[i] == 0 || hazard_[i] > classes.size()) return false;
    colour = classes[hazard_[i] - 1].colour;
    return true;
  });
  const LegendBlock keys = ClassKeys(Texts{Measure()}, heading, classes);
  return Compose(title, map, {keys, keys}, center_lines, cut_lines);
}

RgbaImage FloodPreview::Compose(const std::string& full_title, const RgbaImage& map,
                                const Legend& legend,
                                const std::vector<std::vector<XY>>& center_lines,
                                const std::vector<std::vector<XY>>& cut_lines) const {
  const Texts texts{Measure()};
  // The scale bar: the longest round length that fits.
  constexpr int kLongestBar = 160;
  const double per_pixel = cell_width_ * factor_ / scale_;
  const double length = per_pixel > 0 ? ScaleBarLength(kLongestBar * per_pixel) : 0;
  const int bar = length > 0 ? static_cast<int>(std::lround(length / per_pixel)) : 0;
  const LegendBlock scale = ScaleAndNorth(
      texts, bar,
      RoundText(length) + (options_.length_unit.empty() ? "" : " ") + options_.length_unit);

  const std::vector<LegendBlock> beside = {legend.beside, LineKeys(texts), scale};
  const std::vector<LegendBlock> below = {legend.below, LineKeys(texts), scale};
  auto boxes = [](const std::vector<LegendBlock>& blocks) {
    std::vector<Box> sizes;
    for (const LegendBlock& block : blocks) sizes.push_back(block.box);
    return sizes;
  };
  const Box map_box{MapWidth(), MapHeight()};
  const PreviewLayout layout = LayOutPreview(map_box, boxes(beside), boxes(below));

  const int width = layout.width + 2 * kMargin;
  const TextStyle title = Title();
  const std::vector<std::string> lines = WrapText(
      full_title, width - 2 * kMargin, 3,
      [&texts, &title](std::string_view text) { return texts.Width(std::string(text), title); });
  const int line = texts.Height(title);
  const int title_height = static_cast<int>(lines.size()) * (line + 2);
  const int top = kMargin + title_height + 8;
  const PageSize page{static_cast<double>(width),
                      static_cast<double>(top + layout.height + kMargin)};
  return Canvas::Raster(page, kDpi, kBackground, [&](Canvas& canvas) {
    for (size_t k = 0; k < lines.size(); ++k) {
      canvas.Text({double(kMargin), double(kMargin + k * (line + 2))}, lines[k], title);
    }
    const PageRect frame{double(kMargin + layout.map.x), double(top + layout.map.y),
                         double(map_box.width), double(map_box.height)};
    const LineStyle edge = Stroke(kFrame);
    canvas.Rectangle({frame.x - 0.5, frame.y - 0.5, frame.width + 1, frame.height + 1},
                     Fill::Solid(kFrame.WithAlpha(0)), &edge);
    canvas.Image(map, frame, false);
    canvas.PushClip(frame);
    // Grid coordinates to the picture: a preview cell is scale_ pixels.
    auto draw = [&](const std::vector<std::vector<XY>>& all, Colour colour) {
      std::vector<PagePoint> points;
      for (const std::vector<XY>& one : all) {
        points.clear();
        for (const XY& p : one) {
          points.push_back({frame.x + (p.x - window_.col0) / factor_ * scale_,
                            frame.y + (p.y - window_.row0) / factor_ * scale_});
        }
        canvas.Polyline(points, Stroke(colour, 1.2));
      }
    };
    draw(cut_lines, kCutLine);
    draw(center_lines, kCenterLine);
    canvas.PopClip();
    const std::vector<LegendBlock>& blocks = layout.legend_below ? below : beside;
    for (size_t k = 0; k < blocks.size(); ++k) {
      blocks[k].draw(canvas, kMargin + layout.blocks[k].x, top + layout.blocks[k].y);
    }
  });
}
