/*
 * Checks a token against a small decimal grammar by moving one position through it, and converts
 * it only when the whole token fits.
 */
#include "common/NumericText.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace {

// Returns the first position from `at` on that holds no digit, or the text's size. The cast keeps
// bytes above 127 from reaching isdigit as negative values.
size_t SkipDigits(std::string_view text, size_t at) {
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

}  // namespace

std::optional<double> NumericValue(std::string_view token) {
  size_t first = token.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view text = token.substr(first, token.find_last_not_of(" \t") - first + 1);

  size_t at = 0;
  if (text[at] == '+' || text[at] == '-') ++at;
  size_t digits_start = at;
  at = SkipDigits(text, at);
  size_t digits = at - digits_start;
  if (at < text.size() && text[at] == '.') {
    size_t fraction_start = ++at;
    at = SkipDigits(text, at);
    digits += at - fraction_start;
  }
  // Digits on either side of the point count together: "5." and ".5" pass, "." does not.
  if (digits == 0) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    size_t exponent_start = at;
    at = SkipDigits(text, at);
    if (at == exponent_start) return std::nullopt;
  }
  // Anything left over, as in "12x", refuses the token. "-1.5e3" is used up to its end and gives
  // -1500.
  if (at != text.size()) return std::nullopt;
  // The grammar above is a subset of what strtod reads in the C locale.
  return std::strtod(std::string(text).c_str(), nullptr);
}
