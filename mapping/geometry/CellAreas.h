// The size of a terrain model's cells on the ground. Coordinates that are
// lengths give areas in map units squared; coordinates that are degrees
// (longitude, latitude) give square metres on the system's ellipsoid, one
// Earth model for the numbers and the shading alike.
#pragma once

#include "mapping/geometry/GridGeometry.h"

// An ellipsoid of revolution: semi-major axis in metres, inverse flattening
// (0 for a sphere).
struct Ellipsoid {
  double semi_major = 0;
  double inverse_flattening = 0;
};

class CellAreas {
 public:
  // Cells of `grid`, whose coordinates are lengths.
  explicit CellAreas(const GridGeometry& grid);
  // Cells of `grid`, whose coordinates are degrees on `ellipsoid`.
  CellAreas(const GridGeometry& grid, const Ellipsoid& ellipsoid);

  // The area of a cell of `row`: map units squared, or square metres at the
  // latitude of the row's centre (the ellipsoid's radii of curvature there,
  // along the meridian and the prime vertical).
  double Area(int row) const;
  // The cell's sides (along a row, along a column) in map units, or in
  // metres at the grid's middle, for the shading of the previews.
  double CellWidth() const;
  double CellHeight() const;

 private:
  // Metres per radian along the meridian and along the parallel at `latitude`
  // (radians).
  double MeridianRadius(double latitude) const;
  double ParallelRadius(double latitude) const;

  GridGeometry grid_;
  bool degrees_ = false;
  double semi_major_ = 0, eccentricity2_ = 0;
};
