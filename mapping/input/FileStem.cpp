/*
 * Builds the stem in one pass over the trimmed text, so "a / b" comes out as "a_b".
 */
#include "mapping/input/FileStem.h"

#include <cctype>

#include "mapping/input/DocumentNumber.h"

std::string FileStem(std::string_view text) {
  std::string stem;
  bool replaced = false;
  for (char c : TrimSpace(text)) {
    const auto byte = static_cast<unsigned char>(c);
    // The bound 0x80 keeps bytes of UTF-8 sequences out even where the locale's isalnum accepts
    // them.
    const bool keep = (std::isalnum(byte) && byte < 0x80) || c == '_' || c == '-' || c == '.';
    if (keep) {
      stem += c;
    } else if (!replaced) {
      stem += '_';
    }
    replaced = !keep;
  }
  if (!stem.empty() && stem[0] == '.') stem[0] = '_';
  return stem;
}
