#include "mapping/flood/AnnualChance.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "mapping/core/MapError.h"
#include "mapping/core/Warnings.h"
#include "mapping/flood/FloodModel.h"
#include "mapping/flood/GridStore.h"
#include "mapping/input/DocumentNumber.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAlnum(char c) { return IsDigit(c) || IsLetter(c); }

// Whether `text` at `at` holds `word` (lower case), not followed by a letter.
bool WordAt(const std::string& text, size_t at, std::string_view word) {
  if (text.compare(at, word.size(), word) != 0) return false;
  const size_t end = at + word.size();
  return end >= text.size() || !IsLetter(text[end]);
}

// `at` past blanks, '-' and '_' (as in "100-yr", "1 % AEP", "100_year").
size_t SkipSeparators(const std::string& text, size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '-' || text[at] == '_')) ++at;
  return at;
}

// One statement of a chance in a name: the percent (NaN: one that cannot
// be a chance) and where it stands.
struct Statement {
  double percent;
  size_t begin, end;
};

double FromReturnPeriod(double years) {
  return years >= 1 ? 100 / years : std::numeric_limits<double>::quiet_NaN();
}
double FromPercent(double percent) {
  return percent > 0 && percent <= 100 ? percent : std::numeric_limits<double>::quiet_NaN();
}

// The statement that the number at [begin, end) of `text` (lower case) makes
// with what stands around it, if any; `*next` is where to go on reading.
std::optional<Statement> StatementAt(const std::string& text, size_t begin, size_t end,
                                     size_t* next) {
  *next = end;
  const double number = std::strtod(text.substr(begin, end - begin).c_str(), nullptr);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // "0,2%": a decimal comma, or a thousands separator; either way unclear.
  if (begin >= 2 && text[begin - 1] == ',' && IsDigit(text[begin - 2])) {
    return Statement{nan, begin - 2, end};
  }
  // "Q100": a flow of that return period, standing on its own ("Q100cc"
  // says something else).
  if (begin >= 1 && text[begin - 1] == 'q' && (begin == 1 || !IsAlnum(text[begin - 2]))) {
    const size_t after = SkipSeparators(text, end);
    bool unit = false;
    for (std::string_view word : {"years", "year", "yrs", "yr", "y"})
      unit |= WordAt(text, after, word);
    if (end < text.size() && IsLetter(text[end]) && !unit) return std::nullopt;
    return Statement{FromReturnPeriod(number), begin - 1, end};
  }
  // "1 in 100".
  if (number == 1 && text.compare(end, 1, " ") == 0) {
    size_t at = SkipSeparators(text, end);
    if (WordAt(text, at, "in")) {
      at = SkipSeparators(text, at + 2);
      size_t stop = at;
      while (stop < text.size() && (IsDigit(text[stop]) || text[stop] == '.')) ++stop;
      if (stop > at && IsDigit(text[at])) {
        *next = stop;
        return Statement{FromReturnPeriod(std::strtod(text.substr(at, stop - at).c_str(), nullptr)),
                         begin, stop};
      }
    }
  }
  const size_t at = SkipSeparators(text, end);
  if (at < text.size() && text[at] == '%') return Statement{FromPercent(number), begin, at + 1};
  for (std::string_view word : {"percent", "pct"}) {
    if (WordAt(text, at, word)) return Statement{FromPercent(number), begin, at + word.size()};
  }
  for (std::string_view word : {"years", "year", "yrs", "yr", "y"}) {
    if (WordAt(text, at, word)) {
      return Statement{FromReturnPeriod(number), begin, at + word.size()};
    }
  }
  return std::nullopt;
}

bool Same(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(a, b); }


}  // namespace

NamedChance ChanceFromName(std::string_view name) {
  std::string text(name);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::vector<Statement> found;
  size_t i = 0;
  while (i < text.size()) {
    if (!IsDigit(text[i]) || (i > 0 && (IsDigit(text[i - 1]) || text[i - 1] == '.'))) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && IsDigit(text[end])) ++end;
    if (end + 1 < text.size() && text[end] == '.' && IsDigit(text[end + 1])) {
      ++end;
      while (end < text.size() && IsDigit(text[end])) ++end;
    }
    size_t next = end;
    if (std::optional<Statement> s = StatementAt(text, i, end, &next)) found.push_back(*s);
    i = next;
  }
  NamedChance result;
  if (found.empty()) return result;
  result.says = NamedChance::Says::kChance;
  result.percent = found[0].percent;
  for (const Statement& s : found) {
    if (std::isnan(s.percent) || !Same(s.percent, result.percent)) {
      result.says = NamedChance::Says::kUnclear;
      result.percent = 0;
    }
  }
  // What says it, or, when unclear, everything from the first statement to
  // the last.
  const Statement& last = result.says == NamedChance::Says::kChance ? found[0] : found.back();
  result.text = std::string(name.substr(found[0].begin, last.end - found[0].begin));
  return result;
}

