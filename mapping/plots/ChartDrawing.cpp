/*
 * Draws a laid-out chart back to front, so that whatever comes later covers what came before.
 * DrawChart sets the order; the helpers below it take data points through the layout's ToPage and
 * pass page coordinates, whose y grows downwards, to the canvas. The state they share is the
 * canvas's clip: DrawChart keeps drawing of the data inside the frame, and hatching nests a second
 * clip within that one, so each push needs its pop. The layout has to come from the same,
 * unchanged chart, because its legend entries and top tick flags are used as indices into the
 * chart's lists or in step with them.
 */
#include "mapping/plots/ChartDrawing.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "mapping/render/Canvas.h"

namespace {

const Colour kInk = Colour::Hex(0x000000);
const Colour kGrid = Colour::Hex(0xdcdcdc);
const Colour kSectionLine = Colour::Hex(0xc8c8c8);

TextStyle Font(double size, HAlign halign, VAlign valign, bool bold = false, double angle = 0,
               double max_width = 0) {
  TextStyle style;
  style.max_width = max_width;
  style.size = size;
  style.bold = bold;
  style.halign = halign;
  style.valign = valign;
  style.angle = angle;
  return style;
}

LineStyle Line(Colour colour, double width) {
  LineStyle style;
  style.colour = colour;
  style.width = width;
  return style;
}

void Segment(Canvas& canvas, PagePoint a, PagePoint b, const LineStyle& style) {
  const PagePoint points[] = {a, b};
  canvas.Polyline(points, style);
}

// Gives one page point per data point, also for those with no finite place: DrawLine relies on the
// indices matching and on the gaps still being there.
std::vector<PagePoint> OnPage(const ChartLayout& layout, const std::vector<DataPoint>& points) {
  std::vector<PagePoint> page;
  page.reserve(points.size());
  for (const DataPoint& p : points) page.push_back(layout.ToPage(p));
  return page;
}

// Diagonal hatching inside `ring`, whose bounding box is `box`.
void Hatch(Canvas& canvas, std::span<const PagePoint> ring, const PageRect& box,
           const LineStyle& style) {
  // The strokes below run past the ring on purpose; this clip cuts them to its shape.
  canvas.PushClip(ring);
  constexpr double kSpacing = 5;
  // Each stroke climbs to the right at 45 degrees, from the box's bottom edge to its top, so it
  // moves as far across as the box is high. Starting at minus the height is what covers the top
  // left corner. For a box 22 wide and 8 high, d runs -8, -3, 2, 7, 12, 17. The number of strokes
  // grows with the box, so callers pass one already cut to what shows.
  for (double d = -box.height; d < box.width; d += kSpacing) {
    Segment(canvas, {box.x + d, box.Bottom()}, {box.x + d + box.height, box.y}, style);
  }
  canvas.PopClip();
}

// The smallest rectangle around the finite points. The huge start values give way to the first
// such point; if there is none, x0 stays above x1 and the result is an empty rectangle.
PageRect Box(std::span<const PagePoint> points) {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const PagePoint& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return x0 <= x1 ? PageRect{x0, y0, x1 - x0, y1 - y0} : PageRect{};
}

void DrawArea(Canvas& canvas, const ChartLayout& layout, const ChartArea& area) {
  std::vector<PagePoint> ring = OnPage(layout, area.outline);
  if (ring.size() < 2) return;
  if (area.down_to_axis) {
    // One point below the frame, so that the closing side falls outside the clip that DrawChart
    // has set.
    const double bottom = layout.frame.Bottom() + 1;
    const PagePoint first = ring.front(), last = ring.back();
    ring.push_back({last.x, bottom});
    ring.push_back({first.x, bottom});
  }
  canvas.Polygon(ring, Fill::Solid(area.fill));
  if (area.hatch) {
    // Only what the frame shows is hatched, however far the area reaches.
    const PageRect box = Box(ring), f = layout.frame;
    // The overlap of the area's box and the frame. Where they do not meet, a width or height comes
    // out negative, hence the test before hatching. An area from x 10 to 900 in a frame from 50 to
    // 550 is hatched from 50 over a width of 500.
    const double x0 = std::max(box.x, f.x), y0 = std::max(box.y, f.y);
    const PageRect shown{x0, y0, std::min(box.Right(), f.Right()) - x0,
                         std::min(box.Bottom(), f.Bottom()) - y0};
    const Colour ink = area.edge ? area.edge->colour : kInk;
    if (shown.width > 0 && shown.height > 0) {
      Hatch(canvas, ring, shown, Line(ink.WithAlpha(0.5), 0.5));
    }
  }
  if (area.edge) {
    // Taken afresh from the outline, not from the ring, so that the sides added down to the axis
    // get no stroke. Other areas repeat their first point to close the line.
    std::vector<PagePoint> outline = OnPage(layout, area.outline);
    if (!area.down_to_axis) outline.push_back(outline.front());
    canvas.Polyline(outline, *area.edge);
  }
  if (!area.label.empty()) {
    // The ring's front is still the outline's first point, as closing the ring only added points
    // at its end.
    canvas.Text({ring.front().x + 2, ring.front().y - 2}, area.label,
                Font(ChartFonts::kLabel, HAlign::kLeft, VAlign::kBottom));
  }
}

// The line, and a dot at each point it cannot join to another.
void DrawLine(Canvas& canvas, const ChartLayout& layout, const ChartLine& line) {
  const std::vector<PagePoint> points = OnPage(layout, line.points);
  canvas.Polyline(points, line.style);
  // Also false past the last point, so the loop can ask about i + 1 without a check of its own.
  auto placed = [&points](size_t i) {
    return i < points.size() && std::isfinite(points[i].x) && std::isfinite(points[i].y);
  };
  for (size_t i = 0; i < points.size(); ++i) {
    // With y values 3, NaN, 5, NaN, 6, 7 the dots go to 3 and 5, while 6 and 7 have each other.
    // The dot is a little wider than the line: a width of 1.5 gives a size of 4.
    if (placed(i) && !(i > 0 && placed(i - 1)) && !placed(i + 1)) {
      canvas.Marker(points[i], MarkerShape::kCircle, 2 * line.style.width + 1,
                    Fill::Solid(line.style.colour));
    }
  }
}

void DrawMarker(Canvas& canvas, const ChartLayout& layout, const ChartMarker& marker) {
  const PagePoint at = layout.ToPage(marker.at);
  canvas.Marker(at, marker.shape, marker.size, Fill::Solid(marker.fill),
                marker.outline ? &*marker.outline : nullptr);
  if (!marker.label.empty()) {
    // Half the size reaches the marker's top edge and 2 more points leave a gap: at size 5 the
    // label's bottom is 4.5 above the centre.
    canvas.Text({at.x, at.y - marker.size / 2 - 2}, marker.label,
                Font(ChartFonts::kLabel, HAlign::kCentre, VAlign::kBottom));
  }
}

void DrawGrid(Canvas& canvas, const Chart& chart, const ChartLayout& layout) {
  const PageRect& f = layout.frame;
  const LineStyle grid = Line(kGrid, 0.4);
  for (double tick : layout.y.ticks) {
    // ToPage wants a whole point; the x given here is a filler and only the resulting y is used.
    // The other tick loops do the same.
    const double y = layout.ToPage({layout.x.min, tick}).y;
    Segment(canvas, {f.x, y}, {f.Right(), y}, grid);
  }
  if (chart.top_tick_lines) {
    const LineStyle section = Line(kSectionLine, 0.4);
    for (const ChartTick& tick : chart.top_ticks) {
      const double x = layout.ToPage({tick.x, layout.y.min}).x;
      Segment(canvas, {x, f.y}, {x, f.Bottom()}, section);
    }
    // The lines at the top ticks stand in for the x grid, so its loop must not run as well.
    return;
  }
  for (double tick : layout.x.ticks) {
    const double x = layout.ToPage({tick, layout.y.min}).x;
    Segment(canvas, {x, f.y}, {x, f.Bottom()}, grid);
  }
}

// Runs after DrawChart has taken the frame's clip away, since the tick marks, their labels and the
// titles lie outside the frame.
void DrawAxes(Canvas& canvas, const Chart& chart, const ChartLayout& layout) {
  const PageRect& f = layout.frame;
  const LineStyle ink = Line(kInk, 0.8);
  const PagePoint outline[] = {
      {f.x, f.y}, {f.Right(), f.y}, {f.Right(), f.Bottom()}, {f.x, f.Bottom()}, {f.x, f.y}};
  LineStyle frame = ink;
  frame.join = LineJoin::kMiter;
  canvas.Polyline(outline, frame);
  for (double tick : layout.x.ticks) {
    const double x = layout.ToPage({tick, layout.y.min}).x;
    Segment(canvas, {x, f.Bottom()}, {x, f.Bottom() + 3}, ink);
    canvas.Text({x, f.Bottom() + 4}, TickText(tick, layout.x.decimals),
                Font(ChartFonts::kTick, HAlign::kCentre, VAlign::kTop));
  }
  for (double tick : layout.y.ticks) {
    const double y = layout.ToPage({layout.x.min, tick}).y;
    Segment(canvas, {f.x - 3, y}, {f.x, y}, ink);
    canvas.Text({f.x - 4, y}, TickText(tick, layout.y.decimals),
                Font(ChartFonts::kTick, HAlign::kRight, VAlign::kMiddle));
  }
  canvas.Text(layout.x_title, chart.x_title,
              Font(ChartFonts::kAxisTitle, HAlign::kCentre, VAlign::kMiddle, false, 0, f.width));
  // Turned by 90 degrees, the text runs along the frame's height, so that is its limit and not the
  // width.
  canvas.Text(layout.y_title, chart.y_title,
              Font(ChartFonts::kAxisTitle, HAlign::kCentre, VAlign::kMiddle, false, 90, f.height));
  for (size_t i = 0; i < chart.top_ticks.size(); ++i) {
    const double x = layout.ToPage({chart.top_ticks[i].x, layout.y.min}).x;
    Segment(canvas, {x, f.y - 4}, {x, f.y}, ink);
    // The mark itself is drawn even if its label was left out. The flags are read by the tick's
    // index, so there must be one for each top tick.
    if (!layout.top_labelled[i]) continue;
    canvas.Text({x, layout.top_labels_bottom}, chart.top_ticks[i].label,
                Font(ChartFonts::kTopTick, HAlign::kLeft, VAlign::kMiddle, false, 90,
                     ChartFonts::kTopTickWidth));
  }
}

void DrawLegend(Canvas& canvas, const Chart& chart, const ChartLayout& layout) {
  for (const ChartLayout::PlacedEntry& placed : layout.legend) {
    const PagePoint at = placed.at;
    // The sample's box, 8 points high and centred on the row's middle, which is where the line and
    // marker samples and the text are placed too.
    const PageRect swatch{at.x, at.y - 4, kLegendSample, 8};
    switch (placed.entry.kind) {
      case LegendEntry::Kind::kLine:
        Segment(canvas, at, {at.x + kLegendSample, at.y}, chart.lines[placed.entry.item].style);
        break;
      case LegendEntry::Kind::kArea: {
        const ChartArea& area = chart.areas[placed.entry.item];
        const PagePoint ring[] = {{swatch.x, swatch.y},
                                  {swatch.Right(), swatch.y},
                                  {swatch.Right(), swatch.Bottom()},
                                  {swatch.x, swatch.Bottom()}};
        // Unlike an area in the frame, the sample has its edge drawn on all four sides, also for
        // areas that run down to the axis.
        canvas.Polygon(ring, Fill::Solid(area.fill), area.edge ? &*area.edge : nullptr);
        if (area.hatch) {
          const Colour ink = area.edge ? area.edge->colour : kInk;
          Hatch(canvas, ring, swatch, Line(ink.WithAlpha(0.5), 0.5));
        }
        break;
      }
      case LegendEntry::Kind::kMarker: {
        const ChartMarker& marker = chart.markers[placed.entry.item];
        canvas.Marker({at.x + kLegendSample / 2, at.y}, marker.shape, marker.size,
                      Fill::Solid(marker.fill), marker.outline ? &*marker.outline : nullptr);
        break;
      }
    }
    canvas.Text({at.x + kLegendSample + kLegendGap, at.y}, placed.entry.text,
                Font(ChartFonts::kLegend, HAlign::kLeft, VAlign::kMiddle, false, 0,
                     ChartFonts::kLegendShare * layout.area.width));
  }
}

}  // namespace

