#include "mapping/preview/FloodPreview.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <utility>

#include "mapping/preview/ColourRamps.h"
#include "mapping/preview/PreviewLayout.h"
#include "mapping/preview/RoundNumbers.h"

namespace {

constexpr int kMargin = 12;
constexpr int kTextScale = 2;
constexpr int kTextHeight = 7 * kTextScale;
constexpr int kRampHeight = 220;
constexpr int kRampWidth = 22;
// A small window is enlarged until its longer side has about this many pixels.
constexpr int kSmallestSide = 640;

constexpr Rgb kBackground{255, 255, 255};
constexpr Rgb kText{20, 20, 20};
constexpr Rgb kNoGround{236, 236, 236};
constexpr Rgb kCutLine{215, 25, 28};
constexpr Rgb kCenterLine{20, 20, 20};

uint8_t Mix(uint8_t a, uint8_t b, double t) {
  return static_cast<uint8_t>(std::lround(a + (b - a) * std::clamp(t, 0.0, 1.0)));
}

Rgb Scaled(Rgb c, double factor) {
  auto one = [&](uint8_t v) { return static_cast<uint8_t>(std::clamp(v * factor, 0.0, 255.0)); };
  return {one(c.r), one(c.g), one(c.b)};
}

Rgb Ramp(double t) { return DepthRamp().At(t); }
Rgb HeatRamp(double t) { return VelocityRamp().At(t); }

using RampColour = Rgb (*)(double);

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
  const size_t cells = ground_sum_.size();
  std::vector<double> ground(cells, NAN);
  for (size_t i = 0; i < cells; ++i) {
    if (ground_count_[i]) ground[i] = ground_sum_[i] / ground_count_[i];
  }
  const double dx = std::max(cell_width_ * factor_, 1e-12);
  const double dy = std::max(cell_height_ * factor_, 1e-12);
  // Slopes, from the neighbours that have ground.
  std::vector<double> slope_x(cells, NAN), slope_y(cells, NAN), steepness;
  auto at = [&](int c, int r) {
    if (c < 0 || r < 0 || c >= cols_ || r >= rows_) return double(NAN);
    return ground[static_cast<size_t>(r) * cols_ + c];
  };
  auto derivative = [](double before, double here, double after, double step) {
    if (!std::isnan(before) && !std::isnan(after)) return (after - before) / (2 * step);
    if (!std::isnan(after)) return (after - here) / step;
    if (!std::isnan(before)) return (here - before) / step;
    return 0.0;
  };
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < cols_; ++c) {
      const size_t i = static_cast<size_t>(r) * cols_ + c;
      if (std::isnan(ground[i])) continue;
      slope_x[i] = derivative(at(c - 1, r), ground[i], at(c + 1, r), dx);
      // Rows run southwards: the northward slope is the negative.
      slope_y[i] = -derivative(at(c, r - 1), ground[i], at(c, r + 1), dy);
      steepness.push_back(std::hypot(slope_x[i], slope_y[i]));
    }
  }
  // Valley floors are nearly flat: the relief is exaggerated until the
  // steeper slopes show (the tenth steepest in a hundred at some 20 degrees),
  // but never more than ten times.
  double exaggeration = 1;
  if (!steepness.empty()) {
    auto steep = steepness.begin() + steepness.size() * 9 / 10;
    std::nth_element(steepness.begin(), steep, steepness.end());
    if (*steep > 0) exaggeration = std::clamp(0.35 / *steep, 1.0, 10.0);
  }
  // Light from the north-west, 45 degrees up.
  const double light_x = -0.5, light_y = 0.5, light_z = std::sqrt(0.5);
  std::vector<float> shading(cells, NAN);
  for (size_t i = 0; i < cells; ++i) {
    if (std::isnan(slope_x[i])) continue;
    const double nx = -slope_x[i] * exaggeration, ny = -slope_y[i] * exaggeration;
    const double shade = (nx * light_x + ny * light_y + light_z) / std::sqrt(nx * nx + ny * ny + 1);
    shading[i] = static_cast<float>(std::clamp(shade, 0.0, 1.0));
  }
  return shading;
}

