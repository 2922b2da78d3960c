// The extension functions of the namespace urn:schemas-microsoft-com:xslt,
// for stylesheets written for the Windows XML library:
//   node-set(object)                          like exsl:node-set (strings, numbers and
//                                             booleans give one text node)
//   format-date(date, pattern[, locale])      picture letters d dd ddd dddd M MM MMM MMMM
//   format-time(time, pattern[, locale])        y yy yyyy / h hh H HH m mm s ss t tt
//   string-compare(a, b[, locale[, options]]) -1, 0 or 1; option "i" ignores case,
//                                             "u" sorts upper case first
//   utc(string)                               yyyy-MM-ddTHH:mm:ss.fff in UTC
//   local-name(string), namespace-uri(string) of a qualified name
//   number(string)                            the number of a schema double, else NaN
//   type-is, type-local-name, type-namespace-uri, schema-info-available
//                                             as for untyped data
// Names are English whatever the locale; an unparsable date or time gives
// the empty string.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Registers the functions for every transformation (once per process, by
// EnsureXmlLayer).
void RegisterMsxslFunctions();

// A date and time as ISO 8601 writes it: a date, a time, or both joined by
// "T", with an optional zone ("Z", "+hh:mm", "-hh:mm").
struct IsoDateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  bool has_date = false;
  bool has_time = false;
  std::optional<int> zone_minutes;  // east of UTC
};
std::optional<IsoDateTime> ParseIsoDateTime(std::string_view text);

// The pieces of format-date (date letters) and format-time (time letters).
std::string FormatDateTime(const IsoDateTime& value, std::string_view pattern, bool time_letters);
