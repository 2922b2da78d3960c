// The preview picture of a flood map, built from the strips as they pass:
// the ground of a window of the grid (the model's area) averaged onto a
// preview grid of at most about a thousand cells a side, drawn as shaded
// relief; the depth of one profile over it in a blue ramp with its legend;
// the reaches' center lines and the cut lines; the profile's name; a scale
// bar and an arrow to grid north (the grid's up: rows run from north to
// south). The picture takes the map's shape, the legend beside or below it.
// Memory depends on the preview's size only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mapping/geometry/GridGeometry.h"
#include "mapping/geometry/Polyline.h"
#include "mapping/preview/RgbImage.h"

// How a preview is drawn. Empty units are left out of the texts.
struct PreviewOptions {
  std::string depth_unit;   // of the depths, e.g. "m": "depth (m)"
  std::string length_unit;  // of the cell sides given to FloodPreview (metres for degrees)
  int max_side = 1000;      // preview cells along the map's longer side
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

  // The ground of the whole rows of `strip`; cells with valid[i] == 0 have none.
  void AddGround(const Strip& strip, const float* ground, const uint8_t* valid);
  // Starts the depth of the next profile.
  void ClearDepth();
  // Depth of the whole rows of `strip`; cells without a depth above 0 are dry.
  void AddDepth(const Strip& strip, const float* depth);

  // The picture: `title` above the map (with the depth's unit in brackets
  // after it, when known), the depth ramp from 0 to `max_depth` in the legend
  // (no ramp when nothing is wet). Lines are in grid coordinates.
  RgbImage Render(const std::string& title, double max_depth,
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
  RgbImage RenderMap(double max_depth, const std::vector<std::vector<XY>>& center_lines,
                     const std::vector<std::vector<XY>>& cut_lines) const;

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
};