template <typename Water>
RgbImage FloodPreview::RenderMap(Water water, const std::vector<std::vector<XY>>& center_lines,
                                 const std::vector<std::vector<XY>>& cut_lines) const {
  RgbImage map(MapWidth(), MapHeight(), kNoGround);
  const std::vector<float> shading = Shading();
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < cols_; ++c) {
      const size_t i = static_cast<size_t>(r) * cols_ + c;
      Rgb colour = kNoGround;
      if (!std::isnan(shading[i])) {
        const double light = shading[i];
        colour = {Mix(60, 252, light), Mix(60, 250, light), Mix(55, 244, light)};
      }
      if (Rgb wet; water(i, wet)) {
        const double light = std::isnan(shading[i]) ? 0.7 : shading[i];
        colour = Scaled(wet, 0.78 + 0.3 * light);
      }
      map.FillRect(c * scale_, r * scale_, scale_, scale_, colour);
    }
  }
  auto pixel = [&](const XY& p) {
    return XY{(p.x - window_.col0) / factor_ * scale_, (p.y - window_.row0) / factor_ * scale_};
  };
  auto draw = [&](const std::vector<std::vector<XY>>& lines, Rgb colour, int thickness) {
    for (const std::vector<XY>& line : lines) {
      for (size_t k = 0; k + 1 < line.size(); ++k) {
        const XY a = pixel(line[k]), b = pixel(line[k + 1]);
        map.Line(a.x, a.y, b.x, b.y, colour, thickness);
      }
    }
  };
  draw(cut_lines, kCutLine, 1);
  draw(center_lines, kCenterLine, 1);
  return map;
}

