/*
 * Scores two flood maps that were read on the same grid, and prepares and checks what that needs.
 * Each row is first reduced to counts and depth sums without touching shared state, then added to
 * the tally weighted by its cell area, and the ratios and means are derived once all rows are in.
 * The scores then go out as CSV or as a table. The rest guards the input: cell limits, maps
 * without data, and extents, from which the grid for two polygon maps is laid out.
 */
#include "mapping/compare/FloodComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "mapping/core/MapError.h"
#include "mapping/core/Warnings.h"

namespace {

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// An empty score becomes `none`: nothing in the CSV, "n/a" in the table.
std::string Fixed(const std::optional<double>& value, int decimals, const char* none) {
  return value ? Fixed(*value, decimals) : none;
}

// Empty rather than NaN or infinity when there is nothing to divide by, as with two dry maps.
std::optional<double> Ratio(uint64_t numerator, uint64_t denominator) {
  if (denominator == 0) return std::nullopt;
  return static_cast<double>(numerator) / static_cast<double>(denominator);
}

// `text` padded with spaces to `width` characters (ASCII).
std::string Padded(const std::string& text, size_t width) {
  // The size test comes first because the unsigned subtraction would wrap for a text longer than
  // `width`.
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string RightAligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

// Works on its arguments and a local row alone, so threads can count different rows at once. For a
// = {0.5, 0, 1} and b = {0.75, 0.25, 0} it finds one hit with difference 0.25, one false alarm and
// one miss, and writes the classes 1, 3, 2.
ComparisonRow ComparisonTally::CountRow(const float* a, const float* b, size_t cells,
                                        uint8_t* agreement) {
  // Counted per row, then added: the sums of a large grid keep their digits.
  ComparisonRow row;
  for (size_t i = 0; i < cells; ++i) {
    // NaN and no-data magnitudes fail IsWet, so they count as dry and never reach the sums below.
    const bool wet_a = IsWet(a[i]), wet_b = IsWet(b[i]);
    uint8_t cls = kNeitherWet;
    if (wet_a && wet_b) {
      cls = kBothWet;
      ++row.hits;
      const double difference = static_cast<double>(b[i]) - static_cast<double>(a[i]);
      // Summed for polygon maps too, where the difference is 0; Scores() reports the sums only
      // when both maps hold depths.
      row.differences += difference;
      row.squares += difference * difference;
    } else if (wet_a) {
      cls = kOnlyA;
      ++row.misses;
    } else if (wet_b) {
      cls = kOnlyB;
      ++row.false_alarms;
    }
    if (agreement) agreement[i] = cls;
  }
  return row;
}

// One area serves the whole row, so the row's sums can be scaled after counting. Floating-point
// addition depends on its order: adding rows in grid order gives the same totals whatever the
// number of threads.
void ComparisonTally::Add(const ComparisonRow& row, double cell_area) {
  hits_ += row.hits;
  misses_ += row.misses;
  false_alarms_ += row.false_alarms;
  hits_area_ += static_cast<double>(row.hits) * cell_area;
  misses_area_ += static_cast<double>(row.misses) * cell_area;
  false_alarms_area_ += static_cast<double>(row.false_alarms) * cell_area;
  difference_sum_ += row.differences * cell_area;
  square_sum_ += row.squares * cell_area;
}

void ComparisonTally::AddRow(const float* a, const float* b, size_t cells, double cell_area,
                             uint8_t* agreement) {
  Add(CountRow(a, b, cells, agreement), cell_area);
}

ComparisonScores ComparisonTally::Scores() const {
  ComparisonScores s;
  s.hits = hits_;
  s.misses = misses_;
  s.false_alarms = false_alarms_;
  s.hits_area = hits_area_;
  s.misses_area = misses_area_;
  s.false_alarms_area = false_alarms_area_;
  // The ratios use cell counts, not areas. With 6 hits, 2 misses and 4 false alarms, CSI is 6/12 =
  // 0.5, POD 6/8 = 0.75 and FAR 4/10 = 0.4.
  s.csi = Ratio(hits_, hits_ + misses_ + false_alarms_);
  s.pod = Ratio(hits_, hits_ + misses_);
  s.far = Ratio(false_alarms_, hits_ + false_alarms_);
  // Both sums carry the cell area as weight, so dividing by the area of the hits gives weighted
  // means; without hits there is nothing to divide by.
  if (depths_ && hits_area_ > 0) {
    s.mean_depth_difference = difference_sum_ / hits_area_;
    s.rms_depth_difference = std::sqrt(square_sum_ / hits_area_);
  }
  return s;
}

// The fields must stay in the order of kComparisonCsvHeader. An empty score still keeps its
// commas, so later columns do not shift.
std::string ComparisonCsv(const ComparisonScores& s, const std::string& area_unit) {
  return std::string(kComparisonCsvHeader) + "\n" + std::to_string(s.hits) + "," +
         std::to_string(s.misses) + "," + std::to_string(s.false_alarms) + "," +
         Fixed(s.csi, 6, "") + "," + Fixed(s.pod, 6, "") + "," + Fixed(s.far, 6, "") + "," +
         Fixed(s.hits_area, 2) + "," + Fixed(s.misses_area, 2) + "," +
         Fixed(s.false_alarms_area, 2) + "," + area_unit + "," +
         Fixed(s.mean_depth_difference, 4, "") + "," + Fixed(s.rms_depth_difference, 4, "") + "\n";
}

std::string ComparisonTable(const ComparisonScores& s, const ComparisonLabels& labels) {
  const std::string area_heading = "area (" + labels.area_unit + ")";
  const size_t first = 32;
  std::string text = Padded("reference (A):", 16) + labels.reference + "\n" +
                     Padded("compared (B):", 16) + labels.map + "\n\n" + Padded("", first) +
                     RightAligned("cells", 14) + RightAligned(area_heading, 20) + "\n";
  const struct {
    const char* name;
    uint64_t cells;
    double area;
  } counts[] = {{"hits (wet in both)", s.hits, s.hits_area},
                {"misses (wet in A only)", s.misses, s.misses_area},
                {"false alarms (wet in B only)", s.false_alarms, s.false_alarms_area}};
  for (const auto& count : counts) {
    text += Padded(count.name, first) + RightAligned(std::to_string(count.cells), 14) +
            RightAligned(Fixed(count.area, 2), 20) + "\n";
  }
  text += "\n";
  const struct {
    const char* name;
    const std::optional<double>& value;
  } scores[] = {{"critical success index (CSI)", s.csi},
                {"probability of detection (POD)", s.pod},
                {"false alarm ratio (FAR)", s.far}};
  for (const auto& score : scores) {
    text += Padded(score.name, first) + RightAligned(Fixed(score.value, 6, "n/a"), 14) + "\n";
  }
  // A known depth unit is enough to show these lines: with no cell wet in both they read "n/a",
  // without the unit.
  if (s.mean_depth_difference || s.rms_depth_difference || !labels.depth_unit.empty()) {
    const std::string unit = labels.depth_unit.empty() ? "" : " " + labels.depth_unit;
    const bool any = s.mean_depth_difference.has_value();
    text += Padded("mean depth difference (B - A)", first) +
            RightAligned(Fixed(s.mean_depth_difference, 4, "n/a"), 14) + (any ? unit : "") + "\n" +
            Padded("RMS depth difference (B - A)", first) +
            RightAligned(Fixed(s.rms_depth_difference, 4, "n/a"), 14) + (any ? unit : "") + "\n";
  }
  return text;
}

void CheckComparisonCells(const std::string& path, uint64_t width, uint64_t height,
                          uint64_t max_cells) {
  // Both below 2^31 as GDAL gives them: the product fits.
  const uint64_t cells = width * height;
  // A grid exactly at the limit passes.
  if (cells <= max_cells) return;
  throw MapError(path, 0,
                 "its grid has " + std::to_string(width) + " x " + std::to_string(height) + " = " +
                     std::to_string(cells) + " cells, more than compare's limit of " +
                     std::to_string(max_cells) + " (--max-cells raises it)");
}

// Call it once all rows are read, since the counts cover only the rows read so far. It gives at
// most one warning and never throws on its own account.
void CheckMapData(const std::string& path, const MapDataCount& count, Warnings& warnings) {
  const std::string values = "NaN, +-inf or values at or beyond +-1e38";
  // A depth grid of a profile that wets nothing holds nothing but no data:
  // it is a map, dry everywhere, and scored as one (a reference's water it
  // misses all counts), with a warning in case the file is not what was meant.
  if (count.with_data == 0) {
    std::string detail;
    // With 100 cells and none holding data, 100 undeclared gives "all", 40 gives "40 of them", and
    // 0 adds no detail.
    if (count.undeclared == count.cells) {
      detail = ", all " + values + " without a declared no-data value";
    } else if (count.undeclared > 0) {
      detail = ", " + std::to_string(count.undeclared) + " of them " + values;
    }
    warnings.Add(path, 0,
                 "no cell of it on the grid of the comparison holds data (all " +
                     std::to_string(count.cells) + " are no data" + detail +
                     "): it counts as dry everywhere");
    return;
  }
  if (count.undeclared > 0) {
    warnings.Add(path, 0,
                 std::to_string(count.undeclared) + " cells on the grid of the comparison hold " +
                     values + " and it declares no no-data value: they are taken as no data (dry)");
  }
}

MapExtent MapExtent::Union(const MapExtent& other) const {
  // An empty extent is skipped, or its default zeros would stretch the result to the origin.
  if (Empty()) return other;
  if (other.Empty()) return *this;
  return {std::min(xmin, other.xmin), std::min(ymin, other.ymin), std::max(xmax, other.xmax),
          std::max(ymax, other.ymax)};
}

// The strict comparisons make extents that only share an edge, such as 0 to 10 and 10 to 20, not
// overlap.
bool MapExtent::Overlaps(const MapExtent& other) const {
  return !Empty() && !other.Empty() && xmin < other.xmax && other.xmin < xmax &&
         ymin < other.ymax && other.ymin < ymax;
}

MapExtent ExtentOf(const GridGeometry& grid) {
  MapExtent extent{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()};
  // All four corners are taken because under a rotated or flipped transform any of them may be the
  // outermost.
  const XY corners[] = {{0, 0},
                        {static_cast<double>(grid.width), 0},
                        {0, static_cast<double>(grid.height)},
                        {static_cast<double>(grid.width), static_cast<double>(grid.height)}};
  for (const XY& corner : corners) {
    const XY p = grid.ToMap(corner);
    extent.xmin = std::min(extent.xmin, p.x);
    extent.ymin = std::min(extent.ymin, p.y);
    extent.xmax = std::max(extent.xmax, p.x);
    extent.ymax = std::max(extent.ymax, p.y);
  }
  return extent;
}

// For x from 12 to 47, y from 3 to 28 and a resolution of 10, the origin is (10, 30), with 4
// columns and 3 rows, covering 10 to 50 by 0 to 30.
GridGeometry GridCovering(const MapExtent& extent, double resolution, uint64_t max_cells) {
  if (extent.Empty()) throw MapError("the two polygon maps hold no polygon with an area");
  const double x0 = std::floor(extent.xmin / resolution) * resolution;
  const double y1 = std::ceil(extent.ymax / resolution) * resolution;
  const double columns = std::ceil((extent.xmax - x0) / resolution);
  const double rows = std::ceil((y1 - extent.ymin) / resolution);
  const double rows_limit = std::numeric_limits<int>::max();
  // Written as a negated test so that NaN is refused too. Both limits are checked while the sizes
  // are doubles, before the casts to int, which are undefined for values out of range.
  if (!(columns <= static_cast<double>(kComparisonMaxColumns))) {
    throw MapError("--resolution " + Fixed(resolution, 6) + " makes a grid " + Fixed(columns, 0) +
                   " columns wide over the two maps, more than the limit of " +
                   std::to_string(kComparisonMaxColumns) + ": give a coarser resolution");
  }
  if (!(rows <= rows_limit && columns * rows <= static_cast<double>(max_cells))) {
    throw MapError("--resolution " + Fixed(resolution, 6) + " makes a grid of " +
                   Fixed(columns, 0) + " x " + Fixed(rows, 0) + " cells over the two maps, more " +
                   "than the limit of " + std::to_string(max_cells) +
                   ": give a coarser resolution (or raise --max-cells)");
  }
  GridGeometry grid;
  // Row 0 lies at the top edge y1, and the negative step makes y fall as rows go down.
  grid.transform = {x0, resolution, 0, y1, 0, -resolution};
  grid.width = std::max(1, static_cast<int>(columns));
  grid.height = std::max(1, static_cast<int>(rows));
  return grid;
}
