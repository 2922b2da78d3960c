// The overview levels of a grid, filled while its rows pass in order, so that
// writing a finished grid never reads the grid back to make them. Each
// overview cell is the average of the cells of its factor x factor block
// that hold a value (or, for a grid of classes, the class most of them
// hold, the higher on a tie); no data where none does.
#pragma once

#include <functional>
#include <vector>

class GridOverviews {
 public:
  struct Level {
    int factor = 2;  // cells of the grid per overview cell, along each side
    int width = 0, height = 0;
  };
  // Receives each finished overview row: level (index into the levels), row,
  // `width` values.
  using RowSink = std::function<void(size_t level, int row, const float* values)>;

  // The factors 2, 4, 8, ... until a level fits in one block of `block`
  // cells a side (as GDAL's cloud-optimised GeoTIFF writer picks them).
  static std::vector<int> Factors(int width, int height, int block);

  // `sink` must remain live while rows are added. `classes` > 0: the values
  // are classes 0..classes-1 (whole numbers), and each overview cell takes
  // the most common.
  GridOverviews(int width, std::vector<Level> levels, float nodata, RowSink sink, int classes = 0);

  // Whole rows from `row0` on, `width` values each, after the rows added
  // before. Rows never added count as no data.
  void AddRows(int row0, int rows, const float* values);
  // Hands on the rows still open.
  void Finish();

 private:
  struct Open {
    int row = -1;
    std::vector<double> sums;
    std::vector<unsigned> counts;
    std::vector<unsigned> votes;  // classes: per cell, per class
    std::vector<float> out;
  };
  void Flush(size_t level);
  // One row of values (no classes) into the open rows of up to 32 levels
  // whose factors are powers of two.
  void AddValues(const float* in);

  int width_;
  std::vector<Level> levels_;
  float nodata_;
  RowSink sink_;
  int classes_;
  std::vector<Open> open_;
};
