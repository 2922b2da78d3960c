// The panel of a map sheet: its title, the legend with units (the grid's
// ramp or classes, the floodplains of every profile, the flood zones), what
// each line is, scale bar and ratio, north arrow, coordinate system and
// sources.
#include <algorithm>
#include <cmath>

#include "mapping/plots/RiverCharts.h"
#include "mapping/preview/RoundNumbers.h"
#include "mapping/report/SheetParts.h"

namespace {

// The legend of the grid: a ramp upright with round ticks, or the classes;
// the ramp at most `bar` points tall.
double DrawGridLegend(Canvas& canvas, const Book& book, const GridLegend& legend, double x,
                      double y, double width, double bar) {
  canvas.Text({x, y}, legend.heading, BookText(8.5, true));
  y += 14;
  if (!legend.classes.empty()) {
    for (const GridClass& k : legend.classes) {
      const LineStyle edge = Stroke(Colour::Hex(0x808080), 0.4);
      canvas.Rectangle({x, y + 0.5, 12, 7}, Fill::Solid(Paint(k.colour)), &edge);
      // The next class starts below the wrapped text, so a name that takes two or three lines
      // pushes the rest down and does not overlap them.
      y = DrawWrapped(canvas, book.measure, {x + 18, y}, k.name, BookText(6.5), width - 18, 3,
                      1.2) +
          2.5;
    }
    return y;
  }
  // Beyond this test the span is above zero, which the tick positions need as they divide by it.
  if (!(legend.high > legend.low)) {
    canvas.Text({x, y}, "no values", BookText(7.5));
    return y + 14;
  }
  constexpr double kThick = 12;
  std::vector<Fill::Stop> stops;
  for (size_t k = 0; k < legend.ramp->stops.size(); ++k) {
    // The ramp's colours are spread evenly from 0 to 1: five of them lie at 0, 0.25, 0.5, 0.75 and
    // 1. The division needs a ramp of at least two colours.
    stops.push_back(
        {static_cast<double>(k) / (legend.ramp->stops.size() - 1), Paint(legend.ramp->stops[k])});
  }
  // The gradient runs from the foot of the bar to its top, so low values are at the bottom, as the
  // ticks expect.
  canvas.Rectangle({x, y, kThick, bar}, Fill::Gradient(stops, {x, y + bar}, {x, y}));
  const TextStyle tick = BookText(7, false, HAlign::kLeft, VAlign::kMiddle);
  const double span = legend.high - legend.low;
  for (const Tick& t : LegendTicks(span)) {
    // Tick values are offsets from the low end, not grid values. On a bar of 110 points with a
    // span of 8, the tick at 2 lies 27.5 points above the foot.
    const double ty = y + bar - bar * t.value / span;
    const PagePoint mark[] = {{x + kThick, ty}, {x + kThick + 3, ty}};
    canvas.Polyline(mark, Stroke(kFrame, 0.5));
    // An offset equals the grid's value only when the ramp starts at 0. Otherwise the low end is
    // added: with a low of 250, the tick at 10 reads 260.
    canvas.Text({x + kThick + 5, ty}, legend.low == 0 ? t.text : RoundText(legend.low + t.value),
                tick);
  }
  return y + bar + 8;
}

// A swatch and its text; returns the y below.
double Swatch(Canvas& canvas, const Book& book, double x, double y, double width, Colour fill,
              const LineStyle& edge, const std::string& text) {
  canvas.Rectangle({x, y + 0.5, 12, 7}, Fill::Solid(fill), &edge);
  return DrawWrapped(canvas, book.measure, {x + 18, y}, text, BookText(7), width - 18, 2) + 3;
}

// The legend of what a sheet shows in colour: its grid, the floodplains of
// every profile, or the flood zones.
double DrawLegend(Canvas& canvas, Book& book, const SheetPlan& sheet, const GridLegend& legend,
                  double x, double y, double width, double bar) {
  switch (sheet.kind) {
    case SheetPlan::Kind::kGrid:
      return DrawGridLegend(canvas, book, legend, x, y, width, bar);
    case SheetPlan::Kind::kFloodplains:
      canvas.Text({x, y}, "Floodplain of each profile", BookText(8.5, true));
      y += 14;
      // The style by index, the alpha of 0.18 and the edge of 0.9 repeat those of DrawFloodplains;
      // change them together or the swatches no longer match the map.
      for (size_t i = 0; i < book.profiles.size(); ++i) {
        const Colour colour = ProfileStyle(i).colour;
        std::string text = book.profiles[i].label;
        if (!book.profiles[i].chance.empty()) text += ", " + book.profiles[i].chance + " %";
        y = Swatch(canvas, book, x, y, width, colour.WithAlpha(0.18), Stroke(colour, 0.9), text);
      }
      return y + 4;
    case SheetPlan::Kind::kZones: {
      canvas.Text({x, y}, "Flood zones", BookText(8.5, true));
      y += 14;
      // The same list as DrawZones builds, so each zone has the same index and with it the same
      // colour as on the map.
      const std::vector<std::string> names = ZoneNames(*book.zones);
      for (const std::string& zone : names) {
        // The search cannot fail, because the names were taken from these very features. The
        // chances shown are those of the zone's first feature.
        const MapFeature& f = *std::find_if(
            book.zones->features.begin(), book.zones->features.end(),
            [&zone](const MapFeature& feature) { return feature.Field("zone") == zone; });
        std::string text = zone.empty() ? "(no zone)" : zone;
        const std::string low = f.Field("chance_min_pct"), high = f.Field("chance_max_pct");
        // A single missing bound is shown as a question mark: no minimum and a maximum of 1 read
        // "?–1 % annual chance". With both missing the name stands alone.
        if (!low.empty() || !high.empty()) {
          text += ": " + (low.empty() ? "?" : low) + "\u2013" + (high.empty() ? "?" : high) +
                  " % annual chance";
        }
        y = Swatch(canvas, book, x, y, width, ZoneColour(names, zone),
                   Stroke(Colour::Hex(0x303030), 0.4), text);
      }
      return y + 4;
    }
  }
  return y;
}

// A line sample and its text; returns the y below.
double LineKey(Canvas& canvas, const Book& book, double x, double y, double width,
               const LineStyle& style, const std::string& text) {
  const PagePoint sample[] = {{x, y + 4.5}, {x + 18, y + 4.5}};
  canvas.Polyline(sample, style);
  return DrawWrapped(canvas, book.measure, {x + 24, y}, text, BookText(7), width - 24, 2, 1.2) + 3;
}

// Adds a key only for lines that DrawVectors reported, with the colours and widths used there. The
// outline is keyed on grid sheets alone, since the floodplains sheet explains its outlines in the
// legend.
double DrawKeys(Canvas& canvas, const Book& book, const SheetPlan& sheet, const Drawn& drawn,
                double x, double y, double width) {
  if (drawn.outline && sheet.kind == SheetPlan::Kind::kGrid) {
    y = LineKey(canvas, book, x, y, width, Stroke(kOutline, 0.8), "Floodplain outline");
  }
  if (drawn.wse) {
    y = LineKey(canvas, book, x, y, width, Stroke(kWseLine, 0.7),
                "Water-surface elevation lines, labelled with their elevation");
  }
  if (drawn.cut_lines) {
    y = LineKey(canvas, book, x, y, width, Stroke(kCutLine, 0.6),
                "Cut lines of the cross sections, labelled with their river stations");
  }
  if (drawn.reaches) y = LineKey(canvas, book, x, y, width, Stroke(kReach, 1.0), "Reaches");
  return y;
}

// The scale bar and the north arrow, then the ratio, from `y` down;
// returns the y below.
double DrawScale(Canvas& canvas, const Book& book, double x, double y, double width) {
  // Known unit names are shortened for the label under the bar. The survey foot is searched for
  // within the name, the others must match exactly, and any other name is used as it stands.
  const std::string unit = [&] {
    const std::string& u = book.system.unit;
    if (u == "metre" || u == "meter") return std::string("m");
    if (u == "foot" || u == "international foot") return std::string("ft");
    if (u.find("US survey foot") != std::string::npos) return std::string("US ft");
    return u;
  }();
  y += 10;  // room for the arrow's N
  // A degree has no fixed length on the ground, so a geographic system gets no bar, while the
  // arrow is still drawn.
  if (!book.system.geographic) {
    // The 50 points held back keep the bar and the label at its end clear of the arrow at the
    // right edge.
    const ScaleBar bar = ScaleBarOf(book.view, width - 50);
    if (bar.length > 0) {
      const LineStyle edge = Stroke(Colour::Hex(0x000000), 0.5);
      // Four equal parts, black and white in turn beginning with black; a bar of 1000 units has
      // parts of 250.
      for (int k = 0; k < 4; ++k) {
        canvas.Rectangle({x + k * bar.points / 4, y + 4, bar.points / 4, 4},
                         Fill::Solid(Colour::Hex(k % 2 ? 0xffffff : 0x000000)), &edge);
      }
      const TextStyle label = BookText(7, false, HAlign::kCentre);
      canvas.Text({x, y + 10}, "0", label);
      canvas.Text({x + bar.points, y + 10},
                  RoundText(bar.length) + (unit.empty() ? "" : " " + unit), label);
    }
  }
  // Grid north: the map's up.
  const double ax = x + width - 10;
  // The points are the tip, the right foot, the notch and the left foot.
  const PagePoint arrow[] = {{ax, y}, {ax + 6, y + 18}, {ax, y + 14}, {ax - 6, y + 18}};
  canvas.Polygon(arrow, Fill::Solid(Colour::Hex(0x000000)));
  // The letter stands on the tip and reaches up into the 10 points added at the start.
  canvas.Text({ax, y - 1}, "N", BookText(8, true, HAlign::kCentre, VAlign::kBottom));
  y += 24;
  // The ratio is 0 when the metres per unit are not known; the line is then left out and takes no
  // height.
  const double ratio = ScaleDenominator(book.view, book.system.metres);
  if (ratio > 0) {
    // The paper is named because the ratio is true only for a page printed at that size. Any
    // request other than "a3" or "letter" is written as A4.
    const std::string paper = book.request.page == "a3"       ? "A3"
                              : book.request.page == "letter" ? "letter"
                                                              : "A4";
    canvas.Text({x, y}, "Scale " + ScaleText(ratio) + " on " + paper + " paper", BookText(7.5));
    y += 11;
  }
  return y;
}

std::string SystemLine(const Book& book) {
  return "Coordinate system: " +
         (book.system.name.empty()
              ? std::string("none given")
              : book.system.name + (book.system.id.empty() ? "" : " (" + book.system.id + ")"));
}

// A sheet with a grid names the grid's file. The others are drawn from the GeoPackage, and the
// zones sheet names its layer too.
std::string SourceLine(const Book& book, const SheetPlan& sheet) {
  std::string source = "Source: ";
  source += sheet.file                              ? sheet.file->file
            : sheet.kind == SheetPlan::Kind::kZones ? std::string("floodplain.gpkg, flood_zones")
                                                    : std::string("floodplain.gpkg");
  if (!book.source.empty()) source += "; the flood of " + book.source;
  if (!book.date.empty()) source += ", " + book.date;
  return source;
}

TextStyle Small() {
  TextStyle small = BookText(7.5);
  small.colour = BookGrey();
  return small;
}

// Each text starts below the one before it, so a title that wraps moves the subtitle and detail
// down. The line limits of 2, 3, 3 and 2 bound the height of the whole.
double DrawTitle(Canvas& canvas, Book& book, const SheetPlan& sheet, double x, double y,
                 double width) {
  y = DrawWrapped(canvas, book.measure, {x, y}, book.title, Small(), width, 2);
  y = DrawWrapped(canvas, book.measure, {x, y + 4}, sheet.title, BookText(13, true), width, 3,
                  1.15);
  y = DrawWrapped(canvas, book.measure, {x, y + 1}, sheet.subtitle, BookText(9), width, 3);
  return DrawWrapped(canvas, book.measure, {x, y + 1}, sheet.detail, Small(), width, 2);
}

}  // namespace