namespace {

// A part of the legend: its size, and how it draws itself at a place.
struct LegendBlock {
  Box box;
  std::function<void(RgbImage&, int x, int y)> draw;
};

std::string WithUnit(const std::string& text, const std::string& unit) {
  return unit.empty() ? text : text + " (" + unit + ")";
}

// The depth ramp, deep at the top, its ticks on the right.
LegendBlock UprightRamp(const std::string& heading, double max_depth, RampColour ramp = Ramp) {
  const std::vector<Tick> ticks = LegendTicks(max_depth);
  int widest = 0;
  for (const Tick& tick : ticks) widest = std::max(widest, TextWidth(tick.text, kTextScale));
  const int width = std::max(TextWidth(heading, kTextScale), kRampWidth + 9 + widest);
  const int ramp_top = kTextHeight + 12;
  return {{width, ramp_top + kRampHeight + kTextHeight / 2}, [=](RgbImage& image, int x, int y) {
            image.Text(x, y, heading, kText, kTextScale);
            for (int k = 0; k < kRampHeight; ++k) {
              image.FillRect(x, y + ramp_top + k, kRampWidth, 1,
                             ramp(1.0 - k / (kRampHeight - 1.0)));
            }
            for (const Tick& tick : ticks) {
              const int ty =
                  y + ramp_top +
                  static_cast<int>(std::lround((kRampHeight - 1) * (1 - tick.value / max_depth)));
              image.FillRect(x + kRampWidth, ty, 5, 1, kText);
              image.Text(x + kRampWidth + 9, ty - kTextHeight / 2, tick.text, kText, kTextScale);
            }
          }};
}

// The depth ramp lying down, deep on the right, its ticks below.
LegendBlock LyingRamp(const std::string& heading, double max_depth, RampColour ramp = Ramp) {
  const std::vector<Tick> ticks = LegendTicks(max_depth);
  // Room for the first and last labels, centred on their ticks.
  const int left = TextWidth(ticks.front().text, kTextScale) / 2;
  const int right = TextWidth(ticks.back().text, kTextScale) / 2;
  const int width = std::max(TextWidth(heading, kTextScale), left + kRampHeight + right);
  const int ramp_top = kTextHeight + 8;
  const int ramp_thickness = 16;
  return {{width, ramp_top + ramp_thickness + 9 + kTextHeight}, [=](RgbImage& image, int x, int y) {
            image.Text(x, y, heading, kText, kTextScale);
            for (int k = 0; k < kRampHeight; ++k) {
              image.FillRect(x + left + k, y + ramp_top, 1, ramp_thickness,
                             ramp(k / (kRampHeight - 1.0)));
            }
            const int below = y + ramp_top + ramp_thickness;
            for (const Tick& tick : ticks) {
              const int tx =
                  x + left +
                  static_cast<int>(std::lround((kRampHeight - 1) * tick.value / max_depth));
              image.FillRect(tx, below, 1, 5, kText);
              image.Text(tx - TextWidth(tick.text, kTextScale) / 2, below + 9, tick.text, kText,
                         kTextScale);
            }
          }};
}

LegendBlock NoWater(const std::string& heading, const std::string& text = "no water") {
  return {
      {std::max(TextWidth(heading, kTextScale), TextWidth(text, kTextScale)), 2 * kTextHeight + 12},
      [=](RgbImage& image, int x, int y) {
        image.Text(x, y, heading, kText, kTextScale);
        image.Text(x, y + kTextHeight + 12, text, kText, kTextScale);
      }};
}

// The hazard classes, a swatch and a label each, the first at the top.
LegendBlock ClassKeys(const std::string& heading,
                      const std::vector<FloodPreview::LegendClass>& classes) {
  constexpr int kSwatch = 18, kRow = kTextHeight + 8;
  int width = TextWidth(heading, kTextScale);
  for (const auto& c : classes)
    width = std::max(width, kSwatch + 8 + TextWidth(c.label, kTextScale));
  const int height = kTextHeight + 10 + static_cast<int>(classes.size()) * kRow;
  return {{width, height}, [=](RgbImage& image, int x, int y) {
            image.Text(x, y, heading, kText, kTextScale);
            int row_y = y + kTextHeight + 10;
            for (const auto& c : classes) {
              image.FillRect(x, row_y, kSwatch, kTextHeight, {120, 120, 120});
              image.FillRect(x + 1, row_y + 1, kSwatch - 2, kTextHeight - 2, c.colour);
              image.Text(x + kSwatch + 8, row_y, c.label, kText, kTextScale);
              row_y += kRow;
            }
          }};
}

LegendBlock LineKeys() {
  return {{34 + TextWidth("cut lines", kTextScale), 2 * kTextHeight + 10},
          [](RgbImage& image, int x, int y) {
            image.FillRect(x, y + kTextHeight / 2, 26, 1, kCutLine);
            image.Text(x + 34, y, "cut lines", kText, kTextScale);
            y += kTextHeight + 10;
            image.FillRect(x, y + kTextHeight / 2, 26, 1, kCenterLine);
            image.Text(x + 34, y, "reaches", kText, kTextScale);
          }};
}

// A scale bar of `pixels` for `text`, and right of it an arrow to grid north
// (the picture's up); the arrow alone when `pixels` is 0.
LegendBlock ScaleAndNorth(int pixels, const std::string& text) {
  constexpr int kArrowWidth = 15, kArrowHeight = 20;
  const int bar_width = pixels > 0 ? std::max(pixels + 1, TextWidth(text, kTextScale)) + 24 : 0;
  return {{bar_width + kArrowWidth, kTextHeight + 4 + kArrowHeight},
          [=](RgbImage& image, int x, int y) {
            if (pixels > 0) {
              // The bar and its text (28 pixels) at the bottom, level with the arrow's foot.
              const int bar_y = y + kTextHeight + 4 + kArrowHeight - 28;
              image.FillRect(x, bar_y + 4, pixels + 1, 2, kText);
              for (int end : {0, pixels / 2, pixels}) {
                const int tall = end == pixels / 2 ? 4 : 8;
                image.FillRect(x + end, bar_y + 5 - tall / 2, 1, tall, kText);
              }
              image.Text(x, bar_y + 14, text, kText, kTextScale);
            }
            const int ax = x + bar_width, centre = ax + kArrowWidth / 2;
            image.Text(centre - TextWidth("N", kTextScale) / 2, y, "N", kText, kTextScale);
            const int top = y + kTextHeight + 4;
            for (int k = 0; k < kArrowHeight - 6; ++k) {
              const int half = k * (kArrowWidth / 2) / (kArrowHeight - 7);
              image.FillRect(centre - half, top + k, 2 * half + 1, 1, kText);
            }
            image.FillRect(centre - 1, top + kArrowHeight - 6, 3, 6, kText);
          }};
}

}  // namespace

// The first block of a picture's legend, as it stands beside the map and as
// it lies below it.
struct FloodPreview::Legend {
  LegendBlock beside, below;
};

RgbImage FloodPreview::Render(const std::string& title, double max_depth,
                              const std::vector<std::vector<XY>>& center_lines,
                              const std::vector<std::vector<XY>>& cut_lines) const {
  const RgbImage map = RenderMap(
      [&](size_t i, Rgb& colour) {
        if (!depth_count_[i]) return false;
        const double depth = depth_sum_[i] / depth_count_[i];
        colour = Ramp(max_depth > 0 ? depth / max_depth : 0);
        return true;
      },
      center_lines, cut_lines);
  const std::string heading = WithUnit("depth", options_.depth_unit);
  const bool wet = max_depth > 0 && std::isfinite(max_depth);
  return Compose(WithUnit(title, options_.depth_unit), map,
                 {wet ? UprightRamp(heading, max_depth) : NoWater(heading),
                  wet ? LyingRamp(heading, max_depth) : NoWater(heading)});
}

