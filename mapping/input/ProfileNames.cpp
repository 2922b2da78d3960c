/*
 * Joins a profile's texts into its names.
 */
#include "mapping/input/ProfileNames.h"

std::string ProfileLabel(const Profile& profile) {
  return profile.description.empty() ? profile.alias : profile.description;
}

std::string ProfileTitle(const Profile& profile) {
  return profile.id.empty() ? ProfileLabel(profile) : ProfileLabel(profile) + " (" + profile.id + ")";
}

std::string ProfileFileTitle(const Profile& profile) {
  // The description is taken even when empty, without the alias, and the parentheses stay around
  // an empty ID.
  return profile.description + " (" + profile.id + ")";
}
