// The velocity and hazard of a profile, cell by cell, in the two passes of
// FloodMapper: VelocityPainter and PaintVelocity draw the velocity with the
// water surface (the triangle that sets a cell's surface sets its
// velocity), ProductTally
// keeps it where the finished depth is wet, counts it and classifies the
// hazard.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "mapping/flood/FloodSummary.h"
#include "mapping/flood/HazardScheme.h"
#include "mapping/flood/StripRaster.h"
#include "mapping/flood/WaterSurface.h"
#include "mapping/geometry/CellAreas.h"
#include "mapping/geometry/GridGeometry.h"

// Notes which triangle sets each cell's water surface, so that the velocity
// is computed once per cell, and only where the cell turns out wet.
class VelocityPainter : public RaisedCells {
 public:
  // `owners` (a strip's cells) must remain live.
  explicit VelocityPainter(uint32_t* owners) : owners_(owners) {}
  // The triangle FillTriangle draws next.
  void Use(uint32_t triangle) { triangle_ = triangle; }
  void Raised(size_t index, XY) override { owners_[index] = triangle_; }

 private:
  uint32_t* owners_;
  uint32_t triangle_ = 0;
};

// Sets `velocity` at each cell of `strip` that `wet` marks (non-zero) to the
// velocity of `surface` at its centre on the triangle `owners` names (as
// VelocityPainter noted them), NaN where the triangle has none, and to
// `nodata` at every other cell.
void PaintVelocity(const ProfileSurface& surface, const Strip& strip, const uint8_t* wet,
                   const uint32_t* owners, float* velocity, float nodata);

// The velocities and hazard classes of each row of one strip, counted by any
// thread; ProductTally adds them in row order.
struct ProductRows {
  struct Row {
    uint64_t cells = 0;  // with a known velocity
    double max = 0;
    double speeds = 0;  // their velocities' sum, in the row's order
  };
  int row0 = 0;
  std::vector<Row> rows;
  std::vector<uint64_t> classes;  // per row, the cells of each class (class 1 first)
};

class ProductTally {
 public:
  // `hazard`: classify into `classes` classes; none: no hazard.
  explicit ProductTally(std::optional<HazardClassifier> hazard = std::nullopt, size_t classes = 0)
      : hazard_(hazard), areas_(classes, 0.0) {}

  // For the cells of `strip`, on any thread: sets `velocity` to `nodata`
  // where `depth` is no wet depth (not above 0) or the velocity is not known
  // (NaN or no data), counts the rest into `rows`, and with hazard fills
  // `hazard` with each cell's class (0: none).
  void Count(const Strip& strip, const float* depth, float* velocity, float* hazard, float nodata,
             ProductRows& rows) const;
  // Adds the rows of a strip (`areas`: the grid's cells), after the strips
  // above it.
  void Add(const ProductRows& rows, const CellAreas& areas);
  // Both for one strip.
  void Add(const Strip& strip, const float* depth, float* velocity, float* hazard,
           const CellAreas& areas, float nodata);

  const VelocityStats& Velocity() const { return velocity_; }
  // The area of each class (class 1 first) times `area_scale`.
  std::vector<double> HazardAreas(double area_scale) const;

 private:
  std::optional<HazardClassifier> hazard_;
  VelocityStats velocity_;
  double weighted_ = 0, area_ = 0;  // sum of velocity times area, and of area
  std::vector<double> areas_;
};
