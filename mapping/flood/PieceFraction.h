// Where a point lies across a SurfacePiece: the fraction s of the piece,
// from 0 on its first cut line to 1 on the second.
#pragma once

#include <cmath>
#include <limits>

#include "mapping/flood/WaterSurface.h"

namespace piece_fraction_detail {
inline double Cross(XY p, XY q) { return p.x * q.y - p.y * q.x; }
inline XY Minus(XY p, XY q) { return {p.x - q.x, p.y - q.y}; }

// Where a point lies across a piece: the s of SurfacePiece, from 0 on the
// first cut line to 1 on the second. The point lies on the line from
// a0 + s * g to a1 + s * (b1 - a1), g = b0 - a0; with e = a1 - a0 and
// h = (b1 - b0) - e, for q = point - a0 that is
// cross(g, h) s^2 + (cross(h, q) - cross(e, g)) s + cross(e, q) = 0,
// linear where a0-b0 and a1-b1 are parallel (a parallelogram, or the
// trapezoid between two radial pieces of equal length).
class PieceFraction {
 public:
  explicit PieceFraction(const SurfacePiece& piece)
      : a0_(piece.a0),
        e_(Minus(piece.a1, piece.a0)),
        g_(Minus(piece.b0, piece.a0)),
        h_(Minus(Minus(piece.b1, piece.b0), e_)),
        square_(Cross(g_, h_)),
        eg_(Cross(e_, g_)) {}

  // The root for `point` nearest to `near` (the fraction on the plane of the
  // half that holds the point); `near` itself where the quadrilateral is
  // folded and no root lies on it.
  double At(XY point, double near) const {
    const XY q = Minus(point, a0_);
    const double linear = Cross(h_, q) - eg_, constant = Cross(e_, q);
    double roots[2];
    int count = 0;
    if (std::fabs(4 * square_ * constant) <= 1e-12 * linear * linear) {
      // The square term is rounding noise beside the others (the trapezoids
      // of a bend, parallelograms): one root, without a square root.
      if (linear != 0) roots[count++] = -constant / linear;
    } else {
      const double discriminant = linear * linear - 4 * square_ * constant;
      if (discriminant >= 0) {
        // The form that loses no digits when square_ is small beside linear.
        const double t = -0.5 * (linear + std::copysign(std::sqrt(discriminant), linear));
        roots[count++] = t / square_;
        if (t != 0) roots[count++] = constant / t;
      }
    }
    double best = near, gap = std::numeric_limits<double>::infinity();
    for (int i = 0; i < count; ++i) {
      const double s = roots[i];
      if (s >= -1e-9 && s <= 1 + 1e-9 && std::fabs(s - near) < gap) {
        best = s;
        gap = std::fabs(s - near);
      }
    }
    return best;
  }

 private:
  XY a0_, e_, g_, h_;
  double square_, eg_;
};

}  // namespace piece_fraction_detail

using piece_fraction_detail::PieceFraction;
