/*
 * Works out where an area of the map lands on a page. A box gathers the finite points, FitView
 * grows it to the shape of the frame, and the resulting view has one scale for both axes, on which
 * page points, the scale ratio and the scale bar all depend. Label placement has a state of its
 * own: each rectangle accepted blocks later ones, so the order of requests decides which labels
 * appear.
 */
#include "mapping/report/MapView.h"

#include <algorithm>
#include <cmath>

#include "mapping/preview/RoundNumbers.h"

void MapBox::Add(XY p) {
  // One NaN or infinite coordinate would spoil the box for good, so such points are passed over.
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  if (empty) {
    min_x = max_x = p.x;
    min_y = max_y = p.y;
    empty = false;
    return;
  }
  min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
  min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
}

void MapBox::AddBox(const MapBox& box) {
  if (box.empty) return;
  Add(XY{box.min_x, box.min_y});
  Add(XY{box.max_x, box.max_y});
}

bool MapBox::Overlaps(const MapBox& other) const {
  return !empty && !other.empty && min_x <= other.max_x && other.min_x <= max_x &&
         min_y <= other.max_y && other.min_y <= max_y;
}

MapBox BoxOf(std::span<const std::vector<XY>> lines) {
  MapBox box;
  for (const std::vector<XY>& line : lines) {
    for (const XY& p : line) box.Add(p);
  }
  return box;
}

PagePoint MapView::ToPage(XY p) const {
  const double scale = Scale();
  // y is measured down from the box's top edge, because map y grows up and page y down.
  return {frame.x + (p.x - box.min_x) * scale, frame.y + (box.max_y - p.y) * scale};
}

std::vector<PagePoint> MapView::OnPage(std::span<const XY> line, double tolerance) const {
  std::vector<PagePoint> points;
  points.reserve(std::min<size_t>(line.size(), 4096));
  for (size_t i = 0; i < line.size(); ++i) {
    const PagePoint p = ToPage(line[i]);
    // The distance is taken from the last point kept, so many tiny steps still add up to a new
    // point.
    if (!points.empty() && i + 1 < line.size() &&
        std::hypot(p.x - points.back().x, p.y - points.back().y) < tolerance) {
      continue;
    }
    points.push_back(p);
  }
  return points;
}

MapView FitView(const MapBox& wanted, const PageRect& frame, double margin) {
  // A point or a line along an axis still gets an area to show.
  const double size = std::max({wanted.Width(), wanted.Height(), 1e-9});
  double width = std::max(wanted.Width(), size * 1e-3) * (1 + 2 * margin);
  double height = std::max(wanted.Height(), size * 1e-3) * (1 + 2 * margin);
  const double shape = frame.width / frame.height;
  // Only the side that falls short grows: 1080 by 1080 in a frame of 600 by 400 becomes 1620 by
  // 1080.
  if (width / height < shape) {
    width = height * shape;
  } else {
    height = width / shape;
  }
  const double cx = (wanted.min_x + wanted.max_x) / 2, cy = (wanted.min_y + wanted.max_y) / 2;
  MapView view;
  view.box = {cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2, false};
  view.frame = frame;
  return view;
}

double ScaleDenominator(const MapView& view, double metres) {
  if (!(metres > 0)) return 0;
  // A point is 1/72 inch, 0.0254 / 72 metres of paper.
  const double ratio = metres / view.Scale() / (0.0254 / 72);
  if (!(ratio > 0) || !std::isfinite(ratio)) return 0;
  // For 24 037 the step is 100, which gives 24 000.
  const double step = std::pow(10.0, std::floor(std::log10(ratio)) - 2);
  return std::round(ratio / step) * step;
}

std::string ScaleText(double denominator) {
  std::string digits = std::to_string(static_cast<long long>(std::llround(denominator)));
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ' ';
    grouped += digits[i];
  }
  return "1 : " + grouped;
}

ScaleBar ScaleBarOf(const MapView& view, double longest) {
  const double length = ScaleBarLength(longest / view.Scale());
  return {length, length * view.Scale()};
}

bool LabelPlacer::Place(const PageRect& rect) {
  if (rect.x < bounds_.x || rect.y < bounds_.y || rect.Right() > bounds_.Right() ||
      rect.Bottom() > bounds_.Bottom()) {
    return false;
  }
  for (const PageRect& other : placed_) {
    // The comparisons are strict, so labels may touch edge to edge.
    if (rect.x < other.Right() && other.x < rect.Right() && rect.y < other.Bottom() &&
        other.y < rect.Bottom()) {
      return false;
    }
  }
  placed_.push_back(rect);
  return true;
}
