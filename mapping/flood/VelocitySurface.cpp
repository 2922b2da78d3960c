#include "mapping/flood/VelocitySurface.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mapping/flood/PieceFraction.h"
#include "mapping/flood/WaterSurface.h"

double VelocityLine::At(double fraction) const {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  if (fraction <= fractions.front()) return values.front();
  if (fraction >= fractions.back()) return values.back();
  const size_t i =
      std::upper_bound(fractions.begin(), fractions.end(), fraction) - fractions.begin();
  const double f0 = fractions[i - 1], f1 = fractions[i];
  // Two points at one fraction (a step in the export): the later one holds.
  if (!(f1 > f0)) return values[i];
  const double t = (fraction - f0) / (f1 - f0);
  return values[i - 1] + t * (values[i] - values[i - 1]);
}

double VelocityAt(const SurfaceTriangle& triangle, const PieceVelocity& velocity,
                  const std::vector<VelocityLine>& lines, XY point) {
  const SurfacePiece& piece = *triangle.piece;
  // The fraction s across the piece on the triangle's own plane (its corners
  // on line a at 0, on line b at 1) picks the root of the quadrilateral.
  const auto& v = triangle.v;
  auto side = [&piece](XY at) { return at == piece.b0 || at == piece.b1 ? 1.0 : 0.0; };
  const double dx1 = v[1].at.x - v[0].at.x, dy1 = v[1].at.y - v[0].at.y;
  const double dx2 = v[2].at.x - v[0].at.x, dy2 = v[2].at.y - v[0].at.y;
  const double area2 = dx1 * dy2 - dx2 * dy1;
  double near = 0.5;
  if (std::fabs(area2) > 1e-12) {
    const double s0 = side(v[0].at), ds1 = side(v[1].at) - s0, ds2 = side(v[2].at) - s0;
    const double px = point.x - v[0].at.x, py = point.y - v[0].at.y;
    near = s0 + ((ds1 * dy2 - ds2 * dy1) * px + (dx1 * ds2 - dx2 * ds1) * py) / area2;
  }
  const double s = std::clamp(PieceFraction(piece).At(point, std::clamp(near, 0.0, 1.0)), 0.0, 1.0);
  // On the line at s the point lies at u between its ends.
  const XY start{piece.a0.x + s * (piece.b0.x - piece.a0.x),
                 piece.a0.y + s * (piece.b0.y - piece.a0.y)};
  const XY end{piece.a1.x + s * (piece.b1.x - piece.a1.x),
               piece.a1.y + s * (piece.b1.y - piece.a1.y)};
  const double ex = end.x - start.x, ey = end.y - start.y;
  const double length2 = ex * ex + ey * ey;
  const double u =
      length2 > 0
          ? std::clamp(((point.x - start.x) * ex + (point.y - start.y) * ey) / length2, 0.0, 1.0)
          : 0.5;
  const double va = lines[velocity.a].At(velocity.fa0 + u * (velocity.fa1 - velocity.fa0));
  const double vb = lines[velocity.b].At(velocity.fb0 + u * (velocity.fb1 - velocity.fb0));
  return (1 - s) * va + s * vb;
}
