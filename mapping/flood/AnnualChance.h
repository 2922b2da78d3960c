// How likely a cell is to flood, from profiles of known annual chance: the
// chance each profile stands for (given on the command line or read from its
// name), the per-cell interpolation between the profiles whose water
// surfaces bracket the ground, and the chance over 30 years.
//
// A cell's percent annual chance (pac.tif):
// - no profile's depth grid is wet there: no data (it lies above the rarest
//   surface, or beyond every surface);
// - the most frequent profile that wets it is the most frequent profile of
//   all, or no more frequent profile has a surface at or below the ground
//   there: that profile's chance (the cell floods at least that often);
// - else, between that profile (surface above the ground by `depth`) and
//   the nearest more frequent profile whose surface lies at or below the
//   ground (by `-rise`): log-linear in chance against the water surface,
//   ln p = ln p_low + t (ln p_wet - ln p_low), t = -rise / (depth - rise),
//   which is p_low where the ground meets the lower surface and p_wet
//   where it meets the upper one.
// A profile without a surface at a cell (beyond its cut lines or bounds,
// no ground), or whose water there stands above the ground but is cut off
// from the channel, cannot bracket: it is passed over. A rarer profile that
// does not wet a cell that a more frequent one wets changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mapping/flood/ProfileSelection.h"
#include "mapping/input/RiverModel.h"

struct FloodModel;
class Warnings;
#include "mapping/input/RiverModel.h"

// The file names of the grids in the output folder.
constexpr const char* kPacFile = "pac.tif";
constexpr const char* kPct30File = "pct30.tif";

// What a profile's name says about its annual chance.
struct NamedChance {
  enum class Says { kNothing, kChance, kUnclear };
  Says says = Says::kNothing;
  double percent = 0;  // with kChance
  std::string text;    // the part of the name that says it (kChance, kUnclear)
};

// Reads an annual chance from a profile's name, letter case aside:
// "100yr", "100 yr", "100-year", "100 years", "100y" (a return period in
// years: 1 %), "1%", "1 % AEP", "0.2 percent", "Q100" (1 %), "1 in 100"
// (1 %). A name that says several chances that differ ("Q100 + 20%"), a
// return period below one year, a percentage not above 0 or above 100, or a
// decimal comma ("0,2%") is kUnclear; one that says none kNothing.
NamedChance ChanceFromName(std::string_view name);

// 100 (1 - (1 - percent / 100)^30): the percent chance of at least one flood
// in 30 years of `percent` each.
double ThirtyYearChance(double percent);

// The percent annual chance of a cell between a profile of `low` percent
// whose surface lies `rise` (<= 0) above the ground and a rarer one of
// `high` percent whose water stands `depth` (> 0) deep there.
double InterpolateChance(double low, double rise, double high, double depth);

// A profile's chance as a run uses it, and where it came from.
struct ProfileChance {
  size_t index = 0;               // into the model's profiles
  std::optional<double> percent;  // empty: not in the chance grids
  std::string source;             // "--chance Q100=1", "its name ('100yr')", ...
};

// The chance of each selected profile: from `given` ("NAME=PERCENT" split
// into name and percent; NAME an alias, description or ID as --profile
// takes them), or, when `given` is empty, from the names (description and
// alias when the description says none; ChanceFromName). Throws MapError when a given name matches
// no selected profile or more than one profile, when one profile gets two
// chances, when two profiles share a chance, or when fewer than two profiles
// have one.
std::vector<ProfileChance> AssignChances(const std::vector<Profile>& profiles,
                                         const std::vector<SelectedProfile>& selected,
                                         const std::vector<std::pair<std::string, double>>& given);

// Says what chance each mapped profile stands for and where it came from, so
// that the user sees what the grids assume (notes in `warnings`).
void EchoChances(const std::vector<Profile>& profiles, const std::vector<ProfileChance>& chances,
                 Warnings& warnings);

// Compares the water surfaces at the cross sections of each profile with a
// chance and the next rarer one. A rarer profile below the more frequent one
// at every section where both have a surface stops the run (MapError naming
// `source`: its chance is most likely swapped); below it at some sections, a
// warning.
void CheckChanceOrder(const FloodModel& model, std::vector<ProfileChance> chances,
                      Warnings& warnings, const std::string& source);

// "1", "0.2", "0.04": a percentage as the messages and summary.csv write it.
std::string PercentText(double percent);

// The cells of one strip while the chance profiles pass over them, most
// frequent first. It works in the caller's buffers, so that the pass needs
// no memory of its own.
class ChanceCells {
 public:
  // Starts a strip of `cells` cells: `pac` gets the chances, `low_rise` and
  // `low` (each of `cells` entries) hold what the cells need meanwhile.
  void Start(size_t cells, float* pac, float* low_rise, uint8_t* low);
  // The next profile, of `percent` (below the one before; at most 255
  // profiles): `depth` its finished depth grid's cells (wet: above 0),
  // `rise` its water surface over the ground (kGridNoData: no surface or no
  // ground).
  void Add(double percent, const float* depth, const float* rise);
  // Ends the strip: `pac` holds each cell's percent annual chance and
  // `pct30` its 30-year chance (kGridNoData where no profile wets the
  // cell). `pct30` may be the `low_rise` buffer.
  void Finish(float* pct30);

 private:
  size_t cells_ = 0;
  // Per cell: its chance once a profile wets it (NaN before); the nearest
  // profile so far whose surface lies at or below the ground (`low_`: 1 +
  // its place in `percents_`, 0: none) and that surface's rise.
  float* pac_ = nullptr;
  float* low_rise_ = nullptr;
  uint8_t* low_ = nullptr;
  std::vector<double> percents_;
};
