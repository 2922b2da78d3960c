// Which profiles a flood-map run maps, and the names of their files.
#pragma once

#include <string>
#include <vector>

#include "mapping/input/RiverModel.h"

struct SelectedProfile {
  size_t index = 0;       // into the model's profiles
  std::string file_stem;  // "PF_1": depth_PF_1.tif, preview_PF_1.png, ...
};

// Every profile when `names` is empty, else those whose alias, description
// or ID is one of `names` (blanks at either end do not count), in the order
// of the header. Throws MapError, listing the profiles there are, when a
// name matches none or there are no profiles at all.
//
// A file stem is the alias with every character but letters, digits, '_',
// '-' and '.' made '_' (and a leading '.' too), so that it names a file in
// the output folder and nothing else; the ID when the alias is empty; and
// the alias, '_' and the ID when two selected profiles would share a stem
// (aliases are cut to ten characters; letter case does not tell files apart
// everywhere).
std::vector<SelectedProfile> SelectProfiles(const std::vector<Profile>& profiles,
                                            const std::vector<std::string>& names);
