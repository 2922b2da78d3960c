#include "mapping/geometry/CellAreas.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;

}  // namespace

CellAreas::CellAreas(const GridGeometry& grid) : grid_(grid) {}

CellAreas::CellAreas(const GridGeometry& grid, const Ellipsoid& ellipsoid)
    : grid_(grid), degrees_(true), semi_major_(ellipsoid.semi_major) {
  const double flattening = ellipsoid.inverse_flattening > 0 ? 1 / ellipsoid.inverse_flattening : 0;
  eccentricity2_ = flattening * (2 - flattening);
}

double CellAreas::MeridianRadius(double latitude) const {
  const double sine = std::sin(latitude);
  const double w = 1 - eccentricity2_ * sine * sine;
  return semi_major_ * (1 - eccentricity2_) / (w * std::sqrt(w));
}

double CellAreas::ParallelRadius(double latitude) const {
  const double sine = std::sin(latitude);
  return semi_major_ / std::sqrt(1 - eccentricity2_ * sine * sine) * std::cos(latitude);
}

double CellAreas::Area(int row) const {
  if (!degrees_) return grid_.CellArea();
  const double latitude = grid_.ToMap({grid_.width / 2.0, row + 0.5}).y * kRadiansPerDegree;
  return grid_.CellArea() * kRadiansPerDegree * kRadiansPerDegree * MeridianRadius(latitude) *
         ParallelRadius(latitude);
}

double CellAreas::CellWidth() const {
  if (!degrees_) return grid_.CellWidth();
  const double latitude =
      grid_.ToMap({grid_.width / 2.0, grid_.height / 2.0}).y * kRadiansPerDegree;
  return grid_.CellWidth() * kRadiansPerDegree * ParallelRadius(latitude);
}

double CellAreas::CellHeight() const {
  if (!degrees_) return grid_.CellHeight();
  const double latitude =
      grid_.ToMap({grid_.width / 2.0, grid_.height / 2.0}).y * kRadiansPerDegree;
  return grid_.CellHeight() * kRadiansPerDegree * MeridianRadius(latitude);
}
