/*
 * Works out where the parts of a chart go on a page, without drawing them. PlaceChart takes the
 * extent of the data, stacks the titles and top labels downwards, and then fits the frame, the
 * axis scales and the legend to each other in a few rounds, asking a TextMeasure for the text
 * sizes. The resulting ChartLayout converts between data and page positions with ToPage and
 * ToData, which need its frame and scales filled in first.
 */
#include "mapping/plots/Chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The extent of the chart's data.
struct Extent {
  // Starts inside out, so that the first finite value sets both ends and an extent without data
  // can be told by x0 > x1.
  double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;

  // A y counts only where its x is finite, but an x counts even without a y: (5, NaN) widens the x
  // range to 5 and leaves the y range alone.
  void Add(double x, double y) {
    if (std::isfinite(x)) x0 = std::min(x0, x), x1 = std::max(x1, x);
    if (std::isfinite(x) && std::isfinite(y)) y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  void Add(DataPoint p) { Add(p.x, p.y); }
};

// Top ticks do not widen the extent; lines, areas and markers do.
Extent DataExtent(const Chart& chart) {
  Extent e;
  for (const ChartLine& line : chart.lines) {
    for (const DataPoint& p : line.points) e.Add(p);
  }
  for (const ChartArea& area : chart.areas) {
    for (const DataPoint& p : area.outline) e.Add(p);
  }
  for (const ChartMarker& marker : chart.markers) e.Add(marker.at);
  // Without a finite value the ends are still infinite, and NiceScale requires finite ones in
  // order; 0 to 1 stands in. A single value passes the test, and NiceScale widens it.
  if (!(e.x0 <= e.x1)) e.x0 = 0, e.x1 = 1;
  if (!(e.y0 <= e.y1)) e.y0 = 0, e.y1 = 1;
  return e;
}

TextStyle Font(double size, bool bold = false, double max_width = 0) {
  TextStyle style;
  style.size = size;
  style.bold = bold;
  style.max_width = max_width;
  return style;
}

// The legend's entries in rows no wider than `width`: each entry's left
// end, relative to the legend's top left; and the rows' count.
std::vector<PagePoint> LegendRows(const std::vector<double>& widths, double width,
                                  double row_height, int* rows) {
  std::vector<PagePoint> at;
  double x = 0, y = 0;
  *rows = widths.empty() ? 0 : 1;
  for (double w : widths) {
    // The test for x > 0 lets an entry wider than the whole row stand alone in it, with no empty
    // row before it. With a width of 100 and two entries of 60, the second starts a new row.
    if (x > 0 && x + w > width) {
      x = 0;
      y += row_height;
      ++*rows;
    }
    // The y is the middle of the row, not its top.
    at.push_back({x, y + row_height / 2});
    x += w + kLegendSpacing;
  }
  return at;
}

}  // namespace

// Entries with the same text appear once, and the first one found supplies the sample: lines go
// before areas, areas before markers. Items without a legend text are left out. `item` is an index
// into the list of the entry's own kind.
std::vector<LegendEntry> LegendEntries(const Chart& chart) {
  std::vector<LegendEntry> entries;
  auto add = [&entries](LegendEntry::Kind kind, size_t item, const std::string& text) {
    if (text.empty()) return;
    for (const LegendEntry& e : entries) {
      if (e.text == text) return;
    }
    entries.push_back({kind, item, text});
  };
  for (size_t i = 0; i < chart.lines.size(); ++i) {
    add(LegendEntry::Kind::kLine, i, chart.lines[i].legend);
  }
  for (size_t i = 0; i < chart.areas.size(); ++i) {
    add(LegendEntry::Kind::kArea, i, chart.areas[i].legend);
  }
  for (size_t i = 0; i < chart.markers.size(); ++i) {
    add(LegendEntry::Kind::kMarker, i, chart.markers[i].legend);
  }
  return entries;
}

// Page y grows downwards, so values are taken up from the frame's bottom: on a scale of 0 to 10 in
// a frame 100 high with its bottom at 200, 5 lands at 150.
PagePoint ChartLayout::ToPage(DataPoint p) const {
  return {frame.x + (p.x - x.min) / (x.max - x.min) * frame.width,
          frame.Bottom() - (p.y - y.min) / (y.max - y.min) * frame.height};
}

// The inverse of ToPage. Nothing is clamped, so a point outside the frame gives a value outside
// the scale.
DataPoint ChartLayout::ToData(PagePoint p) const {
  return {x.min + (p.x - frame.x) / frame.width * (x.max - x.min),
          y.min + (frame.Bottom() - p.y) / frame.height * (y.max - y.min)};
}

