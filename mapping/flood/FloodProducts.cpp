#include "mapping/flood/FloodProducts.h"

#include <algorithm>
#include <cmath>

void PaintVelocity(const ProfileSurface& surface, const Strip& strip, const uint8_t* wet,
                   const uint32_t* owners, float* velocity, float nodata) {
  const std::vector<PieceVelocity>& pieces = surface.velocity.triangles;
  for (int r = 0; r < strip.rows; ++r) {
    const size_t start = static_cast<size_t>(r) * strip.width;
    const double y = strip.row0 + r + 0.5;
    for (int c = 0; c < strip.width; ++c) {
      const size_t i = start + c;
      if (!wet[i]) {
        velocity[i] = nodata;
        continue;
      }
      const uint32_t t = owners[i];
      const SurfaceTriangle& triangle = surface.triangles[t];
      velocity[i] = triangle.piece && t < pieces.size()
                        ? static_cast<float>(
                              VelocityAt(triangle, pieces[t], surface.velocity.lines, {c + 0.5, y}))
                        : NAN;
    }
  }
}

void ProductTally::Count(const Strip& strip, const float* depth, float* velocity, float* hazard,
                         float nodata, ProductRows& rows) const {
  const size_t classes = areas_.size();
  rows.row0 = strip.row0;
  rows.rows.assign(strip.rows, ProductRows::Row{});
  rows.classes.assign(hazard ? static_cast<size_t>(strip.rows) * classes : 0, 0);
  for (int r = 0; r < strip.rows; ++r) {
    const size_t start = static_cast<size_t>(r) * strip.width;
    ProductRows::Row& row = rows.rows[r];
    uint64_t* class_cells =
        hazard ? rows.classes.data() + static_cast<size_t>(r) * classes : nullptr;
    for (int c = 0; c < strip.width; ++c) {
      const size_t i = start + c;
      const bool wet = depth[i] > 0;
      const bool known = wet && !std::isnan(velocity[i]) && velocity[i] != nodata;
      if (!known) velocity[i] = nodata;
      if (known) {
        ++row.cells;
        row.max = std::max(row.max, static_cast<double>(velocity[i]));
        row.speeds += velocity[i];
      }
      if (!hazard) continue;
      const uint8_t klass = known && hazard_ ? hazard_->Classify(depth[i], velocity[i]) : 0;
      hazard[i] = klass;
      if (klass > 0 && klass <= classes) ++class_cells[klass - 1];
    }
  }
}

void ProductTally::Add(const ProductRows& rows, const CellAreas& areas) {
  const size_t classes = areas_.size();
  for (size_t r = 0; r < rows.rows.size(); ++r) {
    const ProductRows::Row& row = rows.rows[r];
    // The cells of a row share their area.
    const double area = areas.Area(rows.row0 + static_cast<int>(r));
    if (row.cells > 0) {
      velocity_.cells += row.cells;
      velocity_.max = std::max(velocity_.max, row.max);
      weighted_ += row.speeds * area;
      area_ += static_cast<double>(row.cells) * area;
    }
    if (rows.classes.empty()) continue;
    for (size_t k = 0; k < classes; ++k) {
      const uint64_t cells = rows.classes[r * classes + k];
      if (cells > 0) areas_[k] += static_cast<double>(cells) * area;
    }
  }
  velocity_.mean = area_ > 0 ? weighted_ / area_ : 0;
}

void ProductTally::Add(const Strip& strip, const float* depth, float* velocity, float* hazard,
                       const CellAreas& areas, float nodata) {
  ProductRows rows;
  Count(strip, depth, velocity, hazard, nodata, rows);
  Add(rows, areas);
}

std::vector<double> ProductTally::HazardAreas(double area_scale) const {
  std::vector<double> scaled = areas_;
  for (double& area : scaled) area *= area_scale;
  return scaled;
}
