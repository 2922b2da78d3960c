#include "mapping/flood/ProfileSelection.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "mapping/core/MapError.h"
#include "mapping/input/DocumentNumber.h"
#include "mapping/input/FileStem.h"

namespace {

// `stem` cut so that `suffix` fits within kMaxFileStem, then `suffix`.
std::string Fitted(const std::string& stem, const std::string& suffix) {
  const size_t room = kMaxFileStem > suffix.size() ? kMaxFileStem - suffix.size() : 0;
  return stem.substr(0, room) + suffix;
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

std::vector<size_t> MatchingProfiles(const std::vector<Profile>& profiles,
                                     const std::string& name) {
  const std::string_view wanted = TrimSpace(name);
  std::vector<size_t> matches;
  for (size_t i = 0; i < profiles.size(); ++i) {
    const Profile& p = profiles[i];
    if (TrimSpace(p.alias) == wanted || TrimSpace(p.description) == wanted ||
        TrimSpace(p.id) == wanted) {
      matches.push_back(i);
    }
  }
  return matches;
}

std::vector<SelectedProfile> SelectProfiles(const std::vector<Profile>& profiles,
                                            const std::vector<std::string>& names) {
  if (profiles.empty()) {
    throw MapError("the export lists no profiles, so there is no water surface to map");
  }
  std::vector<bool> chosen(profiles.size(), names.empty());
  for (const std::string& name : names) {
    const std::vector<size_t> matches = MatchingProfiles(profiles, name);
    for (const size_t i : matches) chosen[i] = true;
    if (matches.empty()) {
      throw MapError("--profile '" + name +
                     "': no profile has this alias, description or ID; the export has " +
                     ProfileList(profiles));
    }
  }
  std::vector<SelectedProfile> selected;
  std::map<std::string, int> uses;  // lower-case stem -> selected profiles with it
  for (size_t i = 0; i < profiles.size(); ++i) {
    if (!chosen[i]) continue;
    const Profile& p = profiles[i];
    std::string stem = FileStem(p.description);
    if (stem.empty()) stem = FileStem(p.alias);
    if (stem.empty()) stem = FileStem(p.id);
    if (stem.empty()) stem = "profile";
    stem = Fitted(stem, "");
    ++uses[Lower(stem)];
    selected.push_back({i, stem});
  }
  std::set<std::string> taken;  // lower-case stems given out
  for (SelectedProfile& s : selected) {
    const std::string base = s.file_stem;
    // A few characters of the ID tell profiles apart; all of a long one
    // would leave no room for the name.
    const std::string id = FileStem(profiles[s.index].id).substr(0, 16);
    if (uses[Lower(base)] > 1 && !id.empty()) s.file_stem = Fitted(base, "_" + id);
    for (int n = 2; taken.count(Lower(s.file_stem)); ++n) {
      s.file_stem = Fitted(base, (id.empty() ? "_" : "_" + id + "_") + std::to_string(n));
    }
    taken.insert(Lower(s.file_stem));
  }
  return selected;
}
