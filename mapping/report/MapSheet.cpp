// A map sheet of a map book: the map in its frame (the shaded terrain, the
// grid as an image, the layers as vectors, labelled) and the panel beside it
// or below it (SheetPanel.cpp).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "mapping/flood/ProductTable.h"
#include "mapping/plots/RiverCharts.h"
#include "mapping/preview/RoundNumbers.h"
#include "mapping/preview/ShadedRelief.h"
#include "mapping/report/SheetParts.h"

namespace {

// 225 of 255 is about 88 % opaque, so the shaded terrain still shows through the colours of the
// grid.
constexpr uint8_t kWaterAlpha = 225;
// Flood zones, from the most likely flooded down: blue, orange, then
// colours that tell them apart.
constexpr uint32_t kZoneColours[] = {0x2171b5, 0xfd8d3c, 0x74c476, 0x9e9ac8,
                                     0xfdd0a2, 0x6baed6, 0xe7298a, 0xbdbdbd};

// "Depth (ft)".
std::string WithUnit(const std::string& text, const std::string& unit) {
  return unit.empty() ? text : text + " (" + unit + ")";
}

// A grid's values as colours over the relief: transparent where it has none.
RgbaImage Coloured(const std::vector<float>& values, int cols, int rows,
                   const std::function<bool(float, Rgb&)>& colour) {
  // The pixels start as zeros, so a cell that is skipped below stays fully transparent.
  // DrawCropped counts on that alpha of 0 to find the empty margins.
  RgbaImage image{cols, rows, std::vector<uint8_t>(static_cast<size_t>(cols) * rows * 4, 0)};
  for (size_t i = 0; i < values.size(); ++i) {
    Rgb c;
    // The NaN test comes first because the colour functions round or scale the value, which has no
    // meaning for a cell without one.
    if (std::isnan(values[i]) || !colour(values[i], c)) continue;
    // Four bytes per cell in the order of `values`, which must therefore hold no more than cols x
    // rows cells.
    uint8_t* p = &image.pixels[i * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = kWaterAlpha;
  }
  return image;
}

// `image` over `frame`, cut to the rows and columns that show anything: a
// flood is a narrow part of its map, and the PDF compresses only that.
void DrawCropped(Canvas& canvas, const RgbaImage& image, const PageRect& frame, bool smooth) {
  // The bounds start inside out, so the first visible cell sets all four of them, and `right`
  // stays at -1 when nothing is visible.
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
  // Both bounds are inclusive, hence the + 1: columns 10 to 19 make a cut 10 wide.
  RgbaImage cut{right - left + 1, bottom - top + 1, {}};
  cut.pixels.reserve(static_cast<size_t>(cut.width) * cut.height * 4);
  for (int r = top; r <= bottom; ++r) {
    const auto row = image.pixels.begin() + (static_cast<size_t>(r) * image.width + left) * 4;
    cut.pixels.insert(cut.pixels.end(), row, row + static_cast<size_t>(cut.width) * 4);
  }
  // Points per cell are taken from the whole image, not the cut, so that the cut keeps its place
  // on the map: an image 1000 cells wide in a frame of 500 points has sx = 0.5, and a cut from
  // column 200 begins 100 points into the frame.
  const double sx = frame.width / image.width, sy = frame.height / image.height;
  canvas.Image(cut, {frame.x + left * sx, frame.y + top * sy, cut.width * sx, cut.height * sy},
               smooth);
}

// The colours of a sheet's grid, and its legend.
RgbaImage GridImage(const Book& book, const SheetPlan& sheet, GridLegend* legend) {
  const ProjectFile& file = *sheet.file;
  const ProductRow& row = RowOf(file.role);
  const MapGrid& grid = sheet.grid;
  // Either the product table or named classes in the file make this a grid of classes. The flag
  // also goes to ReadValues, which then takes the most common class under a cell, since the mean
  // of two class values could be a third class.
  const bool classes = row.style.look == ProjectStyle::Look::kClasses || !grid.classes.empty();
  const std::string unit = grid.unit.empty() ? row.style.unit : grid.unit;
  legend->heading = WithUnit(row.style.layer, unit);
  const std::vector<float> values =
      book.backend.ReadValues(file.path, file.file, book.view.box, book.cols, book.rows, classes);
  if (classes) {
    legend->classes = grid.classes;
    // Values arrive as floats, so they are rounded to compare with the class values. A value that
    // has no class stays transparent.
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
  // The legend keeps the ramp's address for the panel, so the ramp must stay valid until the sheet
  // is drawn.
  const ColourRamp& ramp = row.style.ramp ? row.style.ramp() : DepthRamp();
  legend->ramp = &ramp;
  // A grid without any values has neither bound; both become 0, the span is 0, and the panel
  // writes "no values" in place of a ramp.
  const double min = grid.min.value_or(0), max = grid.max.value_or(0);
  // With values from 2 to 9, kZero and kZeroOrMin start the ramp at 0 and kMin at 2. With a
  // minimum of -3, kZeroOrMin starts at -3 while kZero stays at 0.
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
  // The upper end is held at or above the lower: kZero with a maximum of -1 gives 0 to 0, not a
  // reversed ramp.
  legend->high = std::max(max, legend->low);
  const double span = legend->high - legend->low;
  return Coloured(values, book.cols, book.rows, [&](float v, Rgb& c) {
    // From 0 to 8, a value of 2 takes the colour at 0.25. A span of 0 would divide by zero, so the
    // top of the ramp is used instead.
    c = ramp.At(span > 0 ? (v - legend->low) / span : 1);
    return true;
  });
}

// The features of `layer` that belong to `profile` (all when it is null).
std::vector<const MapFeature*> FeaturesOf(const MapLayer& layer, const StudyProfile* profile,
                                          const std::string& field) {
  // The pointers lead into `layer.features`, so they hold only while the layer lives unchanged.
  std::vector<const MapFeature*> found;
  for (const MapFeature& feature : layer.features) {
    // A match on the profile's depth file also counts, but only when the field asked for is
    // profile_id. The test for an empty name matters: Field gives empty text for a missing field,
    // which would otherwise match a profile without a depth file.
    if (profile == nullptr || NamesProfile(feature.Field(field), *profile) ||
        (field == "profile_id" && !profile->depth_file.empty() &&
         feature.Field("depth_file") == profile->depth_file)) {
      found.push_back(&feature);
    }
  }
  return found;
}

// With a fill, all rings of the feature go into one Polygon call together with the outline.
// Without one, each ring is stroked by itself.
void DrawRings(Canvas& canvas, const MapView& view, const MapFeature& feature, const Fill* fill,
               const LineStyle* outline) {
  std::vector<std::vector<PagePoint>> rings;
  for (const std::vector<XY>& ring : feature.parts) rings.push_back(view.OnPage(ring));
  if (fill) {
    canvas.Polygon(rings, *fill, outline);
  } else if (outline) {
    for (const std::vector<PagePoint>& ring : rings) {
      std::vector<PagePoint> closed = ring;
      // A polyline does not return to its start, so the first point is repeated. A ring stored
      // closed just gets that point once more.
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
  // `n` is `u` turned a quarter: for text running right, u = (1, 0), it is (0, 1), down the page.
  // The corners below are sums of steps along `u` and along `n`.
  const PagePoint n{-u.y, u.x};
  const double from = centred ? -w / 2 : 0, to = centred ? w / 2 : w;
  std::vector<PagePoint> corners;
  for (double along : {from, to}) {
    for (double side : {-h / 2, h / 2}) {
      corners.push_back({anchor.x + u.x * along + n.x * side, anchor.y + u.y * along + n.y * side});
    }
  }
  // The placer compares upright rectangles only, so a slanted label claims the box around its
  // corners plus 1 point on each side. A label of 40 by 8 points at 45 degrees claims a square of
  // about 36 points.
  double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const PagePoint& c : corners) {
    x0 = std::min(x0, c.x), x1 = std::max(x1, c.x), y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
  }
  // This comes before any drawing, so a label that finds no room leaves neither its box nor its
  // text behind.
  if (!placer.Place({x0 - 1, y0 - 1, x1 - x0 + 2, y1 - y0 + 2})) return false;
  // y is negated because it grows down the page: a direction straight up, (0, -1), gives +90
  // degrees.
  double angle = std::atan2(-u.y, u.x) * 180 / 3.14159265358979323846;
  style.valign = VAlign::kMiddle;
  style.halign = centred ? HAlign::kCentre : HAlign::kLeft;
  // Text that would stand on its head is turned by half a circle: 120 becomes -60 and -120 becomes
  // 60. A label that starts at its anchor is then aligned right, so that it still extends from the
  // anchor along `u`.
  if (angle > 90 || angle < -90) {
    angle += angle > 0 ? -180 : 180;
    if (!centred) style.halign = HAlign::kRight;
  }
  style.angle = angle;
  if (boxed) {
    // The corners were made in pairs across the text, so the order 0, 2, 3, 1 walks round the
    // rectangle; 0, 1, 2, 3 would cross itself.
    const PagePoint ring[] = {corners[0], corners[2], corners[3], corners[1]};
    canvas.Polygon(ring, Fill::Solid(Colour::Hex(0xffffff, 0.8)));
  }
  canvas.Text(anchor, text, style);
  return true;
}

// The direction on the page from `a` to `b`, of length 1. Points that coincide have none, and (1,
// 0) makes their label horizontal; the negated test catches NaN as well.
PagePoint Unit(PagePoint a, PagePoint b) {
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  if (!(length > 0)) return {1, 0};
  return {(b.x - a.x) / length, (b.y - a.y) / length};
}

// The zones filled, each in its colour.
void DrawZones(Canvas& canvas, const Book& book) {
  // The names come from the whole layer, as they do in the panel's legend, because a zone's colour
  // depends on its place in this list. The caller checks that there is a zones layer.
  const std::vector<std::string> names = ZoneNames(*book.zones);
  const LineStyle edge = Stroke(Colour::Hex(0x303030), 0.4);
  for (const MapFeature& f : book.zones->features) {
    const Fill fill = Fill::Solid(ZoneColour(names, f.Field("zone")));
    DrawRings(canvas, book.view, f, &fill, &edge);
  }
}

// The floodplains sheet's: every profile's, the largest first, each in its
// profile's colour; a profile's sheet: its outline. Returns whether any was
// drawn.
bool DrawFloodplains(Canvas& canvas, const Book& book, const SheetPlan& sheet) {
  if (sheet.kind == SheetPlan::Kind::kFloodplains) {
    // Counts down from the last profile to the first, so three profiles are drawn as 2, 1, 0, with
    // later ones on top. Testing before the decrement lets the unsigned index end after 0.
    for (size_t i = book.profiles.size(); i-- > 0;) {
      const Colour colour = ProfileStyle(i).colour;
      const Fill fill = Fill::Solid(colour.WithAlpha(0.18));
      const LineStyle edge = Stroke(colour, 0.9);
      for (const MapFeature* f : FeaturesOf(*book.floodplains, &book.profiles[i], "profile_id")) {
        DrawRings(canvas, book.view, *f, &fill, &edge);
      }
    }
    return true;
  }
  bool drawn = false;
  const LineStyle edge = Stroke(kOutline, 0.8);
  // FeaturesOf takes a null profile to mean every feature, so a sheet of the whole run must leave
  // here or it would get all the outlines.
  if (sheet.profile == nullptr) return false;
  for (const MapFeature* f : FeaturesOf(*book.floodplains, sheet.profile, "profile_id")) {
    DrawRings(canvas, book.view, *f, nullptr, &edge);
    drawn = true;
  }
  return drawn;
}

// The profile's water-surface lines (all of them when the layer says no
// profile), labelled with their elevation at their middle. Returns whether
// any was drawn.
bool DrawWaterSurfaceLines(Canvas& canvas, const Book& book, const StudyProfile& profile,
                           LabelPlacer& placer) {
  const MapLayer& layer = *book.wse_lines;
  // One feature that names a profile is enough to filter the whole layer. Only when none does is a
  // null profile passed on, which selects every line.
  const bool by_profile =
      std::any_of(layer.features.begin(), layer.features.end(),
                  [](const MapFeature& f) { return !f.Field("profile").empty(); });
  TextStyle label = BookText(6);
  label.colour = kWseLine;
  const LineStyle style = Stroke(kWseLine, 0.7);
  bool drawn = false;
  for (const MapFeature* f : FeaturesOf(layer, by_profile ? &profile : nullptr, "profile")) {
    for (const std::vector<XY>& part : f->parts) {
      const std::vector<PagePoint> points = book.view.OnPage(part);
      canvas.Polyline(points, style);
      // The line counts as drawn even when its label finds no room.
      drawn = true;
      if (points.size() < 2) continue;
      // The unit stored with the feature goes before the book's depth unit.
      const std::string unit = f->Field("unit").empty() ? book.depth_unit : f->Field("unit");
      const std::string text =
          ShownNumber(f->Field("elevation"), 1) + (unit.empty() ? "" : " " + unit);
      // The middle is by count of vertices, not by length: five points give the segment from 1 to
      // 2. The size check above is needed because a single point would make mid - 1 wrap round.
      const size_t mid = points.size() / 2;
      const PagePoint a = points[mid - 1], b = points[mid];
      DrawLabel(canvas, book.measure, placer, {(a.x + b.x) / 2, (a.y + b.y) / 2}, Unit(a, b), text,
                label, true, true);
    }
  }
  return drawn;
}

// The cut lines, each labelled with its river station beyond its first end.
void DrawCutLines(Canvas& canvas, const Book& book, LabelPlacer& placer) {
  TextStyle station = BookText(5.5);
  station.colour = kCutLine;
  const LineStyle cut = Stroke(kCutLine, 0.6);
  for (const ModelLine& line : book.cut_lines) {
    const std::vector<PagePoint> points = book.view.OnPage(line.points);
    canvas.Polyline(points, cut);
    if (points.size() < 2 || line.label.empty()) continue;
    // The direction runs from the second point to the first, so it leads away from the line. For a
    // line from (100, 50) to (110, 50) the label is anchored at (98, 50), and DrawLabel turns it
    // upright and right-aligned so that it ends there.
    const PagePoint u = Unit(points[1], points[0]);
    DrawLabel(canvas, book.measure, placer, {points[0].x + 2 * u.x, points[0].y + 2 * u.y}, u,
              line.label, station, false);
  }
}

// The lines of the model and the folder over the grid, labelled where the
// labels overlap nothing drawn before (the water-surface lines' first).
Drawn DrawVectors(Canvas& canvas, Book& book, const SheetPlan& sheet) {
  Drawn drawn;
  // One placer serves the whole sheet, and whoever asks first gets the room: water-surface labels
  // go before river stations, so their calls must keep this order.
  LabelPlacer placer(book.view.frame);
  // Filled areas are drawn before the lines, which would otherwise be covered.
  if (sheet.kind == SheetPlan::Kind::kZones && book.zones) DrawZones(canvas, book);
  if (book.floodplains) drawn.outline = DrawFloodplains(canvas, book, sheet);
  const LineStyle reach = Stroke(kReach, 1.0);
  for (const ModelLine& line : book.center_lines)
    canvas.Polyline(book.view.OnPage(line.points), reach);
  // The flags tell the panel which lines need a key, so a sheet without reaches or cut lines does
  // not explain them.
  drawn.reaches = !book.center_lines.empty();
  if (book.wse_lines && sheet.kind == SheetPlan::Kind::kGrid && sheet.profile) {
    drawn.wse = DrawWaterSurfaceLines(canvas, book, *sheet.profile, placer);
  }
  DrawCutLines(canvas, book, placer);
  drawn.cut_lines = !book.cut_lines.empty();
  return drawn;
}

}  // namespace

LineStyle Stroke(Colour colour, double width, std::vector<double> dashes) {
  LineStyle style;
  style.colour = colour;
  style.width = width;
  style.dashes = std::move(dashes);
  return style;
}

Colour Paint(Rgb c, double alpha) { return {c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha}; }

// The zones' names, the most likely flooded first (by chance_max_pct, when
// the layer has it), else in the order met.
std::vector<std::string> ZoneNames(const MapLayer& zones) {
  // Each zone is kept once, in the order met, and its chance is read from its first feature alone.
  std::vector<std::pair<std::string, double>> found;
  for (const MapFeature& f : zones.features) {
    const std::string zone = f.Field("zone");
    if (std::any_of(found.begin(), found.end(),
                    [&zone](const auto& n) { return n.first == zone; })) {
      continue;
    }
    const std::string high = f.Field("chance_max_pct");
    // A zone without a chance gets -1 and so sorts after one with a chance of 0. Chances of 0.2,
    // none and 1 come out as 1, 0.2, none; the stable sort leaves equal ones in the order met.
    found.push_back({zone, high.empty() ? -1 : std::strtod(high.c_str(), nullptr)});
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> names;
  for (const auto& [zone, high] : found) names.push_back(zone);
  return names;
}

Colour ZoneColour(const std::vector<std::string>& names, const std::string& zone) {
  // The colours repeat after eight zones, so the ninth looks like the first. A name not in the
  // list takes the index just past its end.
  const size_t k = std::find(names.begin(), names.end(), zone) - names.begin();
  return Colour::Hex(kZoneColours[k % std::size(kZoneColours)], 0.6);
}

// Tries the panel beside the map and below it, and takes the layout that shows the wanted area at
// the larger scale. An area of 2000 by 800 units fits a frame of 500 by 500 points at 0.25 and one
// of 700 by 400 at 0.35, so the panel would go below.
SheetLayout LayOutSheet(const PageRect& area, const MapBox& wanted) {
  const SheetLayout beside{false,
                           {area.x, area.y, area.width - kPanel - kGap, area.height},
                           {area.Right() - kPanel, area.y, kPanel, area.height}};
  const SheetLayout below{true,
                          {area.x, area.y, area.width, area.height - kPanelBelow - kGap},
                          {area.x, area.Bottom() - kPanelBelow, area.width, kPanelBelow}};
  // Without a width and a height there is no scale to compare, and the panel goes beside the map,
  // as it does when both scales are equal.
  if (wanted.empty || !(wanted.Width() > 0) || !(wanted.Height() > 0)) return beside;
  auto scale = [&wanted](const PageRect& frame) {
    return std::min(frame.width / wanted.Width(), frame.height / wanted.Height());
  };
  return scale(below.frame) > scale(beside.frame) ? below : beside;
}

// Only a grid sheet reads values through the backend. The other kinds get the defaults, and
// DrawSheet skips an image without width.
SheetGrid ReadSheetGrid(const Book& book, const SheetPlan& sheet) {
  SheetGrid grid;
  if (sheet.kind == SheetPlan::Kind::kGrid) grid.image = GridImage(book, sheet, &grid.legend);
  return grid;
}

// The layers are painted from the bottom up: terrain, grid, vectors, then the frame. The panel
// comes after the vectors because its keys depend on what DrawVectors reports as drawn.
void DrawSheet(Canvas& canvas, Book& book, const SheetPlan& sheet, const SheetGrid& grid) {
  const std::string bookmark =
      sheet.title + (sheet.profile ? ": " + sheet.profile->label : std::string());
  StartPage(canvas, book, bookmark, 1);
  const MapView& view = book.view;
  const GridLegend& legend = grid.legend;
  // Lines and images may run past the map's frame, so they are clipped to it. The clip must be
  // popped before the panel is drawn, which lies outside the frame.
  canvas.PushClip(view.frame);
  if (book.relief.width > 0) {
    canvas.SharedImage("relief", book.relief, view.frame);
  } else {
    canvas.Rectangle(view.frame, Fill::Solid(Colour::Hex(0xf4f4f0)));
  }
  // Values are smoothed between cells but classes are not, since a blend of two class colours
  // stands for no class in the legend.
  if (grid.image.width > 0) DrawCropped(canvas, grid.image, view.frame, legend.classes.empty());
  const Drawn drawn = DrawVectors(canvas, book, sheet);
  canvas.PopClip();
  const LineStyle frame = Stroke(kFrame, 0.8);
  // The fill has an alpha of 0, which leaves only the border; it is drawn after the clip is gone
  // so that its outer half is not cut off.
  canvas.Rectangle(view.frame, Fill::Solid(Colour::Hex(0xffffff, 0)), &frame);
  if (book.layout.below) {
    DrawPanelBelow(canvas, book, sheet, legend, drawn, book.layout.panel);
  } else {
    DrawPanelBeside(canvas, book, sheet, legend, drawn, book.layout.panel);
  }
  canvas.EndPage();
}
