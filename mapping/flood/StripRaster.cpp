#include "mapping/flood/StripRaster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "mapping/flood/PieceFraction.h"

namespace {

// Cell centres this close to an edge count as on it, so that a cut line
// through a row of centres covers them on both sides.
constexpr double kEdgeSlack = 1e-9;

}  // namespace

StripIndex::StripIndex(int first_row, int strip_rows, int strip_count)
    : first_row_(first_row), strip_rows_(strip_rows), strips_(std::max(strip_count, 0)) {}

void StripIndex::Add(uint32_t item, double ymin, double ymax) {
  if (strips_.empty() || !(ymax >= ymin)) return;
  const double first = std::floor((ymin - 1 - first_row_) / strip_rows_);
  const double last = std::floor((ymax + 1 - first_row_) / strip_rows_);
  const double count = static_cast<double>(strips_.size());
  if (last < 0 || first >= count) return;
  const int from = static_cast<int>(std::max(first, 0.0));
  const int to = static_cast<int>(std::min(last, count - 1));
  for (int k = from; k <= to; ++k) strips_[k].push_back(item);
}

// One scan-line fill of a triangle, kept whole (about 60 lines): its edge
// walk, clipping to the strip and interpolation share their state.
void FillTriangle(const SurfaceTriangle& triangle, const Strip& strip, float* wse,
                  RaisedCells* raised) {
  const auto& v = triangle.v;
  const double dx1 = v[1].at.x - v[0].at.x, dy1 = v[1].at.y - v[0].at.y;
  const double dx2 = v[2].at.x - v[0].at.x, dy2 = v[2].at.y - v[0].at.y;
  const double area2 = dx1 * dy2 - dx2 * dy1;
  if (!(std::fabs(area2) > 1e-12)) return;
  const double dw1 = v[1].wse - v[0].wse, dw2 = v[2].wse - v[0].wse;
  const double slope_x = (dw1 * dy2 - dw2 * dy1) / area2;
  const double slope_y = (dx1 * dw2 - dx2 * dw1) / area2;
  const double low = std::min({v[0].wse, v[1].wse, v[2].wse});
  const double high = std::max({v[0].wse, v[1].wse, v[2].wse});
  // Over a piece the value comes from the whole quadrilateral (where the
  // water falls between its cut lines; flat water is its own plane).
  std::optional<PieceFraction> piece;
  double piece_wse = 0, piece_fall = 0, per_fall = 0;
  if (triangle.piece && triangle.piece->wse_b != triangle.piece->wse_a) {
    piece.emplace(*triangle.piece);
    piece_wse = triangle.piece->wse_a;
    piece_fall = triangle.piece->wse_b - triangle.piece->wse_a;
    per_fall = 1 / piece_fall;
  }

  const double ymin = std::min({v[0].at.y, v[1].at.y, v[2].at.y});
  const double ymax = std::max({v[0].at.y, v[1].at.y, v[2].at.y});
  const int first = std::max(strip.row0, static_cast<int>(std::ceil(ymin - 0.5 - kEdgeSlack)));
  const int last =
      std::min(strip.row0 + strip.rows - 1, static_cast<int>(std::floor(ymax - 0.5 + kEdgeSlack)));
  for (int row = first; row <= last; ++row) {
    const double yc = row + 0.5;
    double xl = std::numeric_limits<double>::infinity(), xr = -xl;
    for (int e = 0; e < 3; ++e) {
      const XY p = v[e].at, q = v[(e + 1) % 3].at;
      const double lo = std::min(p.y, q.y) - kEdgeSlack, hi = std::max(p.y, q.y) + kEdgeSlack;
      if (yc < lo || yc > hi) continue;
      if (p.y == q.y) {
        xl = std::min({xl, p.x, q.x});
        xr = std::max({xr, p.x, q.x});
      } else {
        const double t = std::clamp((yc - p.y) / (q.y - p.y), 0.0, 1.0);
        const double x = p.x + t * (q.x - p.x);
        xl = std::min(xl, x);
        xr = std::max(xr, x);
      }
    }
    if (!(xr >= xl)) continue;
    const int c0 = std::max(0, static_cast<int>(std::ceil(xl - 0.5 - kEdgeSlack)));
    const int c1 = std::min(strip.width - 1, static_cast<int>(std::floor(xr - 0.5 + kEdgeSlack)));
    float* out = wse + static_cast<size_t>(row - strip.row0) * strip.width;
    const double at_row = v[0].wse + slope_y * (yc - v[0].at.y);
    for (int c = c0; c <= c1; ++c) {
      double value = at_row + slope_x * (c + 0.5 - v[0].at.x);
      if (piece) {
        const double s = piece->At({c + 0.5, yc}, (value - piece_wse) * per_fall);
        value = piece_wse + s * piece_fall;
      }
      value = std::clamp(value, low, high);
      const float f = static_cast<float>(value);
      if (!(out[c] >= f)) {
        out[c] = f;
        if (raised) raised->Raised(static_cast<size_t>(out + c - wse), {c + 0.5, yc});
      }
    }
  }
}

