// A map sheet of a map book: the map in its frame (the shaded terrain, the
// grid as an image, the layers as vectors, labelled) and, beside it, the
// panel of a map sheet: title, legend with units, what the lines are, scale
// bar and ratio, north arrow, coordinate system and sources.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "mapping/flood/ProductTable.h"
#include "mapping/plots/RiverCharts.h"
#include "mapping/preview/RoundNumbers.h"
#include "mapping/preview/ShadedRelief.h"
#include "mapping/report/Book.h"

namespace {

constexpr double kPanel = 190;       // the panel's width beside the map
constexpr double kPanelBelow = 112;  // its height below the map
constexpr double kGap = 12;          // between the map and the panel
constexpr uint8_t kWaterAlpha = 225;

constexpr Colour kOutline = Colour::Hex(0x08306b);
constexpr Colour kCutLine = Colour::Hex(0xc0141a);
constexpr Colour kReach = Colour::Hex(0x1a1a1a);
constexpr Colour kWseLine = Colour::Hex(0x6a3d9a);
constexpr Colour kFrame = Colour::Hex(0x404040);
// Flood zones, from the most likely flooded down: blue, orange, then
// colours that tell them apart.
constexpr uint32_t kZoneColours[] = {0x2171b5, 0xfd8d3c, 0x74c476, 0x9e9ac8,
                                     0xfdd0a2, 0x6baed6, 0xe7298a, 0xbdbdbd};

LineStyle Stroke(Colour colour, double width, std::vector<double> dashes = {}) {
  LineStyle style;
  style.colour = colour;
  style.width = width;
  style.dashes = std::move(dashes);
  return style;
}

Colour Paint(Rgb c, double alpha = 1) { return {c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha}; }

// "Depth (ft)".
std::string WithUnit(const std::string& text, const std::string& unit) {
  return unit.empty() ? text : text + " (" + unit + ")";
}

// A grid's values as colours over the relief: transparent where it has none.
RgbaImage Coloured(const std::vector<float>& values, int cols, int rows,
                   const std::function<bool(float, Rgb&)>& colour) {
  RgbaImage image{cols, rows, std::vector<uint8_t>(static_cast<size_t>(cols) * rows * 4, 0)};
  for (size_t i = 0; i < values.size(); ++i) {
    Rgb c;
    if (std::isnan(values[i]) || !colour(values[i], c)) continue;
    uint8_t* p = &image.pixels[i * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = kWaterAlpha;
  }
  return image;
}

// `image` over `frame`, cut to the rows and columns that show anything: a
// flood is a narrow part of its map, and the PDF compresses only that.
void DrawCropped(Canvas& canvas, const RgbaImage& image, const PageRect& frame, bool smooth) {
  int left = image.width, right = -1, top = image.height, bottom = -1;
  for (int r = 0; r < image.height; ++r) {
    const uint8_t* row = &image.pixels[static_cast<size_t>(r) * image.width * 4];
    for (int c = 0; c < image.width; ++c) {
      if (row[c * 4 + 3] == 0) continue;
      left = std::min(left, c), right = std::max(right, c);
      top = std::min(top, r), bottom = std::max(bottom, r);
    }
  }
  if (right < 0) return;
  RgbaImage cut{right - left + 1, bottom - top + 1, {}};
  cut.pixels.reserve(static_cast<size_t>(cut.width) * cut.height * 4);
  for (int r = top; r <= bottom; ++r) {
    const auto row = image.pixels.begin() + (static_cast<size_t>(r) * image.width + left) * 4;
    cut.pixels.insert(cut.pixels.end(), row, row + static_cast<size_t>(cut.width) * 4);
  }
  const double sx = frame.width / image.width, sy = frame.height / image.height;
  canvas.Image(cut, {frame.x + left * sx, frame.y + top * sy, cut.width * sx, cut.height * sy},
               smooth);
}

// What the legend of a grid shows: a ramp from `low` to `high`, or classes.
struct GridLegend {
  std::string heading;
  const ColourRamp* ramp = nullptr;
  double low = 0, high = 0;
  std::vector<GridClass> classes;
};

// The colours of a sheet's grid, and its legend.
RgbaImage GridImage(Book& book, const SheetPlan& sheet, GridLegend* legend) {
  const ProjectFile& file = *sheet.file;
  const ProductRow& row = RowOf(file.role);
  const MapGrid& grid = sheet.grid;
  const bool classes = row.style.look == ProjectStyle::Look::kClasses || !grid.classes.empty();
  const std::string unit = grid.unit.empty() ? row.style.unit : grid.unit;
  legend->heading = WithUnit(row.style.layer, unit);
  const std::vector<float> values =
      book.backend.ReadValues(file.path, file.file, book.view.box, book.cols, book.rows, classes);
  if (classes) {
    legend->classes = grid.classes;
    return Coloured(values, book.cols, book.rows, [&grid](float v, Rgb& c) {
      for (const GridClass& k : grid.classes) {
        if (k.value == static_cast<int>(std::lround(v))) {
          c = k.colour;
          return true;
        }
      }
      return false;
    });
  }
  const ColourRamp& ramp = row.style.ramp ? row.style.ramp() : DepthRamp();
  legend->ramp = &ramp;
  const double min = grid.min.value_or(0), max = grid.max.value_or(0);
  switch (row.style.from) {
    case ProjectStyle::From::kZero:
      legend->low = 0;
      break;
    case ProjectStyle::From::kMin:
      legend->low = min;
      break;
    case ProjectStyle::From::kZeroOrMin:
      legend->low = std::min(0.0, min);
      break;
  }
  legend->high = std::max(max, legend->low);
  const double span = legend->high - legend->low;
  return Coloured(values, book.cols, book.rows, [&](float v, Rgb& c) {
    c = ramp.At(span > 0 ? (v - legend->low) / span : 1);
    return true;
  });
}

// The zones' names, the most likely flooded first (by chance_max_pct, when
// the layer has it), else in the order met.
std::vector<std::string> ZoneNames(const MapLayer& zones) {
  std::vector<std::pair<std::string, double>> found;
  for (const MapFeature& f : zones.features) {
    const std::string zone = f.Field("zone");
    if (std::any_of(found.begin(), found.end(),
                    [&zone](const auto& n) { return n.first == zone; })) {
      continue;
    }
    const std::string high = f.Field("chance_max_pct");
    found.push_back({zone, high.empty() ? -1 : std::strtod(high.c_str(), nullptr)});
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> names;
  for (const auto& [zone, high] : found) names.push_back(zone);
  return names;
}

Colour ZoneColour(const std::vector<std::string>& names, const std::string& zone) {
  const size_t k = std::find(names.begin(), names.end(), zone) - names.begin();
  return Colour::Hex(kZoneColours[k % std::size(kZoneColours)], 0.6);
}

// The features of `layer` that belong to `profile` (all when it is null).
std::vector<const MapFeature*> FeaturesOf(const MapLayer& layer, const StudyProfile* profile,
                                          const std::string& field) {
  std::vector<const MapFeature*> found;
  for (const MapFeature& feature : layer.features) {
    if (profile == nullptr || NamesProfile(feature.Field(field), *profile) ||
        (field == "profile_id" && !profile->depth_file.empty() &&
         feature.Field("depth_file") == profile->depth_file)) {
      found.push_back(&feature);
    }
  }
  return found;
}

void DrawRings(Canvas& canvas, const MapView& view, const MapFeature& feature, const Fill* fill,
               const LineStyle* outline) {
  std::vector<std::vector<PagePoint>> rings;
  for (const std::vector<XY>& ring : feature.parts) rings.push_back(view.OnPage(ring));
  if (fill) {
    canvas.Polygon(rings, *fill, outline);
  } else if (outline) {
    for (const std::vector<PagePoint>& ring : rings) {
      std::vector<PagePoint> closed = ring;
      if (!closed.empty()) closed.push_back(closed.front());
      canvas.Polyline(closed, *outline);
    }
  }
}

// A label along the direction `u` (a unit vector on the page) from
// `anchor`, kept upright; drawn when the placer finds room for it.
bool DrawLabel(Canvas& canvas, const TextMeasure& measure, LabelPlacer& placer, PagePoint anchor,
               PagePoint u, const std::string& text, TextStyle style, bool centred,
               bool boxed = false) {
  const TextSize size = measure.Measure(text, style);
  const double w = size.width, h = size.height;
  const PagePoint n{-u.y, u.x};
  const double from = centred ? -w / 2 : 0, to = centred ? w / 2 : w;
  std::vector<PagePoint> corners;
  for (double along : {from, to}) {
    for (double side : {-h / 2, h / 2}) {
      corners.push_back({anchor.x + u.x * along + n.x * side, anchor.y + u.y * along + n.y * side});
    }
  }
  double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const PagePoint& c : corners) {
    x0 = std::min(x0, c.x), x1 = std::max(x1, c.x), y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
  }
  if (!placer.Place({x0 - 1, y0 - 1, x1 - x0 + 2, y1 - y0 + 2})) return false;
  double angle = std::atan2(-u.y, u.x) * 180 / 3.14159265358979323846;
  style.valign = VAlign::kMiddle;
  style.halign = centred ? HAlign::kCentre : HAlign::kLeft;
  if (angle > 90 || angle < -90) {
    angle += angle > 0 ? -180 : 180;
    if (!centred) style.halign = HAlign::kRight;
  }
  style.angle = angle;
  if (boxed) {
    const PagePoint ring[] = {corners[0], corners[2], corners[3], corners[1]};
    canvas.Polygon(ring, Fill::Solid(Colour::Hex(0xffffff, 0.8)));
  }
  canvas.Text(anchor, text, style);
  return true;
}

PagePoint Unit(PagePoint a, PagePoint b) {
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  if (!(length > 0)) return {1, 0};
  return {(b.x - a.x) / length, (b.y - a.y) / length};
}

// The lines of the model and the folder over the grid, labelled.
struct Drawn {
  bool outline = false, wse = false, cut_lines = false, reaches = false;
};

Drawn DrawVectors(Canvas& canvas, Book& book, const SheetPlan& sheet) {
  const MapView& view = book.view;
  Drawn drawn;
  LabelPlacer placer(view.frame);
  if (sheet.kind == SheetPlan::Kind::kZones && book.zones) {
    const std::vector<std::string> names = ZoneNames(*book.zones);
    for (const MapFeature& f : book.zones->features) {
      const Fill fill = Fill::Solid(ZoneColour(names, f.Field("zone")));
      const LineStyle edge = Stroke(Colour::Hex(0x303030), 0.4);
      DrawRings(canvas, view, f, &fill, &edge);
    }
  }
  if (book.floodplains) {
    if (sheet.kind == SheetPlan::Kind::kFloodplains) {
      // The largest floods first, each in its profile's colour.
      for (size_t i = book.profiles.size(); i-- > 0;) {
        const Colour colour = ProfileStyle(i).colour;
        const Fill fill = Fill::Solid(colour.WithAlpha(0.18));
        const LineStyle edge = Stroke(colour, 0.9);
        for (const MapFeature* f : FeaturesOf(*book.floodplains, &book.profiles[i], "profile_id")) {
          DrawRings(canvas, view, *f, &fill, &edge);
        }
      }
      drawn.outline = true;
    } else if (sheet.profile) {
      const LineStyle edge = Stroke(kOutline, 0.8);
      for (const MapFeature* f : FeaturesOf(*book.floodplains, sheet.profile, "profile_id")) {
        DrawRings(canvas, view, *f, nullptr, &edge);
        drawn.outline = true;
      }
    }
  }
  const LineStyle reach = Stroke(kReach, 1.0);
  for (const ModelLine& line : book.center_lines) {
    canvas.Polyline(view.OnPage(line.points), reach);
    drawn.reaches = true;
  }
  if (book.wse_lines && sheet.kind == SheetPlan::Kind::kGrid && sheet.profile) {
    const bool by_profile =
        std::any_of(book.wse_lines->features.begin(), book.wse_lines->features.end(),
                    [](const MapFeature& f) { return !f.Field("profile").empty(); });
    TextStyle label = BookText(6);
    label.colour = kWseLine;
    const LineStyle style = Stroke(kWseLine, 0.7);
    for (const MapFeature* f :
         FeaturesOf(*book.wse_lines, by_profile ? sheet.profile : nullptr, "profile")) {
      for (const std::vector<XY>& part : f->parts) {
        const std::vector<PagePoint> points = view.OnPage(part);
        canvas.Polyline(points, style);
        drawn.wse = true;
        if (points.size() < 2) continue;
        const std::string unit = f->Field("unit").empty() ? book.depth_unit : f->Field("unit");
        const std::string text =
            ShownNumber(f->Field("elevation"), 1) + (unit.empty() ? "" : " " + unit);
        const size_t mid = points.size() / 2;
        const PagePoint a = points[mid - 1], b = points[mid];
        DrawLabel(canvas, book.measure, placer, {(a.x + b.x) / 2, (a.y + b.y) / 2}, Unit(a, b),
                  text, label, true, true);
      }
    }
  }
  TextStyle station = BookText(5.5);
  station.colour = kCutLine;
  const LineStyle cut = Stroke(kCutLine, 0.6);
  for (const ModelLine& line : book.cut_lines) {
    const std::vector<PagePoint> points = view.OnPage(line.points);
    canvas.Polyline(points, cut);
    drawn.cut_lines = true;
    if (points.size() < 2 || line.label.empty()) continue;
    // The label beyond the line's first end, along it.
    const PagePoint u = Unit(points[1], points[0]);
    DrawLabel(canvas, book.measure, placer, {points[0].x + 2 * u.x, points[0].y + 2 * u.y}, u,
              line.label, station, false);
  }
  return drawn;
}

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
      y = DrawWrapped(canvas, book.measure, {x + 18, y}, k.name, BookText(6.5), width - 18, 3,
                      1.2) +
          2.5;
    }
    return y;
  }
  if (!(legend.high > legend.low)) {
    canvas.Text({x, y}, "no values", BookText(7.5));
    return y + 14;
  }
  constexpr double kThick = 12;
  std::vector<Fill::Stop> stops;
  for (size_t k = 0; k < legend.ramp->stops.size(); ++k) {
    stops.push_back(
        {static_cast<double>(k) / (legend.ramp->stops.size() - 1), Paint(legend.ramp->stops[k])});
  }
  canvas.Rectangle({x, y, kThick, bar}, Fill::Gradient(stops, {x, y + bar}, {x, y}));
  const TextStyle tick = BookText(7, false, HAlign::kLeft, VAlign::kMiddle);
  const double span = legend.high - legend.low;
  for (const Tick& t : LegendTicks(span)) {
    const double ty = y + bar - bar * t.value / span;
    const PagePoint mark[] = {{x + kThick, ty}, {x + kThick + 3, ty}};
    canvas.Polyline(mark, Stroke(kFrame, 0.5));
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
      const std::vector<std::string> names = ZoneNames(*book.zones);
      for (const std::string& zone : names) {
        const MapFeature& f = *std::find_if(
            book.zones->features.begin(), book.zones->features.end(),
            [&zone](const MapFeature& feature) { return feature.Field("zone") == zone; });
        std::string text = zone.empty() ? "(no zone)" : zone;
        const std::string low = f.Field("chance_min_pct"), high = f.Field("chance_max_pct");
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
  const std::string unit = [&] {
    const std::string& u = book.system.unit;
    if (u == "metre" || u == "meter") return std::string("m");
    if (u == "foot" || u == "international foot") return std::string("ft");
    if (u.find("US survey foot") != std::string::npos) return std::string("US ft");
    return u;
  }();
  y += 10;  // room for the arrow's N
  if (!book.system.geographic) {
    const ScaleBar bar = ScaleBarOf(book.view, width - 50);
    if (bar.length > 0) {
      const LineStyle edge = Stroke(Colour::Hex(0x000000), 0.5);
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
  const PagePoint arrow[] = {{ax, y}, {ax + 6, y + 18}, {ax, y + 14}, {ax - 6, y + 18}};
  canvas.Polygon(arrow, Fill::Solid(Colour::Hex(0x000000)));
  canvas.Text({ax, y - 1}, "N", BookText(8, true, HAlign::kCentre, VAlign::kBottom));
  y += 24;
  const double ratio = ScaleDenominator(book.view, book.system.metres);
  if (ratio > 0) {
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

double DrawTitle(Canvas& canvas, Book& book, const SheetPlan& sheet, double x, double y,
                 double width) {
  y = DrawWrapped(canvas, book.measure, {x, y}, book.title, Small(), width, 2);
  y = DrawWrapped(canvas, book.measure, {x, y + 4}, sheet.title, BookText(13, true), width, 3,
                  1.15);
  y = DrawWrapped(canvas, book.measure, {x, y + 1}, sheet.subtitle, BookText(9), width, 3);
  return DrawWrapped(canvas, book.measure, {x, y + 1}, sheet.detail, Small(), width, 2);
}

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
  const double source_top = panel.Bottom() - 3 * 7.5 * 1.2;
  DrawWrapped(canvas, book.measure, {x, source_top}, SourceLine(book, sheet), Small(), width, 3);
  const double system_top = source_top - 2 * 7.5 * 1.2 - 4;
  DrawWrapped(canvas, book.measure, {x, system_top}, SystemLine(book), BookText(7.5), width, 2);
  DrawScale(canvas, book, x, std::max(y + 4, system_top - 56), width);
}

// The panel below the map, in four columns: the title; the legend; the
// keys; the scale, the system and the sources.
void DrawPanelBelow(Canvas& canvas, Book& book, const SheetPlan& sheet, const GridLegend& legend,
                    const Drawn& drawn, const PageRect& panel) {
  constexpr double kColumnGap = 14;
  const double usable = panel.width - 3 * kColumnGap;
  const double widths[] = {usable * 0.25, usable * 0.33, usable * 0.2, usable * 0.22};
  double x = panel.x;
  DrawTitle(canvas, book, sheet, x, panel.y, widths[0]);
  x += widths[0] + kColumnGap;
  DrawLegend(canvas, book, sheet, legend, x, panel.y, widths[1], panel.height - 24);
  x += widths[1] + kColumnGap;
  DrawKeys(canvas, book, sheet, drawn, x, panel.y, widths[2]);
  x += widths[2] + kColumnGap;
  double y = DrawScale(canvas, book, x, panel.y - 8, widths[3]) + 2;
  y = DrawWrapped(canvas, book.measure, {x, y}, SystemLine(book), BookText(7.5), widths[3], 2) + 3;
  DrawWrapped(canvas, book.measure, {x, y}, SourceLine(book, sheet), Small(), widths[3], 3);
}

}  // namespace

SheetLayout LayOutSheet(const PageRect& area, const MapBox& wanted) {
  const SheetLayout beside{false,
                           {area.x, area.y, area.width - kPanel - kGap, area.height},
                           {area.Right() - kPanel, area.y, kPanel, area.height}};
  const SheetLayout below{true,
                          {area.x, area.y, area.width, area.height - kPanelBelow - kGap},
                          {area.x, area.Bottom() - kPanelBelow, area.width, kPanelBelow}};
  if (wanted.empty || !(wanted.Width() > 0) || !(wanted.Height() > 0)) return beside;
  auto scale = [&wanted](const PageRect& frame) {
    return std::min(frame.width / wanted.Width(), frame.height / wanted.Height());
  };
  return scale(below.frame) > scale(beside.frame) ? below : beside;
}

void DrawSheet(Canvas& canvas, Book& book, const SheetPlan& sheet) {
  const std::string bookmark =
      sheet.title + (sheet.profile ? ": " + sheet.profile->label : std::string());
  StartPage(canvas, book, bookmark, 1);
  const MapView& view = book.view;
  GridLegend legend;
  RgbaImage grid;
  if (sheet.kind == SheetPlan::Kind::kGrid) grid = GridImage(book, sheet, &legend);

  canvas.PushClip(view.frame);
  if (book.relief.width > 0) {
    canvas.SharedImage("relief", book.relief, view.frame);
  } else {
    canvas.Rectangle(view.frame, Fill::Solid(Colour::Hex(0xf4f4f0)));
  }
  if (grid.width > 0) DrawCropped(canvas, grid, view.frame, legend.classes.empty());
  const Drawn drawn = DrawVectors(canvas, book, sheet);
  canvas.PopClip();
  const LineStyle frame = Stroke(kFrame, 0.8);
  canvas.Rectangle(view.frame, Fill::Solid(Colour::Hex(0xffffff, 0)), &frame);
  if (book.layout.below) {
    DrawPanelBelow(canvas, book, sheet, legend, drawn, book.layout.panel);
  } else {
    DrawPanelBeside(canvas, book, sheet, legend, drawn, book.layout.panel);
  }
  canvas.EndPage();
}
