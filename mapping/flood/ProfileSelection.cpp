#include "mapping/flood/ProfileSelection.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "mapping/core/MapError.h"
#include "mapping/input/DocumentNumber.h"

namespace {

std::string SafeStem(const std::string& alias) {
  std::string stem = std::string(TrimSpace(alias));
  for (char& c : stem) {
    const auto byte = static_cast<unsigned char>(c);
    if (!(std::isalnum(byte) && byte < 0x80) && c != '_' && c != '-' && c != '.') c = '_';
  }
  if (!stem.empty() && stem[0] == '.') stem[0] = '_';
  return stem;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string ProfileList(const std::vector<Profile>& profiles) {
  std::string list;
  for (const Profile& p : profiles) {
    list += (list.empty() ? "" : ", ") + p.alias + " (" + p.description + ", " + p.id + ")";
  }
  return list;
}

}  // namespace

std::vector<SelectedProfile> SelectProfiles(const std::vector<Profile>& profiles,
                                            const std::vector<std::string>& names) {
  if (profiles.empty()) {
    throw MapError("the export lists no profiles, so there is no water surface to map");
  }
  std::vector<bool> chosen(profiles.size(), names.empty());
  for (const std::string& name : names) {
    const std::string_view wanted = TrimSpace(name);
    bool found = false;
    for (size_t i = 0; i < profiles.size(); ++i) {
      const Profile& p = profiles[i];
      if (TrimSpace(p.alias) == wanted || TrimSpace(p.description) == wanted ||
          TrimSpace(p.id) == wanted) {
        chosen[i] = true;
        found = true;
      }
    }
    if (!found) {
      throw MapError("--profile '" + name +
                     "': no profile has this alias, description or ID; the export has " +
                     ProfileList(profiles));
    }
  }
  std::vector<SelectedProfile> selected;
  std::map<std::string, int> uses;  // lower-case stem -> selected profiles with it
  for (size_t i = 0; i < profiles.size(); ++i) {
    if (!chosen[i]) continue;
    std::string stem = SafeStem(profiles[i].alias);
    if (stem.empty()) stem = SafeStem(profiles[i].id);
    ++uses[Lower(stem)];
    selected.push_back({i, stem});
  }
  for (SelectedProfile& s : selected) {
    if (uses[Lower(s.file_stem)] > 1) {
      s.file_stem += '_';
      s.file_stem += SafeStem(profiles[s.index].id);
    }
  }
  return selected;
}
