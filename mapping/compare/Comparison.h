// compare: two flood maps, the reference A and the map B, read on one grid
// strip by strip, in order, the strips counted by a pool of threads
// (WorkerPool) and added up by ComparisonTally in row order, and the
// agreement grid written when asked for.
//
// The grid of the comparison is A's when A is a grid; else B's when B is a
// grid (A's polygons rasterised on it); else, for two polygon maps, square
// cells of the given resolution over both maps' extents, in A's coordinate
// system. The other map is taken into that grid: a grid resampled (nearest
// cell) and warped into its system, polygons transformed and rasterised by
// cell centres. Only the grid's extent is compared.
#pragma once

#include <optional>
#include <string>

#include "mapping/compare/ComparisonBackend.h"
#include "mapping/compare/FloodComparison.h"

class TerminalProgress;
class Warnings;

struct ComparisonOptions {
  std::string reference, map;  // A and B
  // The agreement grid's file; empty: none is written.
  std::string out;
  bool overwrite = false;
  // The polygons to take: `selection` (--layer, --profile) for each vector
  // map, `selection_a` and `selection_b` (--layer-a, --profile-b, ...) for
  // one map alone, before `selection`.
  PolygonSelection selection, selection_a, selection_b;
  // The cell size of the grid of two polygon maps, in A's map units.
  std::optional<double> resolution;
  // The most cells of the grid of the comparison and of either map's grid.
  uint64_t max_cells = kComparisonMaxCells;
  // The threads that count the strips (at least 1).
  int threads = 1;
};

struct ComparisonResult {
  ComparisonScores scores;
  ComparisonLabels labels;
};

// Compares the maps of `options` through `backend`; warnings go to
// `warnings`, progress to `progress`. Throws MapError naming the file at
// fault: an input that cannot be read, is beyond max_cells, does not overlap
// the grid or holds no data on it (CheckMapData), two polygon maps without a
// resolution, a map's own --layer-a/--profile-a that does not apply to it, an
// agreement grid that exists (without overwrite) or cannot be written; the
// agreement grid is then left as it was.
ComparisonResult CompareFloodMaps(const ComparisonOptions& options, ComparisonBackend& backend,
                                  Warnings& warnings, TerminalProgress& progress);
