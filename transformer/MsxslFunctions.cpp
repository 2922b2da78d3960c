/*
 * Implements XPath extension functions for dates, string comparison, qualified names and numbers
 * as libxslt callbacks. RegisterMsxslFunctions enters them in libxslt's table; the callbacks here
 * check their argument count, pop the arguments from the XPath stack and push one result. Date
 * text goes through ParseIsoDateTime into an IsoDateTime, which FormatDateTime turns into text run
 * by run and UtcFunction shifts by way of a count of seconds. Unusable dates give an empty string
 * and malformed numbers NaN, while a wrong argument count is an XPath error.
 */
#include "transformer/MsxslFunctions.h"

#include <libxml/xpathInternals.h>
#include <libxslt/extensions.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

namespace {

const xmlChar kNamespace[] = "urn:schemas-microsoft-com:xslt";

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

// So 2000 is a leap year and 1900 is not.
bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, since it indexes the table; ParseIsoDateTime tests it before calling.
int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long long DaysFromCivil(long long y, int m, int d) {
  // Years are counted from March, so that the leap day comes last; January and February belong to
  // the year before.
  y -= m <= 2;
  // An era is 400 years, or 146097 days. The adjustment makes the division round down for negative
  // years too.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // Day of the year from 1 March. For 1 May the month term is 2, and (153 * 2 + 2) / 5 = 61, the
  // days of March and April.
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 0000-03-01 to 1970-01-01.
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same eras and years that start in March.
void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters on the era's final day
  // only: for 146096 it gives year 399, where 400 would come out without it.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Months 10 and 11 counted from March are January and February, which is why the next line adds
  // a year for them.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int Weekday(const IsoDateTime& v) {
  const long long days = DaysFromCivil(v.year, v.month, v.day);
  // The remainder can be as low as -6, so 11 is added to keep it positive. Day 0 gives 11 % 7 = 4,
  // Thursday in kWeekdays.
  return static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
}

// Reads exactly `count` digits.
bool Digits(std::string_view& text, size_t count, int& value) {
  if (text.size() < count) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  // The digits are consumed only when all are good. After a failure `text` is unchanged, but
  // `value` may hold part of a number.
  text.remove_prefix(count);
  return true;
}

// Consumes `c` if it comes next and otherwise leaves `text` alone, so it also serves to test for
// optional parts.
bool Take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// Hours and minutes are required, seconds and their fraction optional. What follows the time stays
// in `text` for ParseZone. 24:00 and second 60 are refused.
bool ParseTime(std::string_view& text, IsoDateTime& v) {
  if (!Digits(text, 2, v.hour) || !Take(text, ':') || !Digits(text, 2, v.minute)) return false;
  if (Take(text, ':')) {
    if (!Digits(text, 2, v.second)) return false;
    if (Take(text, '.')) {
      int scale = 100;
      size_t digits = 0;
      while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        // The scale runs 100, 10, 1 and then 0, so further digits are read but dropped without
        // rounding: ".1239" gives 123.
        v.millisecond += (text.front() - '0') * scale;
        scale /= 10;
        text.remove_prefix(1);
        ++digits;
      }
      // A point needs at least one digit after it: "12:30:15." fails.
      if (digits == 0) return false;
    }
  }
  v.has_time = true;
  return v.hour <= 23 && v.minute <= 59 && v.second <= 59;
}

// Must be the last step of parsing, as it fails on any text left over. No zone is valid and leaves
// `zone_minutes` unset, which UtcFunction takes as local time.
bool ParseZone(std::string_view& text, IsoDateTime& v) {
  if (text.empty()) return true;
  if (Take(text, 'Z')) {
    v.zone_minutes = 0;
    return text.empty();
  }
  const char sign = text.front();
  if (sign != '+' && sign != '-') return false;
  text.remove_prefix(1);
  int hours = 0, minutes = 0;
  if (!Digits(text, 2, hours) || !Take(text, ':') || !Digits(text, 2, minutes)) return false;
  if (hours > 14 || minutes > 59 || !text.empty()) return false;
  // The sign covers hours and minutes alike: "-05:30" gives -330.
  v.zone_minutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
  return true;
}

