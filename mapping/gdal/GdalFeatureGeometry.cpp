/*
 * Maps a layer's feature to the OGR geometry that stores it, and its type to OGR's own. Both
 * functions switch over the same GeometryType values and must agree, since a layer created with
 * one holds geometries built by the other. A value that no case handles leaves as wkbUnknown from
 * the first and null from the second.
 */
#include "mapping/gdal/GdalFeatureGeometry.h"

#include <ogr_geometry.h>

OGRwkbGeometryType OgrGeometryType(GeometryType type) {
  switch (type) {
    case GeometryType::kNone:
      return wkbNone;
    case GeometryType::kPoint:
      return wkbPoint;
    case GeometryType::kPointZ:
      return wkbPoint25D;
    case GeometryType::kLineString:
      return wkbLineString;
    case GeometryType::kLineStringZ:
      return wkbLineString25D;
    case GeometryType::kLineStringM:
      return wkbLineStringM;
    case GeometryType::kPolygon:
      return wkbPolygon;
    case GeometryType::kMultiPolygon:
      return wkbMultiPolygon;
  }
  return wkbUnknown;
}

OGRGeometry* OgrGeometryOf(GeometryType type, const Feature& feature) {
  const std::vector<Coordinate>& points = feature.points;
  // Copies points [begin, end) into a new ring whose own indices start at 0. Only x and y are
  // taken, and no closing point is added.
  auto ring_of = [&](size_t begin, size_t end) {
    auto* ring = new OGRLinearRing();
    ring->setNumPoints(static_cast<int>(end - begin));
    for (size_t i = begin; i < end; ++i) {
      ring->setPoint(static_cast<int>(i - begin), points[i].x, points[i].y);
    }
    return ring;
  };
  switch (type) {
    case GeometryType::kNone:
      return nullptr;
    case GeometryType::kPoint:
      return new OGRPoint(points[0].x, points[0].y);
    case GeometryType::kPointZ:
      return new OGRPoint(points[0].x, points[0].y, points[0].z);
    case GeometryType::kLineString:
    case GeometryType::kLineStringZ:
    case GeometryType::kLineStringM: {
      auto* line = new OGRLineString();
      line->setNumPoints(static_cast<int>(points.size()));
      for (size_t i = 0; i < points.size(); ++i) {
        const Coordinate& c = points[i];
        if (type == GeometryType::kLineStringZ) {
          line->setPoint(static_cast<int>(i), c.x, c.y, c.z);
        } else if (type == GeometryType::kLineStringM) {
          line->setPointM(static_cast<int>(i), c.x, c.y, c.m);
        } else {
          line->setPoint(static_cast<int>(i), c.x, c.y);
        }
      }
      return line;
    }
    case GeometryType::kPolygon: {
      auto* polygon = new OGRPolygon();
      // The polygon takes ownership of the ring, so nothing here deletes it; its first ring is its
      // outer boundary.
      polygon->addRingDirectly(ring_of(0, points.size()));
      return polygon;
    }
    case GeometryType::kMultiPolygon: {
      auto* multi = new OGRMultiPolygon();
      size_t begin = 0;
      // An entry is one past its part's last point and also the start of the next part: {4, 9}
      // gives points 0 to 3 and 4 to 8, two polygons of one ring each.
      for (size_t end : feature.part_ends) {
        auto* polygon = new OGRPolygon();
        polygon->addRingDirectly(ring_of(begin, end));
        multi->addGeometryDirectly(polygon);
        begin = end;
      }
      return multi;
    }
  }
  return nullptr;
}