ChartLayout PlaceChart(const Chart& chart, const PageRect& area, const TextMeasure& measure) {
  ChartLayout layout;
  layout.area = area;
  const Extent data = DataExtent(chart);
  auto height = [&measure](double size, bool bold = false) {
    return measure.Measure("0", Font(size, bold)).height;
  };
  const double tick_h = height(ChartFonts::kTick), axis_h = height(ChartFonts::kAxisTitle);
  const double legend_h = height(ChartFonts::kLegend) + 3;

  // Down from the top: title, subtitle, the top ticks' labels reading up.
  double top = area.y;
  layout.title = {area.x, top};
  if (!chart.title.empty()) top += height(ChartFonts::kTitle, true) + 2;
  layout.subtitle = {area.x, top};
  if (!chart.subtitle.empty()) top += height(ChartFonts::kSubtitle) + 2;
  top += 6;
  if (!chart.top_ticks.empty()) {
    double longest = 0;
    for (const ChartTick& tick : chart.top_ticks) {
      // These labels read upwards, so their width is what takes up height above the frame.
      longest = std::max(
          longest,
          measure.Measure(tick.label, Font(ChartFonts::kTopTick, false, ChartFonts::kTopTickWidth))
              .width);
    }
    top += longest + 10;
  }

  std::vector<LegendEntry> entries = LegendEntries(chart);
  std::vector<double> widths;
  for (const LegendEntry& e : entries) {
    widths.push_back(kLegendSample + kLegendGap +
                     measure
                         .Measure(e.text, Font(ChartFonts::kLegend, false,
                                               ChartFonts::kLegendShare * area.width))
                         .width);
  }

  // The frame's left side needs the widest y label, which depends on the
  // ticks, which depend on the frame's height, which depends on the
  // legend's rows at the frame's width: a few rounds settle it.
  double left = axis_h + 40;
  std::vector<PagePoint> legend_at;
  // Each round places the frame with the left margin found by the round before. The fixed number
  // of rounds ends the loop even if the margin keeps changing.
  for (int round = 0; round < 3; ++round) {
    layout.frame.x = area.x + left;
    layout.frame.y = top;
    // The least width of 10, like the least height below, keeps the frame from vanishing or
    // turning inside out in a small area.
    layout.frame.width = std::max(area.Right() - 14 - layout.frame.x, 10.0);
    int rows = 0;
    legend_at = LegendRows(widths, layout.frame.width, legend_h, &rows);
    const double bottom = tick_h + 4 + axis_h + 8 + rows * legend_h + (rows ? 4 : 0);
    layout.frame.height = std::max(area.Bottom() - bottom - top, 10.0);
    // Allows about one tick per 60 units of width: a frame 600 wide gets at most 11.
    layout.x = NiceScale(data.x0, data.x1, static_cast<int>(layout.frame.width / 60) + 1, 0.02);
    layout.y = NiceScale(data.y0, data.y1, static_cast<int>(layout.frame.height / 36) + 1, 0.06);
    double widest = 0;
    for (double tick : layout.y.ticks) {
      widest = std::max(
          widest,
          measure.Measure(TickText(tick, layout.y.decimals), Font(ChartFonts::kTick)).width);
    }
    left = axis_h + 8 + widest + 6;
  }
  const PageRect& frame = layout.frame;
  layout.x_title = {frame.x + frame.width / 2, frame.Bottom() + 4 + tick_h + 4 + axis_h / 2};
  layout.y_title = {area.x + axis_h / 2, frame.y + frame.height / 2};
  // Uses the same distances as `bottom` above, so the last legend row ends at the area's lower
  // edge unless the frame was held at its least height. Change the two together.
  const double legend_top = frame.Bottom() + 4 + tick_h + 4 + axis_h + 8;
  for (size_t i = 0; i < entries.size(); ++i) {
    layout.legend.push_back({entries[i], {frame.x + legend_at[i].x, legend_top + legend_at[i].y}});
  }

  // A top tick's label is as thick as its line is high; one too close to
  // the last written is left out.
  layout.top_labels_bottom = frame.y - 6;
  layout.top_labelled.assign(chart.top_ticks.size(), false);
  std::vector<size_t> order(chart.top_ticks.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indexes, so the flags keep the order of chart.top_ticks. Being stable, it lets the first
  // given of several ticks at one x get the label.
  std::stable_sort(order.begin(), order.end(), [&chart](size_t a, size_t b) {
    return chart.top_ticks[a].x < chart.top_ticks[b].x;
  });
  const double thickness = height(ChartFonts::kTopTick) + 1;
  double last = -std::numeric_limits<double>::infinity();
  for (size_t i : order) {
    const double x = layout.ToPage({chart.top_ticks[i].x, layout.y.min}).x;
    // Distance is measured from the last label written, not the last tick: with a thickness of 10
    // and ticks at 0, 6 and 12, those at 0 and 12 are labelled.
    if (x - last >= thickness) {
      layout.top_labelled[i] = true;
      last = x;
    }
  }
  return layout;
}
