#include "mapping/flood/SurfaceFootprint.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mapping/core/WorkerPool.h"
#include "mapping/flood/StripRaster.h"

namespace {

constexpr double kWidestRow = 1 << 20;

// The box of the footprint, in grid coordinates: the triangles' box, within
// that of the bounds when there are bounds.
struct Box {
  double xmin = std::numeric_limits<double>::infinity(), ymin = xmin;
  double xmax = -xmin, ymax = -xmin;
  void Add(XY p) {
    xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
  }
};

Box FootprintBox(const ProfileSurface& surface, const std::vector<Segment>& bounds) {
  Box box;
  for (const SurfaceTriangle& t : surface.triangles) {
    for (const SurfaceVertex& v : t.v) box.Add(v.at);
  }
  if (!bounds.empty()) {
    Box rings;
    for (const Segment& e : bounds) rings.Add(e.a), rings.Add(e.b);
    box.xmin = std::max(box.xmin, rings.xmin), box.xmax = std::min(box.xmax, rings.xmax);
    box.ymin = std::max(box.ymin, rings.ymin), box.ymax = std::min(box.ymax, rings.ymax);
  }
  return box;
}

}  // namespace

// One sweep over the footprint's rows beyond the grid, kept whole (about 70
// lines): the row bounds, the clipping and the summing share their state.
double FootprintBeyondGrid(const ProfileSurface& surface, const std::vector<Segment>& bounds,
                           int width, int height, size_t strip_cells, double max_cells,
                           WorkerPool* pool) {
  const Box box = FootprintBox(surface, bounds);
  if (!(box.xmax >= box.xmin && box.ymax >= box.ymin)) return 0;
  // A cell's centre outside the grid lies at least half a cell beyond its
  // edge: a footprint within the grid's rectangle has none.
  if (box.xmin >= 0 && box.ymin >= 0 && box.xmax <= width && box.ymax <= height) return 0;

  // The lattice's cells over the box, from (col0, row0); drawn in blocks of
  // `scale` x `scale` of them, so that at most max_cells blocks, and at most
  // kWidestRow in a row (a strip holds at least one), are drawn.
  const double col0 = std::floor(box.xmin), row0 = std::floor(box.ymin);
  const double cols = std::ceil(box.xmax) - col0 + 1, rows = std::ceil(box.ymax) - row0 + 1;
  double scale = 1;
  while ((cols / scale) * (rows / scale) > max_cells || cols / scale > kWidestRow) {
    scale *= 2;
  }
  const int block_cols = static_cast<int>(std::ceil(cols / scale));
  const int block_rows = static_cast<int>(std::ceil(rows / scale));
  auto place = [&](XY p) { return XY{(p.x - col0) / scale, (p.y - row0) / scale}; };

  // The surface on the blocks. Only whether a centre is covered counts, so
  // each triangle is drawn as the plane through its corners.
  std::vector<SurfaceTriangle> triangles;
  triangles.reserve(surface.triangles.size());
  for (const SurfaceTriangle& t : surface.triangles) {
    SurfaceTriangle placed;
    for (int i = 0; i < 3; ++i) placed.v[i] = {place(t.v[i].at), t.v[i].wse};
    triangles.push_back(placed);
  }
  std::vector<Segment> edges;
  edges.reserve(bounds.size());
  for (const Segment& e : bounds) edges.push_back({place(e.a), place(e.b)});

  const int strip_rows =
      std::max(1, static_cast<int>(std::max<size_t>(strip_cells, 1) / block_cols));
  const int strips = (block_rows + strip_rows - 1) / strip_rows;
  StripIndex triangle_index(0, strip_rows, strips), edge_index(0, strip_rows, strips);
  for (uint32_t i = 0; i < triangles.size(); ++i) {
    const auto& v = triangles[i].v;
    triangle_index.Add(i, std::min({v[0].at.y, v[1].at.y, v[2].at.y}),
                       std::max({v[0].at.y, v[1].at.y, v[2].at.y}));
  }
  for (uint32_t i = 0; i < edges.size(); ++i) {
    edge_index.Add(i, std::min(edges[i].a.y, edges[i].b.y), std::max(edges[i].a.y, edges[i].b.y));
  }

  // A block counts where the centre of the grid's cell it stands for (its
  // own centre when it is one cell) lies outside the grid. The strips are
  // counted by any thread, each in buffers of its thread; the counts are
  // whole numbers, so their sum does not depend on the order.
  auto outside = [](double lattice, int size) { return lattice < 0 || lattice >= size; };
  std::vector<uint64_t> counts(strips, 0);
  std::vector<std::vector<float>> buffers(pool ? pool->Threads() : 1);
  auto count = [&](size_t k, int thread) {
    std::vector<float>& surface_cells = buffers[thread];
    surface_cells.resize(static_cast<size_t>(strip_rows) * block_cols);
    const int first = static_cast<int>(k) * strip_rows;
    const Strip strip{first, std::min(strip_rows, block_rows - first), block_cols};
    std::fill(surface_cells.begin(), surface_cells.end(), std::numeric_limits<float>::quiet_NaN());
    for (uint32_t t : triangle_index.Items(static_cast<int>(k)))
      FillTriangle(triangles[t], strip, surface_cells.data());
    if (!edges.empty()) {
      ClearOutsideRings(edges, edge_index.Items(static_cast<int>(k)), strip, surface_cells.data());
    }
    uint64_t blocks = 0;
    for (int r = 0; r < strip.rows; ++r) {
      const double row = std::floor(row0 + (strip.row0 + r + 0.5) * scale);
      const bool row_outside = outside(row, height);
      const float* line = surface_cells.data() + static_cast<size_t>(r) * block_cols;
      for (int c = 0; c < block_cols; ++c) {
        if (std::isnan(line[c])) continue;
        if (row_outside || outside(std::floor(col0 + (c + 0.5) * scale), width)) ++blocks;
      }
    }
    counts[k] = blocks;
  };
  if (pool) {
    pool->ForEach(static_cast<size_t>(strips), count);
  } else {
    for (int k = 0; k < strips; ++k) count(static_cast<size_t>(k), 0);
  }
  uint64_t blocks = 0;
  for (uint64_t c : counts) blocks += c;
  return static_cast<double>(blocks) * scale * scale;
}