double ThirtyYearChance(double percent) { return 100 * (1 - std::pow(1 - percent / 100, 30)); }

double InterpolateChance(double low, double rise, double high, double depth) {
  const double t = -rise / (depth - rise);
  return std::exp(std::log(low) + t * (std::log(high) - std::log(low)));
}

std::string PercentText(double percent) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", percent);
  return text;
}

namespace {

// Sets the chances `given` on the command line, each to the one selected
// profile it names.
void GiveChances(const std::vector<Profile>& profiles,
                 const std::vector<std::pair<std::string, double>>& given,
                 std::vector<ProfileChance>& chances) {
  for (const auto& [name, percent] : given) {
    const std::string option = "--chance '" + name + "=" + PercentText(percent) + "'";
    const std::vector<size_t> matches = MatchingProfiles(profiles, name);
    if (matches.empty()) {
      throw MapError(option + ": no profile has this alias, description or ID");
    }
    if (matches.size() > 1) {
      throw MapError(option + ": " + std::to_string(matches.size()) +
                     " profiles have this name; give one's ID");
    }
    auto chosen = std::find_if(chances.begin(), chances.end(),
                               [&](const ProfileChance& c) { return c.index == matches[0]; });
    if (chosen == chances.end()) {
      throw MapError(option + ": profile " + ProfileLabel(profiles[matches[0]]) +
                     " is not mapped; add --profile '" + name + "'");
    }
    if (chosen->percent) {
      throw MapError(option + ": profile " + ProfileLabel(profiles[matches[0]]) +
                     " already has a chance (" + chosen->source + ")");
    }
    chosen->percent = percent;
    chosen->source = "--chance " + name + "=" + PercentText(percent);
  }
  for (ProfileChance& c : chances) {
    if (!c.percent) c.source = "no --chance names it";
  }
}

// Reads each profile's chance from its name.
void ReadChances(const std::vector<Profile>& profiles, std::vector<ProfileChance>& chances) {
  for (ProfileChance& c : chances) {
    const Profile& p = profiles[c.index];
    // The alias is often the description cut short ("Flood - 50" for
    // "Flood - 500 yr"): it is read only when the description says none.
    NamedChance named = ChanceFromName(p.description);
    if (named.says == NamedChance::Says::kNothing) named = ChanceFromName(p.alias);
    if (named.says == NamedChance::Says::kChance) {
      c.percent = named.percent;
      c.source = "read from its name ('" + named.text + "')";
    } else if (named.says == NamedChance::Says::kUnclear) {
      c.source = "its name is unclear ('" + named.text + "'): give it with --chance";
    } else {
      c.source = "its name says none";
    }
  }
}

// Refuses two profiles of one chance, and fewer than two with a chance.
void CheckChances(const std::vector<Profile>& profiles, const std::vector<ProfileChance>& chances,
                  bool given) {
  std::vector<const ProfileChance*> with;
  for (const ProfileChance& c : chances) {
    if (c.percent) with.push_back(&c);
  }
  for (size_t a = 0; a < with.size(); ++a) {
    for (size_t b = a + 1; b < with.size(); ++b) {
      if (Same(*with[a]->percent, *with[b]->percent)) {
        throw MapError("profiles " + ProfileLabel(profiles[with[a]->index]) + " and " +
                       ProfileLabel(profiles[with[b]->index]) + " both have " +
                       PercentText(*with[a]->percent) +
                       " % annual chance: each chance must be one profile's (--chance, "
                       "--profile)");
      }
    }
  }
  if (with.size() >= 2) return;
  std::string have;
  for (const ProfileChance* c : with) {
    have = " (only " + ProfileLabel(profiles[c->index]) + " has one, " + PercentText(*c->percent) +
           " %)";
  }
  throw MapError(std::string("the annual-chance grids need at least two mapped profiles with "
                             "an annual chance") +
                 (with.empty() ? " (none has one)" : have) +
                 (!given ? ": their names give too few; give them with --chance "
                           "NAME=PERCENT"
                         : ": give more with --chance NAME=PERCENT"));
}

}  // namespace

