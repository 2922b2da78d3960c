// Flood zones: the areas flooded at or above given annual chances, cut from
// the percent annual chance of each cell (pac.tif, AnnualChance.h).
//
// With the zones' chances c1 > c2 > ... > cn (percent), zone 1 holds the
// cells whose chance is c1 or more, zone k the cells from ck up to (not
// including) c(k-1): bands, as flood-hazard maps and their data draw them
// (the 0.2 % zone is the ring around the 1 % zone), so that a site lies in
// one zone at most, the zones never overlap, and their areas add up to the
// area flooded at cn or more. A cell is compared as the grid holds its
// chance, a 32-bit float, with the zone's chance as a 32-bit float: a cell
// that holds a mapped profile's own chance lies in that profile's zone.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "mapping/flood/GridStore.h"
#include "mapping/geometry/CellAreas.h"
#include "mapping/geometry/GridGeometry.h"
#include "mapping/preview/ColourRamps.h"

struct FloodZone {
  double chance = 0;            // percent: its cells flood at least this often
  std::optional<double> below;  // and less often than this; empty: open (zone 1)
  std::string name;             // "1 % annual chance"
  uint64_t cells = 0;
  double area = 0;  // in the units of the run's numbers (FloodUnits)
};

// "1 % annual chance", "0.2 % annual chance".
std::string ZoneName(double percent);

// The zones' chances of a run, most frequent first: `asked` (percent, in any
// order), or when it is empty the default of the chances `mapped` (the
// profiles' in the annual-chance grids): 1 and 0.2 when both are mapped,
// else 1 and 0.1 when both are, else every mapped chance. Throws MapError
// (naming --zones) for a chance given twice, or one beyond the mapped
// chances (above the most frequent or below the rarest: the grid says
// nothing of a flood there).
std::vector<double> ChooseZones(const std::vector<double>& asked,
                                const std::vector<double>& mapped);

// The colour of zone `k` (0: the most frequent) of `count`: the chance
// ramp's (ColourRamps.h), darkest for the most frequent, so that zones read
// like the annual-chance grid they come from.
Rgb ZoneColour(size_t k, size_t count);

// The band of a grid of the zones of `chances` (most frequent first): zone
// k + 1 is class k + 1, named and coloured as its zone.
GridBand ZoneBand(const std::vector<double>& chances);

// The zones of one strip of the annual-chance grid after another, with
// their cells and areas.
class ZoneCells {
 public:
  // Zones of `chances`, most frequent first (ChooseZones; at most 255).
  explicit ZoneCells(const std::vector<double>& chances);

  // The cells of `strip` whose chance `pac` holds (no data: below 0) into
  // `zones`: the zone's number (1 first), 0 for none; counts their cells and
  // areas (`areas`).
  void Add(const Strip& strip, const float* pac, float* zones, const CellAreas& areas);

  // The zones, their areas times `area_scale` (FloodUnits::area_scale).
  std::vector<FloodZone> Zones(double area_scale) const;
  // The bounding box of the cells in a zone (empty when none is).
  GridWindow Bounds() const;

 private:
  std::vector<FloodZone> zones_;
  std::vector<float> limits_;  // the chances as the grid compares them
  std::vector<double> areas_;
  int first_col_ = std::numeric_limits<int>::max(), last_col_ = -1;
  int first_row_ = -1, last_row_ = -1;
};
