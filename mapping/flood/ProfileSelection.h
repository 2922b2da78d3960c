// Which profiles a flood-map run maps, and how files and messages name
// them: every match of a name the user gives (--profile, --chance) and every
// label of a profile is made here.
#pragma once

#include <string>
#include <vector>

#include "mapping/input/ProfileNames.h"
#include "mapping/input/RiverModel.h"

struct SelectedProfile {
  size_t index = 0;       // into the model's profiles
  std::string file_stem;  // "Flood_-_500_yr": depth_Flood_-_500_yr.tif, ...
};

// The longest file stem: file names stay well inside every file system's
// limit whatever the export's texts.
constexpr size_t kMaxFileStem = 64;

// Every profile when `names` is empty, else those whose alias, description
// or ID is one of `names` (blanks at either end do not count), in the order
// of the header. Throws MapError, listing the profiles there are, when a
// name matches none or there are no profiles at all.
//
// A file stem is the description (the alias when it is empty, else the
// ID) with every run of characters but ASCII letters, digits, '_', '-' and
// '.' made one '_' (and a leading '.' too), so that it names a file in the
// output folder and nothing else, cut to kMaxFileStem characters. Two
// selected profiles never share a stem (letter case does not tell files
// apart everywhere): those that would get '_' and (the first 16 characters
// of) their ID, then '_2', '_3', ... Aliases are cut to ten characters, so
// they read badly as names: "Flood - 50" for "Flood - 500 yr".
std::vector<SelectedProfile> SelectProfiles(const std::vector<Profile>& profiles,
                                            const std::vector<std::string>& names);

// The profiles whose alias, description or ID is `name` (blanks at either
// end do not count), in the order of the header.
std::vector<size_t> MatchingProfiles(const std::vector<Profile>& profiles, const std::string& name);

// ProfileLabel, ProfileTitle and ProfileFileTitle: mapping/input/ProfileNames.h.
