/*
 * Decodes text one UTF-8 sequence at a time and decides which characters an XML document may
 * carry. Sequence does the decoding and returns 0 for bytes it can't accept, and the public
 * functions walk the text with it, differing in which code points they refuse and in whether they
 * report the first problem or escape all of them. Refused bytes come out as "\xNN", so the results
 * are themselves valid UTF-8.
 */
#include "mapping/project/XmlText.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the UTF-8 sequence at `at` and its code point, or 0 when the
// bytes there are not UTF-8 (a stray continuation byte, a cut sequence, an
// overlong form, a surrogate, beyond U+10FFFF).
size_t Sequence(std::string_view text, size_t at, uint32_t* code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  uint32_t value = 0;
  uint32_t lowest = 0;
  if (lead < 0x80) {
    *code = lead;
    // 0xC0 and 0xC1 could only start overlong forms, so they match no branch below and give 0.
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, lowest = 0x10000;
  } else {
    return 0;
  }
  // This comes before the continuation bytes are read, so a sequence cut off by the end of the
  // text never indexes past it.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  // The lead byte alone can't rule these out: E0 80 80 gives 0, below 0x800, and ED A0 80 gives
  // 0xD800, a surrogate.
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

bool IsXmlChar(uint32_t code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code != 0xFFFE &&
                                                       code != 0xFFFF);
}

std::string Hex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

// `text` with the bytes of every character `keep` refuses, and of every
// sequence that is not UTF-8, written "\xNN".
template <typename Keep>
std::string Escaped(std::string_view text, Keep keep) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    uint32_t code = 0;
    const size_t length = Sequence(text, at, &code);
    if (length == 0) {
      // Only one byte is skipped, so that a good character right after a bad byte is kept: C3 41
      // becomes "\xC3A".
      out += Hex(static_cast<unsigned char>(text[at++]));
    } else if (!keep(code)) {
      for (size_t i = 0; i < length; ++i) out += Hex(static_cast<unsigned char>(text[at + i]));
      at += length;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

bool Printable(uint32_t code) { return code >= 0x20 && code != 0x7F && IsXmlChar(code); }

}  // namespace

std::optional<std::string> FileNameProblem(std::string_view name) {
  for (size_t at = 0; at < name.size();) {
    uint32_t code = 0;
    const size_t length = Sequence(name, at, &code);
    if (length == 0) {
      return "is not UTF-8 text (the byte " + Hex(static_cast<unsigned char>(name[at])) + ")";
    }
    if (code < 0x20 || code == 0x7F) {
      return "holds the control character " + Hex(static_cast<unsigned char>(code));
    }
    // Lower control characters have returned above, so only U+FFFE and U+FFFF get here.
    if (!IsXmlChar(code)) {
      return "holds the character " + EscapedForMessage(name.substr(at, length)) +
             ", which XML cannot hold";
    }
    at += length;
  }
  return std::nullopt;
}

std::string XmlShown(std::string_view text) {
  bool plain = true;
  for (size_t at = 0; at < text.size() && plain;) {
    uint32_t code = 0;
    const size_t length = Sequence(text, at, &code);
    // A bad sequence has length 0 and would leave `at` where it is; `plain` turning false is what
    // ends the loop.
    plain = length > 0 && IsXmlChar(code);
    at += length;
  }
  return plain ? std::string(text) : Escaped(text, IsXmlChar);
}

std::string EscapedForMessage(std::string_view text) { return Escaped(text, Printable); }
