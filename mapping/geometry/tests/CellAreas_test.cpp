#include "mapping/geometry/CellAreas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr Ellipsoid kWgs84{6378137.0, 298.257223563};

// A grid one degree of longitude wide whose rows of `step` degrees run from
// the north pole to the south pole.
GridGeometry PoleToPole(double step) {
  GridGeometry grid;
  grid.transform = {0, 1, 0, 90, 0, -step};
  grid.width = 1;
  grid.height = static_cast<int>(std::lround(180 / step));
  return grid;
}

double ColumnArea(const CellAreas& areas, int rows) {
  double sum = 0;
  for (int r = 0; r < rows; ++r) sum += areas.Area(r);
  return sum;
}

}  // namespace

// Coordinates that are lengths: the grid's own cells, on every row.
TEST(CellAreas, LengthsAreMapUnits) {
  GridGeometry grid;
  grid.transform = {1000, 2, 0.5, 5000, 0, -3};
  grid.width = 10;
  grid.height = 20;
  const CellAreas areas(grid);
  EXPECT_EQ(areas.Area(0), 6);
  EXPECT_EQ(areas.Area(19), 6);
  EXPECT_EQ(areas.CellWidth(), 2);
  EXPECT_DOUBLE_EQ(areas.CellHeight(), std::hypot(0.5, 3));
}

// A one-degree column from pole to pole holds 1/360 of the surface: of
// WGS 84, 510 065 621.7 km2 (its published area), and of a sphere, 4 pi r2.
TEST(CellAreas, ColumnFromPoleToPoleIsAShareOfTheSurface) {
  const GridGeometry grid = PoleToPole(0.01);
  const double wgs84 = ColumnArea(CellAreas(grid, kWgs84), grid.height);
  EXPECT_NEAR(wgs84 * 360 / 1e6, 510065621.7, 510065621.7 * 1e-7);
  const double r = 6371008.8;
  const double sphere = ColumnArea(CellAreas(grid, {r, 0}), grid.height);
  EXPECT_NEAR(sphere * 360, 4 * std::numbers::pi * r * r, 4 * std::numbers::pi * r * r * 1e-7);
}

// The sides of a one-degree cell on WGS 84, as tables of the degree give
// them: a degree of latitude 110 574 m at the equator and 111 694 m at the
// poles' side (89.5), of longitude 111 320 m at the equator and 55 800 m at 60.
TEST(CellAreas, SidesInMetresAtTheGridsMiddle) {
  const struct {
    double latitude;  // of the grid's middle
    double width, height;
  } cases[] = {{0, 111320, 110574}, {60, 55800, 111412}, {89.5, 974, 111694}};
  for (const auto& c : cases) {
    GridGeometry grid;
    grid.transform = {10, 1, 0, c.latitude + 1, 0, -1};
    grid.width = 2;
    grid.height = 2;
    const CellAreas areas(grid, kWgs84);
    EXPECT_NEAR(areas.CellWidth(), c.width, 2) << c.latitude;
    EXPECT_NEAR(areas.CellHeight(), c.height, 2) << c.latitude;
  }
}
