#include "mapping/geometry/GridGeometry.h"

#include <cmath>

namespace {

double Determinant(const std::array<double, 6>& t) { return t[1] * t[5] - t[2] * t[4]; }

}  // namespace

bool GridGeometry::Invertible() const {
  const double determinant = Determinant(transform);
  return std::isfinite(determinant) && determinant != 0;
}

XY GridGeometry::ToGrid(XY map) const {
  const auto& t = transform;
  const double dx = map.x - t[0], dy = map.y - t[3];
  const double determinant = Determinant(t);
  return {(t[5] * dx - t[2] * dy) / determinant, (t[1] * dy - t[4] * dx) / determinant};
}

XY GridGeometry::ToMap(XY grid) const {
  const auto& t = transform;
  return {t[0] + grid.x * t[1] + grid.y * t[2], t[3] + grid.x * t[4] + grid.y * t[5]};
}

double GridGeometry::CellArea() const { return std::fabs(Determinant(transform)); }

double GridGeometry::CellWidth() const { return std::hypot(transform[1], transform[4]); }

double GridGeometry::CellHeight() const { return std::hypot(transform[2], transform[5]); }
