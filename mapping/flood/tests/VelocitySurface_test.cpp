#include "mapping/flood/VelocitySurface.h"

#include <gtest/gtest.h>

#include <cmath>

#include "mapping/flood/WaterSurface.h"

// Linear between the points, held beyond the first and the last.
TEST(VelocitySurface, AlongACutLine) {
  const VelocityLine line{{0.3, 0.5, 0.5, 0.7}, {1.0, 2.0, 4.0, 3.0}};
  const struct {
    double fraction, expected;
  } cases[] = {{0.0, 1.0}, {0.3, 1.0}, {0.4, 1.5}, {0.5, 4.0}, {0.6, 3.5}, {0.7, 3.0}, {1.0, 3.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(line.At(c.fraction), c.expected) << c.fraction;
  EXPECT_TRUE(std::isnan(VelocityLine{}.At(0.5)));
}

// Between a cut line of uniform velocity 1 and a line whose velocity rises
// from 1 to 3 along it, across a skewed piece (a trapezoid in a bend): the
// velocity at (1 - s) A(u) + s B(u) is (1 - s) 1 + s (1 + 2 u) wherever it
// is sampled, in either half.
TEST(VelocitySurface, BilinearOverAPiece) {
  const XY a0{0, 0}, a1{10, 0}, b0{-2, 8}, b1{14, 10};
  const std::vector<VelocityLine> lines = {{{0, 1}, {1, 1}}, {{0, 1}, {1, 3}}};
  const PieceVelocity piece{0, 1, 0, 1, 0, 1};
  const SurfacePiece surface{a0, a1, b0, b1, 5, 5};
  const SurfaceTriangle first{{{{a0, 5}, {a1, 5}, {b0, 5}}}, surface};
  const SurfaceTriangle second{{{{a1, 5}, {b1, 5}, {b0, 5}}}, surface};
  for (double s : {0.0, 0.2, 0.5, 0.9, 1.0}) {
    for (double u : {0.0, 0.1, 0.4, 0.75, 1.0}) {
      const XY a{a0.x + u * (a1.x - a0.x), a0.y + u * (a1.y - a0.y)};
      const XY b{b0.x + u * (b1.x - b0.x), b0.y + u * (b1.y - b0.y)};
      const XY p{a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)};
      // The half that holds p: a0's side of the diagonal a1-b0 is the first.
      const double side = (b0.x - a1.x) * (p.y - a1.y) - (b0.y - a1.y) * (p.x - a1.x);
      const SurfaceTriangle& half = side >= 0 ? first : second;
      EXPECT_NEAR(VelocityAt(half, piece, lines, p), (1 - s) + s * (1 + 2 * u), 1e-9)
          << "s " << s << " u " << u;
    }
  }
}