std::vector<Segment> RingEdges(const std::vector<std::vector<XY>>& rings) {
  std::vector<Segment> edges;
  for (const std::vector<XY>& ring : rings) {
    for (size_t i = 0; i < ring.size(); ++i)
      edges.push_back({ring[i], ring[(i + 1) % ring.size()]});
  }
  return edges;
}

void ClearOutsideRings(std::span<const Segment> edges, std::span<const uint32_t> in_strip,
                       const Strip& strip, float* wse) {
  const float none = std::numeric_limits<float>::quiet_NaN();
  std::vector<double> crossings;
  for (int r = 0; r < strip.rows; ++r) {
    const double yc = strip.row0 + r + 0.5;
    crossings.clear();
    for (uint32_t index : in_strip) {
      const Segment& e = edges[index];
      if ((e.a.y <= yc) != (e.b.y <= yc)) {
        crossings.push_back(e.a.x + (yc - e.a.y) * (e.b.x - e.a.x) / (e.b.y - e.a.y));
      }
    }
    std::sort(crossings.begin(), crossings.end());
    float* out = wse + static_cast<size_t>(r) * strip.width;
    // Centres in [crossings[2k], crossings[2k + 1]) are inside.
    int next = 0;  // the first column not yet decided
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
      const double begin = std::clamp(std::ceil(crossings[k] - 0.5), 0.0, double(strip.width));
      const double end = std::clamp(std::ceil(crossings[k + 1] - 0.5), 0.0, double(strip.width));
      const int inside_from = static_cast<int>(begin), inside_to = static_cast<int>(end);
      if (inside_to <= inside_from) continue;
      std::fill(out + next, out + std::max(next, inside_from), none);
      next = std::max(next, inside_to);
    }
    std::fill(out + next, out + strip.width, none);
  }
}

void MarkSegment(const Segment& segment, const Strip& strip, uint8_t* flags, uint8_t bit) {
  // Row by row: the cells whose closed square the segment meets, so that
  // which strips a grid is walked in does not change the result.
  const XY a = segment.a, b = segment.b;
  const double ylo = std::min(a.y, b.y), yhi = std::max(a.y, b.y);
  if (!(yhi >= ylo)) return;
  const int first = std::max(strip.row0, static_cast<int>(std::ceil(ylo)) - 1);
  const int last = std::min(strip.row0 + strip.rows - 1, static_cast<int>(std::floor(yhi)));
  for (int row = first; row <= last; ++row) {
    double xlo = std::min(a.x, b.x), xhi = std::max(a.x, b.x);
    if (a.y != b.y) {
      const double y0 = std::max<double>(row, ylo), y1 = std::min<double>(row + 1, yhi);
      const double x0 = a.x + (y0 - a.y) * (b.x - a.x) / (b.y - a.y);
      const double x1 = a.x + (y1 - a.y) * (b.x - a.x) / (b.y - a.y);
      xlo = std::min(x0, x1), xhi = std::max(x0, x1);
    }
    const double from = std::max(0.0, std::ceil(xlo) - 1);
    const double to = std::min(strip.width - 1.0, std::floor(xhi));
    uint8_t* cells = flags + static_cast<size_t>(row - strip.row0) * strip.width;
    for (double c = from; c <= to; ++c) cells[static_cast<size_t>(c)] |= bit;
  }
}
