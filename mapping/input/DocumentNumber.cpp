#include "mapping/input/DocumentNumber.h"

#include <cmath>

#include "common/NumericText.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<double> DocumentNumber(std::string_view text) {
  // The house's one number grammar; a value too large for a double is no number.
  std::optional<double> value = NumericValue(TrimSpace(text));
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}
