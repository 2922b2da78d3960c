// The preview picture of a flood map, built from the strips as they pass:
// the ground of a window of the grid (the model's area) averaged onto a
// preview grid of at most about a thousand cells a side, drawn as shaded
// relief; the depth of one profile over it in a blue ramp with its legend;
// the reaches' center lines and the cut lines; the profile's name; a scale
// bar and an arrow to grid north (the grid's up: rows run from north to
// south). The picture takes the map's shape, the legend beside or below it.
// It is drawn on the render canvas (mapping/render/), its texts set by pango,
// so that a title in any script comes out as written, and returned as
// pixels for the caller to encode.
// The same map shows a profile's velocity (a yellow to red ramp) or its
// hazard classes (each in its colour, the highest class of the cells under
// a pixel) instead of its depth. Memory depends on the preview's size only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mapping/geometry/GridGeometry.h"
#include "mapping/geometry/Polyline.h"
#include "mapping/preview/ColourRamps.h"
#include "mapping/render/Paint.h"

class TextMeasure;

// How a preview is drawn. Empty units are left out of the texts.
struct PreviewOptions {
  std::string depth_unit;          // of the depths, e.g. "m": "depth (m)"
  std::string length_unit;         // of the cell sides given to FloodPreview (metres for degrees)
  int max_side = 1000;             // preview cells along the map's longer side
  std::string velocity_unit = {};  // of the velocities, e.g. "m/s"
};

class FloodPreview {
 public:
  // Shows `window` of a grid whose cells are `cell_width` by `cell_height`
  // in the units of the ground's elevations (for the shading) and of
  // options.length_unit (for the scale bar). Each preview cell averages
  // factor x factor grid cells, so that the longer side has at most
  // options.max_side cells; a small window is drawn enlarged instead.
  FloodPreview(GridWindow window, double cell_width, double cell_height,
               PreviewOptions options = {});
  ~FloodPreview();
  // A copy draws what `other` holds now, on another thread than `other`
  // (its texts measured on its own: pango's font maps are per thread).
  FloodPreview(const FloodPreview& other);
  FloodPreview& operator=(const FloodPreview&) = delete;

  // The ground of the whole rows of `strip`; cells with valid[i] == 0 have none.
  void AddGround(const Strip& strip, const float* ground, const uint8_t* valid);
  // Starts the depth of the next profile.
  void ClearDepth();
  // Depth of the whole rows of `strip`; cells without a depth above 0 are dry.
  void AddDepth(const Strip& strip, const float* depth);

  // Starts the velocity and hazard of the next profile.
  void ClearProducts();
  // Velocities of the whole rows of `strip`; cells without one (below 0) are left out.
  void AddVelocity(const Strip& strip, const float* velocity);
  // Hazard classes of the whole rows of `strip` (0: none).
  void AddHazard(const Strip& strip, const float* classes);

  // A class of the hazard legend.
  struct LegendClass {
    std::string label;
    Rgb colour;
  };

  // The picture, opaque: `title` above the map (with the depth's unit in
  // brackets after it, when known), the depth ramp from 0 to `max_depth` in
  // the legend (no ramp when nothing is wet). Lines are in grid coordinates.
  // Throws MapError when DejaVu Sans is not installed.
  RgbaImage Render(const std::string& title, double max_depth,
                   const std::vector<std::vector<XY>>& center_lines,
                   const std::vector<std::vector<XY>>& cut_lines) const;

  // The velocity's picture: as Render, the velocity ramp from 0 to
  // `max_velocity` (its unit: options.velocity_unit).
  RgbaImage RenderVelocity(const std::string& title, double max_velocity,
                           const std::vector<std::vector<XY>>& center_lines,
                           const std::vector<std::vector<XY>>& cut_lines) const;
  // The hazard's picture: as Render, the classes under `heading` in the legend.
  RgbaImage RenderHazard(const std::string& title, const std::string& heading,
                         const std::vector<LegendClass>& classes,
                         const std::vector<std::vector<XY>>& center_lines,
                         const std::vector<std::vector<XY>>& cut_lines) const;

  // The map's size in pixels.
  int MapWidth() const { return cols_ * scale_; }
  int MapHeight() const { return rows_ * scale_; }

 private:
  // Adds the values of the window's columns of `row` where `keep` says so.
  template <typename Keep>
  void AddRow(int row, const float* values, std::vector<double>* sums_d, std::vector<float>* sums_f,
              std::vector<uint32_t>& counts, Keep keep);
  std::vector<float> Shading() const;
  // The map, a pixel per preview cell: the colour `water` gives a cell
  // (false: none) over the relief.
  template <typename Water>
  RgbaImage RenderMap(Water water) const;
  struct Legend;
  // The picture of `map` with the lines over it under `full_title`,
  // `legend` first in its legend.
  RgbaImage Compose(const std::string& full_title, const RgbaImage& map, const Legend& legend,
                    const std::vector<std::vector<XY>>& center_lines,
                    const std::vector<std::vector<XY>>& cut_lines) const;
  const TextMeasure& Measure() const;

  GridWindow window_;
  double cell_width_, cell_height_;
  PreviewOptions options_;
  int factor_ = 1;  // grid cells per preview cell, along each side
  int scale_ = 1;   // pixels per preview cell, along each side
  int cols_ = 0, rows_ = 0;
  std::vector<uint32_t> column_cell_;  // per window column, its preview column
  std::vector<double> ground_sum_;
  std::vector<uint32_t> ground_count_;
  std::vector<float> depth_sum_;
  std::vector<uint32_t> depth_count_;
  std::vector<float> velocity_sum_;
  std::vector<uint32_t> velocity_count_;
  std::vector<uint8_t> hazard_;
  mutable std::unique_ptr<TextMeasure> measure_;  // made at the first picture
};
