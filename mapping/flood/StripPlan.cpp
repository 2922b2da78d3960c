#include "mapping/flood/StripPlan.h"

#include <cmath>

StripPlan PlanStrips(const GridGeometry& grid, const WaterBox& box, size_t strip_cells) {
  StripPlan plan;
  plan.strip_rows = static_cast<int>(std::clamp<size_t>(
      strip_cells / std::max(grid.width, 1), 1, static_cast<size_t>(std::max(grid.height, 1))));
  plan.preview = {0, 0, grid.width, grid.height};
  if (box.Empty()) return plan;  // no water anywhere: nothing to read
  // A margin around the water, for the preview's sake.
  const double margin = std::max(2.0, 0.05 * std::max(box.xmax - box.xmin, box.ymax - box.ymin));
  auto clamp = [](double value, int high) {
    return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(high)));
  };
  const int c0 = clamp(std::floor(box.xmin - margin), grid.width);
  const int c1 = clamp(std::ceil(box.xmax + margin), grid.width);
  const int r0 = clamp(std::floor(box.ymin - margin), grid.height);
  const int r1 = clamp(std::ceil(box.ymax + margin), grid.height);
  if (c1 <= c0 || r1 <= r0) return plan;
  plan.col0 = c0;
  plan.cols = c1 - c0;
  // Strips line up with the working grids' TIFF strips.
  plan.first_row = r0 / plan.strip_rows * plan.strip_rows;
  const int last_row =
      std::min(grid.height, (r1 + plan.strip_rows - 1) / plan.strip_rows * plan.strip_rows);
  plan.strips = (last_row - plan.first_row + plan.strip_rows - 1) / plan.strip_rows;
  plan.preview = {c0, r0, c1 - c0, r1 - r0};
  return plan;
}
