// How messages, files and pictures name a profile of the export, in one
// place: the flood run, its summary and the plots call a profile alike.
#pragma once

#include <string>

#include "mapping/input/RiverModel.h"

// "Max WS - 100yr": the description, the alias when it is empty.
std::string ProfileLabel(const Profile& profile);
// "Max WS - 100yr (P002)": the label and the ID, as messages and plots name
// a profile; the label alone for a profile without an ID.
std::string ProfileTitle(const Profile& profile);
// "Max WS - 100yr (P002)": the description and the ID, as the bands and
// titles of its files and the folder's manifest name it.
std::string ProfileFileTitle(const Profile& profile);