std::string_view TrimXmlSpace(std::string_view text) {
  const char* space = " \t\r\n";
  size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// `width` is a minimum: 7 in width 2 gives "07", while 12 in width 1 stays "12".
std::string Padded(int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  return buffer;
}

// One run of a picture letter ("dddd"), or nothing when `letter` is not one
// of the letters in use.
std::optional<std::string> FormatRun(const IsoDateTime& v, char letter, int n, bool time_letters) {
  // The two sets of letters are kept apart, so an "h" in a date picture or a "d" in a time picture
  // is copied as it stands.
  if (!time_letters) {
    // These letters need a real date, because month 0 would index outside kMonths. FormatFunction
    // turns away values without a date first.
    switch (letter) {
      case 'd':
        if (n <= 2) return Padded(v.day, n);
        return n == 3 ? std::string(kWeekdays[Weekday(v)], 3) : kWeekdays[Weekday(v)];
      case 'M':
        if (n <= 2) return Padded(v.month, n);
        return n == 3 ? std::string(kMonths[v.month - 1], 3) : kMonths[v.month - 1];
      case 'y':
        // For 2005, "y" gives "5" and "yy" gives "05"; longer runs give the full year.
        if (n <= 2) return Padded(v.year % 100, n);
        return Padded(v.year, n);
      default: return std::nullopt;
    }
  }
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const int hour12 = v.hour % 12 == 0 ? 12 : v.hour % 12;
  switch (letter) {
    case 'h': return Padded(hour12, n >= 2 ? 2 : 1);
    case 'H': return Padded(v.hour, n >= 2 ? 2 : 1);
    case 'm': return Padded(v.minute, n >= 2 ? 2 : 1);
    case 's': return Padded(v.second, n >= 2 ? 2 : 1);
    case 't': return std::string(v.hour < 12 ? "AM" : "PM").substr(0, n >= 2 ? 2 : 1);
    default: return std::nullopt;
  }
}

// --- The XPath functions. ---

std::string PopString(xmlXPathParserContextPtr ctxt) {
  // The popped string belongs to the caller and must be freed with xmlFree; null becomes the empty
  // text.
  xmlChar* text = xmlXPathPopString(ctxt);
  std::string result = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return result;
}

void ReturnString(xmlXPathParserContextPtr ctxt, const std::string& text) {
  // libxml2 takes ownership of the string it is given, hence a copy from its own allocator.
  xmlXPathReturnString(ctxt, xmlStrdup(BAD_CAST text.c_str()));
}

// Pops the arguments (in order) as strings; false after an arity error.
bool StringArguments(xmlXPathParserContextPtr ctxt, int nargs, int least, int most,
                     std::vector<std::string>& args) {
  if (nargs < least || nargs > most) {
    xmlXPathErr(ctxt, XPATH_INVALID_ARITY);
    return false;
  }
  args.resize(static_cast<size_t>(nargs));
  // The last argument is on top of the stack, so the vector is filled from its end.
  for (int i = nargs - 1; i >= 0; --i) args[static_cast<size_t>(i)] = PopString(ctxt);
  // A failure while popping shows only in the context's error field.
  return ctxt->error == XPATH_EXPRESSION_OK;
}

void FormatFunction(xmlXPathParserContextPtr ctxt, int nargs, bool time) {
  std::vector<std::string> args;
  if (!StringArguments(ctxt, nargs, 1, 3, args)) return;
  std::optional<IsoDateTime> value = ParseIsoDateTime(args[0]);
  // format-date needs a date, but format-time accepts a date alone and takes it as midnight:
  // "2024-05-06" gives "12:00:00 AM" with the default picture.
  if (!value || (!time && !value->has_date)) return ReturnString(ctxt, "");
  std::string pattern = args.size() > 1 ? args[1] : "";
  // An empty picture counts as a missing one. The third argument, the locale, is popped but has no
  // effect.
  if (pattern.empty()) pattern = time ? "h:mm:ss tt" : "M/d/yyyy";
  ReturnString(ctxt, FormatDateTime(*value, pattern, time));
}

void FormatDateFunction(xmlXPathParserContextPtr ctxt, int nargs) { FormatFunction(ctxt, nargs, false); }
void FormatTimeFunction(xmlXPathParserContextPtr ctxt, int nargs) { FormatFunction(ctxt, nargs, true); }

std::u32string CodePoints(const std::string& text) {
  std::u32string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.c_str());
  int len = static_cast<int>(text.size());
  while (len > 0) {
    // `size` goes in as the bytes available and comes back as the bytes used.
    int size = len;
    int c = xmlGetUTF8Char(p, &size);
    // Decoding stops at the first malformed sequence; what was decoded before it is kept.
    if (c < 0 || size <= 0) break;
    out += static_cast<char32_t>(c);
    p += size;
    len -= size;
  }
  return out;
}