// The panel beside the map: the title, the legend and the keys from the
// top, the scale, the system and the sources at the bottom.
void DrawPanelBeside(Canvas& canvas, Book& book, const SheetPlan& sheet, const GridLegend& legend,
                     const Drawn& drawn, const PageRect& panel) {
  const double x = panel.x, width = panel.width;
  double y = DrawTitle(canvas, book, sheet, x, panel.y, width) + 6;
  const PagePoint rule[] = {{x, y}, {x + width, y}};
  canvas.Polyline(rule, Stroke(Colour::Hex(0xb0b0b0), 0.5));
  y = DrawLegend(canvas, book, sheet, legend, x, y + 8, width, 110) + 4;
  y = DrawKeys(canvas, book, sheet, drawn, x, y, width);
  // The lower texts are placed upwards from the panel's bottom: three lines of 7.5 points at a
  // spacing of 1.2 take 27 points for the sources, and two lines and a gap of 4 take 22 for the
  // system.
  const double source_top = panel.Bottom() - 3 * 7.5 * 1.2;
  DrawWrapped(canvas, book.measure, {x, source_top}, SourceLine(book, sheet), Small(), width, 3);
  const double system_top = source_top - 2 * 7.5 * 1.2 - 4;
  DrawWrapped(canvas, book.measure, {x, system_top}, SystemLine(book), BookText(7.5), width, 2);
  // The scale normally sits 56 points above the system's text, enough for the 45 that DrawScale
  // uses with a ratio. When the legend and keys reach lower than that, it starts 4 points below
  // them instead.
  DrawScale(canvas, book, x, std::max(y + 4, system_top - 56), width);
}

