/*
 * Finds the map extent of a grid and reads a feature's field, a missing one as empty text.
 */
#include "mapping/report/ReportBackend.h"

MapBox MapGrid::Extent() const {
  MapBox box;
  const double w = grid.width, h = grid.height;
  // All four corners count, since in a rotated grid any of them can be the outermost.
  for (const XY& corner : {XY{0, 0}, XY{w, 0}, XY{0, h}, XY{w, h}}) box.Add(grid.ToMap(corner));
  return box;
}

std::string MapFeature::Field(const std::string& name) const {
  const auto found = fields.find(name);
  return found == fields.end() ? std::string() : found->second;
}