void DrawChart(Canvas& canvas, const Chart& chart, const ChartLayout& layout) {
  canvas.PushClip(layout.frame);
  for (const ChartArea& area : chart.areas) {
    if (area.ground) DrawArea(canvas, layout, area);
  }
  canvas.PopClip();
  // The grid goes between the two passes over the areas, which hides it under neither the ground
  // fills nor a clip; that is why the frame is pushed as clip twice.
  DrawGrid(canvas, chart, layout);
  canvas.PushClip(layout.frame);
  for (const ChartArea& area : chart.areas) {
    if (!area.ground) DrawArea(canvas, layout, area);
  }
  for (const ChartLine& line : chart.lines) DrawLine(canvas, layout, line);
  for (const ChartMarker& marker : chart.markers) DrawMarker(canvas, layout, marker);
  canvas.PopClip();
  DrawAxes(canvas, chart, layout);
  if (!chart.title.empty()) {
    canvas.Text(layout.title, chart.title,
                Font(ChartFonts::kTitle, HAlign::kLeft, VAlign::kTop, true, 0, layout.area.width));
  }
  if (!chart.subtitle.empty()) {
    canvas.Text(
        layout.subtitle, chart.subtitle,
        Font(ChartFonts::kSubtitle, HAlign::kLeft, VAlign::kTop, false, 0, layout.area.width));
  }
  if (!chart.note.empty()) {
    const TextStyle style = Font(ChartFonts::kLegend, HAlign::kLeft, VAlign::kTop);
    // Measured in the style it is drawn in, so that the backing fits: a text of 80 by 10 gets a
    // box of 86 by 14. The nearly opaque white keeps the note readable over data already drawn
    // there.
    const TextSize size = canvas.Measure(chart.note, style);
    const PagePoint at{layout.frame.x + 6, layout.frame.y + 5};
    canvas.Rectangle({at.x - 3, at.y - 2, size.width + 6, size.height + 4},
                     Fill::Solid(Colour::Hex(0xffffff, 0.85)));
    canvas.Text(at, chart.note, style);
  }
  DrawLegend(canvas, chart, layout);
}