// Lower case of the letters of Latin-1, Latin Extended-A, Greek and Cyrillic.
char32_t Folded(char32_t c) {
  // U+00D7 is the multiplication sign, which sits among the capitals but has no lower case.
  if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  // The four excluded characters do not have their other case next to them.
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149) {
    // Upper and lower case alternate in this block. In these two ranges the capital is the odd
    // one, so U+0139 gives U+013A; elsewhere U+0100 gives U+0101.
    const bool odd_lower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_lower) return (c % 2 == 1) ? c + 1 : c;
    return (c % 2 == 0) ? c + 1 : c;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  // These capitals lie 80 before their small letters: U+0401 gives U+0451.
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

int Sign(long long value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Letters compare without case first; equal texts then differ by case only,
// lower case first (upper case first with option "u"), unless "i" is given.
int CompareStrings(const std::string& a, const std::string& b, const std::string& options) {
  const std::u32string x = CodePoints(a), y = CodePoints(b);
  const size_t common = std::min(x.size(), y.size());
  for (size_t i = 0; i < common; ++i) {
    const char32_t fx = Folded(x[i]), fy = Folded(y[i]);
    if (fx != fy) return fx < fy ? -1 : 1;
  }
  // When one text begins with the other, the shorter sorts first, whatever the options.
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  if (options.find('i') != std::string::npos) return 0;
  const bool upper_first = options.find('u') != std::string::npos;
  for (size_t i = 0; i < common; ++i) {
    if (x[i] == y[i]) continue;
    // The characters differ but fold alike, so one is a capital and the first such place decides.
    // "a" against "A" gives -1, or 1 with option "u".
    const bool x_lower = Folded(x[i]) == x[i];
    return (x_lower != upper_first) ? -1 : 1;
  }
  return 0;
}

void StringCompareFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  std::vector<std::string> args;
  if (!StringArguments(ctxt, nargs, 2, 4, args)) return;
  // The third argument, the locale, is accepted but not used.
  const std::string options = args.size() > 3 ? args[3] : "";
  xmlXPathReturnNumber(ctxt, Sign(CompareStrings(args[0], args[1], options)));
}

// Seconds since 1970 of a local time, as the system's time zone gives it.
std::optional<long long> LocalToUtcSeconds(const IsoDateTime& v) {
  std::tm local{};
  local.tm_year = v.year - 1900;
  local.tm_mon = v.month - 1;
  local.tm_mday = v.day;
  local.tm_hour = v.hour;
  local.tm_min = v.minute;
  local.tm_sec = v.second;
  // A negative value lets mktime find out whether daylight saving time applies.
  local.tm_isdst = -1;
  std::time_t t = std::mktime(&local);
  if (t == static_cast<std::time_t>(-1) && !(v.year == 1969 && v.month == 12 && v.day == 31)) {
    return std::nullopt;
  }
  return static_cast<long long>(t);
}

void UtcFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  std::vector<std::string> args;
  if (!StringArguments(ctxt, nargs, 1, 1, args)) return;
  std::optional<IsoDateTime> v = ParseIsoDateTime(args[0]);
  if (!v || !v->has_date) return ReturnString(ctxt, "");
  long long seconds = 0;
  // This tests whether a zone was given, not its value: "Z" stores 0 and still takes this branch.
  if (v->zone_minutes) {
    // The zone lies east of UTC, so it is subtracted: 01:00 at +02:00 is 23:00 of the day before.
    seconds = DaysFromCivil(v->year, v->month, v->day) * 86400 + v->hour * 3600 + v->minute * 60 +
              v->second - *v->zone_minutes * 60LL;
  } else if (std::optional<long long> local = LocalToUtcSeconds(*v)) {
    seconds = *local;
  } else {
    return ReturnString(ctxt, "");
  }
  // Rounds down, so that `rest` stays between 0 and 86399. For -1 second the day is -1 and `rest`
  // is 86399, or 23:59:59.
  long long days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  long long rest = seconds - days * 86400;
  int y = 0, m = 0, d = 0;
  CivilFromDays(days, y, m, d);
  // The zone shift can carry a date out of the four-digit years: 0000-01-01T00:00+01:00 falls in
  // year -1.
  if (y < 0 || y > 9999) return ReturnString(ctxt, "");
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", y, m, d,
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60), v->millisecond);
  ReturnString(ctxt, buffer);
}

void LocalNameFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  std::vector<std::string> args;
  if (!StringArguments(ctxt, nargs, 1, 1, args)) return;
  // Only the first colon splits the name; a name without one is returned whole.
  const size_t colon = args[0].find(':');
  ReturnString(ctxt, colon == std::string::npos ? args[0] : args[0].substr(colon + 1));
}

// The prefix is resolved among the stylesheet's namespaces in scope of the
// expression, else those of the current node.
void NamespaceUriFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  std::vector<std::string> args;
  if (!StringArguments(ctxt, nargs, 1, 1, args)) return;
  const size_t colon = args[0].find(':');
  // A name without a prefix gives the empty text; a default namespace is not looked up.
  if (colon == std::string::npos) return ReturnString(ctxt, "");
  const std::string prefix = args[0].substr(0, colon);
  const xmlChar* uri = xmlXPathNsLookup(ctxt->context, BAD_CAST prefix.c_str());
  if (uri == nullptr && ctxt->context->node != nullptr) {
    xmlNodePtr node = ctxt->context->node;
    // The search has to start at an element, so an attribute or a text node starts from its
    // parent.
    if (node->type != XML_ELEMENT_NODE) node = node->parent;
    if (node != nullptr && node->type == XML_ELEMENT_NODE) {
      if (xmlNsPtr ns = xmlSearchNs(node->doc, node, BAD_CAST prefix.c_str())) uri = ns->href;
    }
  }
  ReturnString(ctxt, uri != nullptr ? reinterpret_cast<const char*>(uri) : "");
}

// A schema double: [+-]digits[.digits][(e|E)[+-]digits], INF, -INF or NaN.
double SchemaNumber(std::string_view text) {
  text = TrimXmlSpace(text);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (text == "INF" || text == "+INF") return std::numeric_limits<double>::infinity();
  if (text == "-INF") return -std::numeric_limits<double>::infinity();
  if (text.empty()) return nan;
  // The form is checked by hand because from_chars alone would also accept spellings such as "inf"
  // and stop quietly before trailing text.
  size_t i = 0;
  if (text[i] == '+' || text[i] == '-') ++i;
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  // Digits on either side of the point are enough: "5." and ".5" pass, "." does not.
  if (digits == 0) return nan;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++exponent;
    if (exponent == 0) return nan;
  }
  if (i != text.size()) return nan;
  // from_chars takes no leading '+'.
  std::string_view number = text.front() == '+' ? text.substr(1) : text;
  double value = nan;
  auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    return number.front() == '-' ? -std::numeric_limits<double>::infinity()
                                 : std::numeric_limits<double>::infinity();
  }
  return result.ec == std::errc() ? value : nan;
}

void NumberFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  std::vector<std::string> args;
  if (!StringArguments(ctxt, nargs, 1, 1, args)) return;
  xmlXPathReturnNumber(ctxt, SchemaNumber(args[0]));
}

// Untyped data: no type, no schema information.
void DropArguments(xmlXPathParserContextPtr ctxt, int nargs) {
  // Popped objects belong to the caller. They must leave the stack before the result is pushed,
  // and be freed.
  for (int i = 0; i < nargs; ++i) xmlXPathFreeObject(valuePop(ctxt));
}

void TypeIsFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (nargs != 2) return xmlXPathErr(ctxt, XPATH_INVALID_ARITY);
  DropArguments(ctxt, nargs);
  xmlXPathReturnFalse(ctxt);
}

// Serves both type-local-name and type-namespace-uri, with or without an argument.
void TypeNameFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (nargs > 1) return xmlXPathErr(ctxt, XPATH_INVALID_ARITY);
  DropArguments(ctxt, nargs);
  ReturnString(ctxt, "");
}

void SchemaInfoAvailableFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (nargs != 0) return xmlXPathErr(ctxt, XPATH_INVALID_ARITY);
  xmlXPathReturnFalse(ctxt);
}

}  // namespace

std::optional<IsoDateTime> ParseIsoDateTime(std::string_view text) {
  text = TrimXmlSpace(text);
  IsoDateTime v;
  std::string_view rest = text;
  // A hyphen at index 4 marks a date. A time with a zone, such as "12:30-05:00", has its hyphen at
  // index 5. The length test comes first to keep the index valid.
  const bool date_first = rest.size() >= 10 && rest[4] == '-';
  if (date_first) {
    if (!Digits(rest, 4, v.year) || !Take(rest, '-') || !Digits(rest, 2, v.month) ||
        !Take(rest, '-') || !Digits(rest, 2, v.day)) {
      return std::nullopt;
    }
    // The month is tested before DaysInMonth uses it as an index. 2023-02-29 is refused here.
    if (v.month < 1 || v.month > 12 || v.day < 1 || v.day > DaysInMonth(v.year, v.month)) {
      return std::nullopt;
    }
    v.has_date = true;
    // Without a "T" only a zone may follow the date, so "2024-05-06Z" parses but a blank before
    // the time fails in ParseZone.
    if (Take(rest, 'T') && !ParseTime(rest, v)) return std::nullopt;
  } else if (!ParseTime(rest, v)) {
    return std::nullopt;
  }
  if (!ParseZone(rest, v)) return std::nullopt;
  return v;
}

std::string FormatDateTime(const IsoDateTime& value, std::string_view pattern, bool time_letters) {
  std::string out;
  for (size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '\'') {
      // Quoted text is copied; '' inside it is one quote.
      size_t j = i + 1;
      for (; j < pattern.size(); ++j) {
        if (pattern[j] != '\'') {
          out += pattern[j];
        } else if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
          out += '\'';
          ++j;
        } else {
          break;
        }
      }
      // Steps over the closing quote. An unclosed quote copies the rest of the picture, and `i`
      // then lies past the end, which stops the loop.
      i = j + 1;
      continue;
    }
    size_t n = 1;
    while (i + n < pattern.size() && pattern[i + n] == c) ++n;
    if (std::optional<std::string> piece = FormatRun(value, c, static_cast<int>(n), time_letters)) {
      out += *piece;
    } else {
      // Separators and letters not in use are copied, so "M/d/yyyy" gives "5/6/2024" for
      // 2024-05-06.
      out.append(pattern.substr(i, n));
    }
    i += n;
  }
  return out;
}

// EXSLT's common functions must be registered before this runs, or the lookup finds nothing and
// node-set is left out.
void RegisterMsxslFunctions() {
  // node-set is EXSLT's own, which also takes strings, numbers and booleans.
  xmlXPathFunction node_set =
      xsltExtModuleFunctionLookup(BAD_CAST "node-set", BAD_CAST "http://exslt.org/common");
  struct {
    const char* name;
    xmlXPathFunction function;
  } functions[] = {
      {"node-set", node_set},
      {"format-date", FormatDateFunction},
      {"format-time", FormatTimeFunction},
      {"string-compare", StringCompareFunction},
      {"utc", UtcFunction},
      {"local-name", LocalNameFunction},
      {"namespace-uri", NamespaceUriFunction},
      {"number", NumberFunction},
      {"type-is", TypeIsFunction},
      {"type-local-name", TypeNameFunction},
      {"type-namespace-uri", TypeNameFunction},
      {"schema-info-available", SchemaInfoAvailableFunction},
  };
  for (const auto& f : functions) {
    if (f.function != nullptr) xsltRegisterExtModuleFunction(BAD_CAST f.name, kNamespace, f.function);
  }
}
