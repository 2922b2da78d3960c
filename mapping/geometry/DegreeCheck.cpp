#include "mapping/geometry/DegreeCheck.h"

#include <cmath>
#include <cstdio>

void CoordinateExtent::Add(double x, double y) {
  if (x < xmin) xmin = x;
  if (x > xmax) xmax = x;
  if (y < ymin) ymin = y;
  if (y > ymax) ymax = y;
}

std::optional<std::string> DegreeProblem(const CoordinateExtent& extent, bool geographic) {
  if (!geographic || extent.Empty()) return std::nullopt;
  const bool longitudes =
      std::fabs(extent.xmin) <= kMaxLongitude && std::fabs(extent.xmax) <= kMaxLongitude;
  const bool latitudes =
      std::fabs(extent.ymin) <= kMaxLatitude && std::fabs(extent.ymax) <= kMaxLatitude;
  if (longitudes && latitudes) return std::nullopt;
  char text[200];
  std::snprintf(text, sizeof text, "x %.2f to %.2f, y %.2f to %.2f", extent.xmin, extent.xmax,
                extent.ymin, extent.ymax);
  return std::string(text) + ": " +
         (longitudes  ? "beyond 90 degrees of latitude"
          : latitudes ? "beyond 360 degrees of longitude"
                      : "beyond 360 degrees of longitude and 90 of latitude") +
         ", so no longitudes and latitudes";
}
