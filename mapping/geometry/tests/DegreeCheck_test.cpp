#include "mapping/geometry/DegreeCheck.h"

#include <gtest/gtest.h>

namespace {

CoordinateExtent Box(double xmin, double ymin, double xmax, double ymax) {
  CoordinateExtent extent;
  extent.Add(xmin, ymin);
  extent.Add(xmax, ymax);
  return extent;
}

TEST(DegreeCheck, CoordinatesThatCannotBeDegrees) {
  const struct {
    CoordinateExtent extent;
    bool geographic;
    const char* problem;  // "" when none
  } cases[] = {
      {Box(-95.5, 29.7, -95.4, 29.8), true, ""},
      {Box(-360, -90, 360, 90), true, ""},  // the limits themselves
      {Box(170, 10, 359.9, 20), true, ""},  // a system on 0..360
      {Box(2151688.87, 469243.41, 2169262.31, 478566.50), true,
       "x 2151688.87 to 2169262.31, y 469243.41 to 478566.50: beyond 360 degrees of longitude "
       "and 90 of latitude, so no longitudes and latitudes"},
      {Box(0, 100, 10, 16533670), true,
       "x 0.00 to 10.00, y 100.00 to 16533670.00: beyond 90 degrees of latitude, so no "
       "longitudes and latitudes"},
      {Box(-400, 0, 10, 10), true,
       "x -400.00 to 10.00, y 0.00 to 10.00: beyond 360 degrees of longitude, so no longitudes "
       "and latitudes"},
      {Box(2151688.87, 469243.41, 2169262.31, 478566.50), false, ""},
      {CoordinateExtent(), true, ""},  // nothing to place
  };
  for (const auto& c : cases) {
    std::optional<std::string> problem = DegreeProblem(c.extent, c.geographic);
    EXPECT_EQ(problem.value_or(""), c.problem) << c.extent.xmin << " " << c.extent.ymax;
  }
}

}  // namespace