std::vector<ProfileChance> AssignChances(const std::vector<Profile>& profiles,
                                         const std::vector<SelectedProfile>& selected,
                                         const std::vector<std::pair<std::string, double>>& given) {
  std::vector<ProfileChance> chances;
  for (const SelectedProfile& s : selected) chances.push_back({s.index, std::nullopt, ""});
  if (given.empty()) {
    ReadChances(profiles, chances);
  } else {
    GiveChances(profiles, given, chances);
  }
  CheckChances(profiles, chances, !given.empty());
  return chances;
}

void EchoChances(const std::vector<Profile>& profiles, const std::vector<ProfileChance>& chances,
                 Warnings& warnings) {
  for (const ProfileChance& c : chances) {
    const std::string name = ProfileTitle(profiles[c.index]);
    if (c.percent) {
      warnings.Note("annual chance of " + name + ": " + PercentText(*c.percent) + " %, " +
                    c.source);
    } else {
      warnings.Note("annual chance of " + name + ": none (" + c.source + "), not in " + kPacFile);
    }
  }
}

void CheckChanceOrder(const FloodModel& model, std::vector<ProfileChance> chances,
                      Warnings& warnings, const std::string& source) {
  std::erase_if(chances, [](const ProfileChance& c) { return !c.percent; });
  std::sort(chances.begin(), chances.end(),
            [](const ProfileChance& a, const ProfileChance& b) { return *a.percent > *b.percent; });
  for (size_t k = 0; k + 1 < chances.size(); ++k) {
    const size_t a = chances[k].index, b = chances[k + 1].index;
    size_t both = 0, lower = 0;
    for (const FloodSection& section : model.sections) {
      if (std::max(a, b) >= section.wse.size() || !section.wse[a] || !section.wse[b]) continue;
      ++both;
      lower += *section.wse[b] < *section.wse[a];
    }
    auto name = [&model](const ProfileChance& c) {
      const Profile& p = model.profiles[c.index];
      return "profile " + ProfileLabel(p) + " (" + p.id + ", " + PercentText(*c.percent) + " %)";
    };
    const std::string rare = name(chances[k + 1]), frequent = name(chances[k]);
    if (both > 0 && lower == both) {
      throw MapError(source, 0,
                     rare + " has its water surface below that of " + frequent +
                         " at every cross section where both have one: are their chances "
                         "swapped? (--chance)");
    }
    if (lower > 0) {
      warnings.Add(source, 0,
                   rare + " has its water surface below that of " + frequent + " at " +
                       std::to_string(lower) + " of " + std::to_string(both) +
                       " cross sections: there a cell takes the chance of the most frequent "
                       "profile that wets it");
    }
  }
}

void ChanceCells::Start(size_t cells, float* pac, float* low_rise, uint8_t* low) {
  cells_ = cells;
  pac_ = pac;
  low_rise_ = low_rise;
  low_ = low;
  std::fill(pac, pac + cells, std::numeric_limits<float>::quiet_NaN());
  std::fill(low, low + cells, uint8_t{0});
  percents_.clear();
}

void ChanceCells::Add(double percent, const float* depth, const float* rise) {
  if (percents_.size() >= 255) throw MapError("more than 255 profiles with an annual chance");
  percents_.push_back(percent);
  const auto here = static_cast<uint8_t>(percents_.size());
  const float p = static_cast<float>(percent);
  for (size_t i = 0; i < cells_; ++i) {
    if (!std::isnan(pac_[i])) continue;
    if (depth[i] > 0) {
      pac_[i] = low_[i] == 0 ? p
                             : static_cast<float>(InterpolateChance(
                                   percents_[low_[i] - 1], low_rise_[i], percent, depth[i]));
    } else if (rise[i] != kGridNoData && rise[i] <= 0) {
      low_[i] = here;
      low_rise_[i] = rise[i];
    }
  }
}

void ChanceCells::Finish(float* pct30) {
  for (size_t i = 0; i < cells_; ++i) {
    const bool none = std::isnan(pac_[i]);
    pct30[i] = none ? kGridNoData : static_cast<float>(ThirtyYearChance(pac_[i]));
    if (none) pac_[i] = kGridNoData;
  }
}
