// A map on a page: the area of the map a sheet shows (a box in map
// coordinates, y up), the rectangle of the page it fills (y down), and what
// goes between them: points onto the page, the scale as a ratio, a scale
// bar's round length, labels placed where they overlap nothing placed
// before.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mapping/geometry/Polyline.h"
#include "mapping/render/Paint.h"

struct MapBox {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool empty = true;

  void Add(XY p);
  void AddBox(const MapBox& box);
  double Width() const { return max_x - min_x; }
  double Height() const { return max_y - min_y; }
  bool Overlaps(const MapBox& other) const;
};

// The box of the points of `lines`.
MapBox BoxOf(std::span<const std::vector<XY>> lines);

struct MapView {
  MapBox box;      // the map's area shown, of the frame's shape
  PageRect frame;  // where it goes on the page

  // Points on the page per map unit.
  double Scale() const { return frame.width / box.Width(); }
  PagePoint ToPage(XY p) const;
  // The points of `line` on the page, each closer than `tolerance` points
  // to the one kept before it left out (the last point is kept): a line of
  // many vertices drawn as finely as a page shows it, without the weight.
  std::vector<PagePoint> OnPage(std::span<const XY> line, double tolerance = 0.25) const;
};

// `wanted` with a margin of `margin` of its size on every side, grown to
// the shape of `frame` about its centre. REQUIRES: `wanted` not empty.
MapView FitView(const MapBox& wanted, const PageRect& frame, double margin = 0.04);

// N of the scale 1 : N of `view` for map units of `metres` metres (0: not
// known, then 0), rounded to three significant digits: 1 : 24 000.
double ScaleDenominator(const MapView& view, double metres);
// "1 : 24 000": the number in groups of three digits.
std::string ScaleText(double denominator);

// A scale bar: a round length of map units (1, 2 or 5 times a power of ten)
// at most `longest` points long on the page, and its length in points.
struct ScaleBar {
  double length = 0;  // in map units; 0: none fits
  double points = 0;
};
ScaleBar ScaleBarOf(const MapView& view, double longest);

// Rectangles of labels on a page, each kept only where it overlaps none
// kept before and lies inside `bounds`.
class LabelPlacer {
 public:
  explicit LabelPlacer(PageRect bounds) : bounds_(bounds) {}
  // Keeps `rect` and returns true when it is free.
  bool Place(const PageRect& rect);

 private:
  PageRect bounds_;
  std::vector<PageRect> placed_;
};