RgbImage FloodPreview::RenderVelocity(const std::string& title, double max_velocity,
                                      const std::vector<std::vector<XY>>& center_lines,
                                      const std::vector<std::vector<XY>>& cut_lines) const {
  const RgbImage map = RenderMap(
      [&](size_t i, Rgb& colour) {
        if (velocity_count_.empty() || !velocity_count_[i]) return false;
        const double velocity = velocity_sum_[i] / velocity_count_[i];
        colour = HeatRamp(max_velocity > 0 ? velocity / max_velocity : 0);
        return true;
      },
      center_lines, cut_lines);
  const std::string heading = WithUnit("velocity", options_.velocity_unit);
  const bool moving = max_velocity > 0 && std::isfinite(max_velocity);
  return Compose(
      WithUnit(title, options_.velocity_unit), map,
      {moving ? UprightRamp(heading, max_velocity, HeatRamp) : NoWater(heading, "no velocity"),
       moving ? LyingRamp(heading, max_velocity, HeatRamp) : NoWater(heading, "no velocity")});
}

RgbImage FloodPreview::RenderHazard(const std::string& title, const std::string& heading,
                                    const std::vector<LegendClass>& classes,
                                    const std::vector<std::vector<XY>>& center_lines,
                                    const std::vector<std::vector<XY>>& cut_lines) const {
  const RgbImage map = RenderMap(
      [&](size_t i, Rgb& colour) {
        if (hazard_.empty() || hazard_[i] == 0 || hazard_[i] > classes.size()) return false;
        colour = classes[hazard_[i] - 1].colour;
        return true;
      },
      center_lines, cut_lines);
  const LegendBlock keys = ClassKeys(heading, classes);
  return Compose(title, map, {keys, keys});
}

RgbImage FloodPreview::Compose(const std::string& full_title, const RgbImage& map,
                               const Legend& legend) const {
  // The scale bar: the longest round length that fits.
  constexpr int kLongestBar = 160;
  const double per_pixel = cell_width_ * factor_ / scale_;
  const double length = per_pixel > 0 ? ScaleBarLength(kLongestBar * per_pixel) : 0;
  const int bar = length > 0 ? static_cast<int>(std::lround(length / per_pixel)) : 0;
  const LegendBlock scale = ScaleAndNorth(
      bar, RoundText(length) + (options_.length_unit.empty() ? "" : " ") + options_.length_unit);

  const std::vector<LegendBlock> beside = {legend.beside, LineKeys(), scale};
  const std::vector<LegendBlock> below = {legend.below, LineKeys(), scale};
  auto boxes = [](const std::vector<LegendBlock>& blocks) {
    std::vector<Box> sizes;
    for (const LegendBlock& block : blocks) sizes.push_back(block.box);
    return sizes;
  };
  const PreviewLayout layout =
      LayOutPreview({map.Width(), map.Height()}, boxes(beside), boxes(below));

  const int width = layout.width + 2 * kMargin;
  const std::vector<std::string> lines = WrapText(full_title, width - 2 * kMargin, kTextScale, 3);
  const int title_height =
      lines.empty() ? 0 : static_cast<int>(lines.size()) * (kTextHeight + 4) - 4;
  const int top = kMargin + title_height + 10;
  RgbImage image(width, top + layout.height + kMargin, kBackground);
  for (size_t k = 0; k < lines.size(); ++k) {
    image.Text(kMargin, kMargin + static_cast<int>(k) * (kTextHeight + 4), lines[k], kText,
               kTextScale);
  }

  const int map_x = kMargin + layout.map.x, map_y = top + layout.map.y;
  image.FillRect(map_x - 1, map_y - 1, map.Width() + 2, map.Height() + 2, {120, 120, 120});
  for (int y = 0; y < map.Height(); ++y) {
    for (int x = 0; x < map.Width(); ++x) image.Set(map_x + x, map_y + y, map.At(x, y));
  }
  const std::vector<LegendBlock>& blocks = layout.legend_below ? below : beside;
  for (size_t k = 0; k < blocks.size(); ++k) {
    blocks[k].draw(image, kMargin + layout.blocks[k].x, top + layout.blocks[k].y);
  }
  return image;
}
