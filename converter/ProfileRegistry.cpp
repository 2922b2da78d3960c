// The profile registry of clsConvertRASOutputToXML: aliases, identifiers and
// look-ups of the profiles that header sections register.
#include <string>

#include "common/RunTimeError.h"
#include "common/modStringHandler.h"
#include "converter/LineGrammar.h"
#include "converter/clsConvertRASOutputToXML.h"

namespace {

constexpr size_t kAliasLength = 10;

// The first `count` characters of `text`, never splitting a UTF-8 sequence.
std::string_view FirstCharacters(std::string_view text, size_t count) {
  size_t i = 0;
  for (size_t seen = 0; i < text.size(); ++i) {
    // Only lead bytes are counted; stopping at the one after the last wanted character keeps that
    // character's continuation bytes.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == count) break;
  }
  return text.substr(0, i);
}

}  // namespace

void clsConvertRASOutputToXML::Reset() {
  m_colProfiles.RemoveAll();
  // Numbering restarts together with the emptied dictionary, so reused identifiers meet no old
  // keys.
  m_profileCounter = 1;
}

std::string clsConvertRASOutputToXML::MakeAlias(std::string_view name) {
  std::string alias = name.find('\t') == std::string_view::npos
                          ? std::string(name)
                          : ReplaceString(name, "\t", "");
  for (char& c : alias) {
    if (c == ' ' || c == '-' || c == '#') c = '_';
  }
  // Cutting comes before trimming, so an underscore that the cut leaves last goes too: "Elk Creek
  // #2" becomes "Elk_Creek__2", then "Elk_Creek_", then "Elk_Creek".
  alias.resize(FirstCharacters(alias, kAliasLength).size());
  while (!alias.empty() && alias.back() == '_') alias.pop_back();
  return alias;
}

std::string clsConvertRASOutputToXML::NextProfileID() {
  std::string digits = std::to_string(m_profileCounter);
  // Pads to at least three digits: 7 gives "P007", 1000 gives "P1000".
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  m_profileCounter = AddInt16(m_profileCounter, 1);
  return "P" + digits;
}

std::string clsConvertRASOutputToXML::LookupProfileID(std::string_view name) const {
  // Identifiers are the keys and names the items, so a name registered twice gives its first
  // identifier.
  long index = m_colProfiles.FirstIndexOfItem(name);
  return index < 0 ? std::string() : m_colProfiles.Key(static_cast<size_t>(index));
}