// The panel below the map, in four columns: the title; the legend; the
// keys; the scale, the system and the sources.
void DrawPanelBelow(Canvas& canvas, Book& book, const SheetPlan& sheet, const GridLegend& legend,
                    const Drawn& drawn, const PageRect& panel) {
  constexpr double kColumnGap = 14;
  // Four columns have three gaps between them, and the shares of the remaining width add up to 1.
  const double usable = panel.width - 3 * kColumnGap;
  const double widths[] = {usable * 0.25, usable * 0.33, usable * 0.2, usable * 0.22};
  double x = panel.x;
  DrawTitle(canvas, book, sheet, x, panel.y, widths[0]);
  x += widths[0] + kColumnGap;
  // The heading takes 14 of the 24 points held back, so the ramp ends 10 above the panel's foot
  // and leaves room for its lowest tick label.
  DrawLegend(canvas, book, sheet, legend, x, panel.y, widths[1], panel.height - 24);
  x += widths[1] + kColumnGap;
  DrawKeys(canvas, book, sheet, drawn, x, panel.y, widths[2]);
  x += widths[2] + kColumnGap;
  // DrawScale moves down 10 points for the arrow's letter, so starting 8 higher puts the tip 2
  // points below the panel's top. The system and the sources then follow downwards, unlike in the
  // panel beside the map.
  double y = DrawScale(canvas, book, x, panel.y - 8, widths[3]) + 2;
  y = DrawWrapped(canvas, book.measure, {x, y}, SystemLine(book), BookText(7.5), widths[3], 2) + 3;
  DrawWrapped(canvas, book.measure, {x, y}, SourceLine(book, sheet), Small(), widths[3], 3);
}
