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

void ProductTally::Add(const Strip& strip, const float* depth, float* velocity, float* hazard,
                       const CellAreas& areas, float nodata) {
  for (int r = 0; r < strip.rows; ++r) {
    const size_t start = static_cast<size_t>(r) * strip.width;
    // The cells of a row share their area.
    const double area = areas.Area(strip.row0 + r);
    for (int c = 0; c < strip.width; ++c) {
      const size_t i = start + c;
      const bool wet = depth[i] > 0;
      const bool known = wet && !std::isnan(velocity[i]) && velocity[i] != nodata;
      if (!known) velocity[i] = nodata;
      if (known) {
        ++velocity_.cells;
        velocity_.max = std::max(velocity_.max, static_cast<double>(velocity[i]));
        weighted_ += velocity[i] * area;
        area_ += area;
      }
      if (!hazard) continue;
      const uint8_t klass = known && hazard_ ? hazard_->Classify(depth[i], velocity[i]) : 0;
      hazard[i] = klass;
      if (klass > 0 && klass <= areas_.size()) areas_[klass - 1] += area;
    }
  }
  velocity_.mean = area_ > 0 ? weighted_ / area_ : 0;
}

std::vector<double> ProductTally::HazardAreas(double area_scale) const {
  std::vector<double> scaled = areas_;
  for (double& area : scaled) area *= area_scale;
  return scaled;
}
