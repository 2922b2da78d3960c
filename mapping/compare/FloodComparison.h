// Two flood maps held against each other on one grid, cell by cell: map A
// is the reference (an observed extent, an earlier study), map B the map
// being judged. A cell is wet in a map when its value is a number above 0
// (no data, NaN and +-inf are dry). Counted row by row as the maps pass, so
// memory does not grow with the grid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "mapping/geometry/CellValidity.h"
#include "mapping/geometry/GridGeometry.h"

// The classes of the agreement grid.
enum AgreementClass : uint8_t {
  kNeitherWet = 0,
  kBothWet = 1,  // a hit
  kOnlyA = 2,    // a miss: wet in the reference only
  kOnlyB = 3,    // a false alarm: wet in the judged map only
};

// How the agreement grid shows its classes: each class's colour (RGB) and
// name (the band's metadata CLASS_N), and the band's description.
struct AgreementClassStyle {
  AgreementClass value;
  short red, green, blue;
  const char* name;
};
inline constexpr AgreementClassStyle kAgreementClasses[] = {
    {kNeitherWet, 255, 255, 255, "neither wet"},
    {kBothWet, 31, 120, 180, "both wet (hit)"},
    {kOnlyA, 227, 26, 28, "only A wet (miss)"},
    {kOnlyB, 255, 127, 0, "only B wet (false alarm)"}};
inline constexpr const char* kAgreementBandDescription =
    "agreement: 1 both wet, 2 only A (miss), 3 only B (false alarm), 0 neither";

// True when a cell holding `value` is wet: a number above 0 and below the
// no-data magnitude of the terrain models (NaN is dry).
inline bool IsWet(float value) { return value > 0 && value < CellValidity::kGroundLimit; }

// The contingency table of a comparison and its scores. Ratios whose
// denominator is 0 are empty; so are the depth differences without two
// depth maps or without a cell wet in both.
struct ComparisonScores {
  uint64_t hits = 0, misses = 0, false_alarms = 0;
  double hits_area = 0, misses_area = 0, false_alarms_area = 0;
  std::optional<double> csi;  // critical success index H / (H + M + F)
  std::optional<double> pod;  // probability of detection H / (H + M)
  std::optional<double> far;  // false alarm ratio F / (H + F)
  // B - A over the cells wet in both, weighted by cell area; RMS: the root
  // of the mean of its squares.
  std::optional<double> mean_depth_difference, rms_depth_difference;
};

// What one row of both maps holds, counted on its own.
struct ComparisonRow {
  uint64_t hits = 0, misses = 0, false_alarms = 0;
  double differences = 0, squares = 0;  // of B - A where both are wet
};

class ComparisonTally {
 public:
  // `depths`: both maps hold depths, so their differences are summed.
  explicit ComparisonTally(bool depths) : depths_(depths) {}

  // Counts `cells` cells of one row of both maps, and writes each cell's
  // AgreementClass into `agreement` unless it is null. Any thread may count
  // rows; they are added in their order.
  static ComparisonRow CountRow(const float* a, const float* b, size_t cells, uint8_t* agreement);
  // Adds a row counted, its cells each of `cell_area`, after the rows above it.
  void Add(const ComparisonRow& row, double cell_area);
  // Both.
  void AddRow(const float* a, const float* b, size_t cells, double cell_area, uint8_t* agreement);

  ComparisonScores Scores() const;

 private:
  bool depths_;
  uint64_t hits_ = 0, misses_ = 0, false_alarms_ = 0;
  double hits_area_ = 0, misses_area_ = 0, false_alarms_area_ = 0;
  double difference_sum_ = 0, square_sum_ = 0;  // times the cells' areas
};

// The header of ComparisonCsv, which batch workflows parse.
constexpr const char* kComparisonCsvHeader =
    "hits,misses,false_alarms,csi,pod,far,hits_area,misses_area,false_alarms_area,area_unit,"
    "mean_depth_difference,rms_depth_difference";

// kComparisonCsvHeader and one row: the counts, the ratios with six
// decimals, the areas with two, `area_unit`, the depth differences with
// four; empty where a score is empty. Lines end with LF.
std::string ComparisonCsv(const ComparisonScores& scores, const std::string& area_unit);

// What the table says about the two maps and the units.
struct ComparisonLabels {
  std::string reference, map;  // the files of A and B
  std::string area_unit;       // "m2", "ft2", "units2"
  std::string depth_unit;      // the depth grids' unit; may be empty
};

// The scores as a table for people: a line per count with its area, a
// line per score, "n/a" where a score is empty; depth differences only for
// two depth maps. Ends with a line end.
std::string ComparisonTable(const ComparisonScores& scores, const ComparisonLabels& labels);

// The most cells compare takes on a grid unless --max-cells says otherwise:
// the grid of the comparison and the grid of each map. Its time grows with
// the cells (about 30 million a second on one core for two grids, 20 million
// with the agreement grid written), so a run at the limit takes under a
// minute; a grid that declares more (a small VRT can declare 10^10 cells)
// is refused before any cell is read.
constexpr uint64_t kComparisonMaxCells = 1'000'000'000;

// Throws MapError naming `path` when its grid of `width` x `height` cells
// has more than `max_cells`, with the sizes and the option that raises it.
void CheckComparisonCells(const std::string& path, uint64_t width, uint64_t height,
                          uint64_t max_cells);

// What a grid map held on the grid of the comparison: its cells read, those
// with data (not masked, not its no-data value, a number below 1e38 in
// magnitude), and, when it declares no no-data value, those that are no
// data by their value alone (NaN, +-inf, at or beyond +-1e38).
struct MapDataCount {
  uint64_t cells = 0, with_data = 0, undeclared = 0;
};

class Warnings;

// Adds one warning naming `path` when no cell of `count` holds data (the map
// is then dry everywhere: a profile that wets nothing is written so), else
// one with their number when some cells are no data by their value alone.
void CheckMapData(const std::string& path, const MapDataCount& count, Warnings& warnings);

// A rectangle of the map.
struct MapExtent {
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  bool Empty() const { return !(xmax > xmin && ymax > ymin); }
  // The smallest rectangle holding both (one may be empty).
  MapExtent Union(const MapExtent& other) const;
  // True when the two share some area.
  bool Overlaps(const MapExtent& other) const;
};

// The extent of `grid` on the map.
MapExtent ExtentOf(const GridGeometry& grid);

// The most columns of the grid of two polygon maps: compare holds a strip
// of at least one whole row, under 32 bytes a cell, so a strip stays within
// 1 GiB (the widest terrain model the flood pass takes is as wide).
constexpr uint64_t kComparisonMaxColumns = uint64_t{1} << 25;

// The north-up grid of square cells `resolution` wide whose edges are
// multiples of it and that covers `extent`: the grid of two polygon maps.
// Throws MapError when `extent` is empty or the grid would have more than
// `max_cells` cells, more than kComparisonMaxColumns columns or more than
// 2^31 - 1 rows.
GridGeometry GridCovering(const MapExtent& extent, double resolution, uint64_t max_cells);
