// A chart of lines, filled areas and markers against two axes, as
// plain data in the data's own numbers; then its layout in a rectangle of a
// page (PlaceChart: the frame, the axes' scales and ticks, where each text
// and legend entry goes), whose transform between data and page can be run
// both ways; then its drawing on a canvas (DrawChart, ChartDrawing.h).
//
// On the page: the title and subtitle at the top; marks along the top edge
// of the frame (the cross sections of a profile), labelled where their
// labels do not overlap; the frame with grid lines at the ticks, tick labels
// and axis titles; below, the legend in rows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mapping/plots/Axis.h"
#include "mapping/render/Canvas.h"

struct DataPoint {
  double x = 0, y = 0;  // a NaN y (or x) breaks a line there
};

// A line through the points; a point with no neighbour to join (NaN on
// both sides) is drawn as a dot, so that no value goes unseen.
struct ChartLine {
  std::vector<DataPoint> points;
  LineStyle style;
  std::string legend = {};  // empty: not in the legend
};

// A polygon of the data, filled, hatched when `hatch`, its outline drawn
// with `edge`; with `down_to_axis` an open line closed along the bottom of
// the frame (the ground below a ground line). `label` is written above its
// first point. A `ground` area is drawn under the grid lines (opaque fills
// of what the plot stands on: earth, water), the others over them.
struct ChartArea {
  std::vector<DataPoint> outline;
  bool down_to_axis = false;
  Colour fill;
  std::optional<LineStyle> edge = std::nullopt;
  bool hatch = false;
  std::string label = {};
  std::string legend = {};
  bool ground = false;
};

struct ChartMarker {
  DataPoint at;
  MarkerShape shape = MarkerShape::kCircle;
  double size = 5;  // points
  Colour fill;
  std::optional<LineStyle> outline;
  std::string label;  // written above the marker
  std::string legend;
};

// A mark at `x` along the top edge of the frame, with its label.
struct ChartTick {
  double x = 0;
  std::string label;
};

struct Chart {
  std::string title, subtitle;
  std::string x_title, y_title;
  std::vector<ChartArea> areas;
  std::vector<ChartLine> lines;
  std::vector<ChartMarker> markers;
  std::vector<ChartTick> top_ticks;
  // A light line across the frame at each top tick, in place of the grid
  // lines of the x axis.
  bool top_tick_lines = false;
  // Written in the frame's top left corner (the direction of the flow).
  std::string note;
};

// One entry of the legend and what its sample shows.
struct LegendEntry {
  enum class Kind { kLine, kArea, kMarker };
  Kind kind = Kind::kLine;
  size_t item = 0;  // index into the chart's lines, areas or markers
  std::string text;
};

// The entries, in the order lines, areas, markers; a text given
// twice is one entry (its first).
std::vector<LegendEntry> LegendEntries(const Chart& chart);

// The sizes of the chart's texts, in points, and the widest some may be
// (longer ones end in "..."): a top tick's label, and a legend entry's text
// as a share of the chart's width. Titles keep to the chart's width, axis
// titles to the frame's side.
struct ChartFonts {
  static constexpr double kTitle = 13, kSubtitle = 9, kAxisTitle = 9, kTick = 8, kTopTick = 7,
                          kLegend = 8, kLabel = 7;
  static constexpr double kTopTickWidth = 60, kLegendShare = 0.5;
};

// Where the chart goes on its page.
struct ChartLayout {
  PageRect area;   // all of the chart
  PageRect frame;  // the data's rectangle
  AxisScale x, y;

  // The place on the page of a point of the data, and back.
  PagePoint ToPage(DataPoint p) const;
  DataPoint ToData(PagePoint p) const;

  // The top left corners of the title and the subtitle; the middles of the
  // axis titles (the y axis's reads upwards).
  PagePoint title, subtitle, x_title, y_title;
  // Per top tick: whether its label is written (labels that would overlap
  // one written before are left out); where the labels start, reading up.
  std::vector<bool> top_labelled;
  double top_labels_bottom = 0;
  // Each legend entry with the left end of its sample, on its row's middle.
  struct PlacedEntry {
    LegendEntry entry;
    PagePoint at;
  };
  std::vector<PlacedEntry> legend;
};

// The length of a legend entry's sample, and the room after it.
constexpr double kLegendSample = 22, kLegendGap = 4, kLegendSpacing = 14;

// Lays `chart` out in `area`: the axes hold all its data (lines, areas,
// markers), with ticks about every 60 points across and 36 points up.
ChartLayout PlaceChart(const Chart& chart, const PageRect& area, const TextMeasure& measure);
