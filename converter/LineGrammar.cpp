#include "converter/LineGrammar.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/RunTimeError.h"
#include "common/modStringHandler.h"
#include "converter/LineReader.h"

void ThrowMissingField() { throw RunTimeError::MissingField(); }

namespace {

// Every line of the export file goes through AppendNormalizedKey, so it works
// from tables: which bytes a key drops, and each byte in upper case.
struct KeyTables {
  bool drop[256] = {};
  char upper[256] = {};
  char same[256] = {};
  constexpr KeyTables() {
    for (int c = 0; c < 256; ++c) {
      same[c] = static_cast<char>(c);
      upper[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    for (unsigned char c : std::string_view("\t -#")) drop[c] = true;
  }
};
constexpr KeyTables kKeyTables;

constexpr size_t kLongText = ExportLine::kLongText;

}  // namespace

void AppendNormalizedKey(std::string_view text, bool upper, std::string& out) {
  std::string without_tabs;
  if (text.size() >= kLongText && text.find('\t') != std::string_view::npos) {
    without_tabs = ReplaceString(text, "\t", "");  // throws Overflow past the limits
    text = without_tabs;
  }
  const char* map = upper ? kKeyTables.upper : kKeyTables.same;
  const size_t start = out.size();
  out.resize(start + text.size());
  char* next = out.data() + start;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    *next = map[byte];
    next += !kKeyTables.drop[byte];
  }
  out.resize(static_cast<size_t>(next - out.data()));
}

void ExportLine::Read(LineReader& input) { Set(input.ReadLine()); }

void ExportLine::Set(std::string_view text) {
  // The lines of a block are indented by several blanks: eight at a time.
  if constexpr (std::endian::native == std::endian::little) {
    size_t blanks = 0;
    while (text.size() - blanks >= 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + blanks, 8);
      word ^= 0x2020202020202020u;
      if (word != 0) {
        blanks += static_cast<size_t>(std::countr_zero(word)) / 8;
        break;
      }
      blanks += 8;
    }
    text.remove_prefix(blanks);
  }
  text_ = TrimBlanks(text);
  key_done_ = name_done_ = false;
}

std::string_view ExportLine::Key() {
  if (!key_done_) {
    key_.clear();
    AppendNormalizedKey(text_, true, key_);
    key_done_ = true;
  }
  return key_;
}

bool ExportLine::KeyMatches(std::string_view marker) {
  // Long texts may pass the 16-bit limits of the tab removal: Key() throws.
  if (key_done_ || text_.size() >= kLongText) return Key() == marker;
  size_t matched = 0;
  for (char c : text_) {
    const auto byte = static_cast<unsigned char>(c);
    if (kKeyTables.drop[byte]) continue;
    if (matched == marker.size() || kKeyTables.upper[byte] != marker[matched]) return false;
    ++matched;
  }
  return matched == marker.size();
}

std::string_view ExportLine::FieldName() {
  if (text_.empty()) ThrowMissingField();
  if (!name_done_) {
    name_.clear();
    AppendNormalizedKey(TrimBlanks(text_.substr(0, text_.find(':'))), true, name_);
    name_ += ':';  // kept for SectionKey(); FieldName() leaves it out
    name_done_ = true;
  }
  return std::string_view(name_).substr(0, name_.size() - 1);
}

std::string_view ExportLine::SectionKey() {
  FieldName();
  return name_;
}

std::string_view ExportLine::FieldValue() {
  size_t colon = text_.find(':');
  if (colon == std::string_view::npos) ThrowMissingField();
  std::string_view rest = text_.substr(colon + 1);
  return TrimBlanks(rest.substr(0, rest.find(':')));
}

bool CommaFields::SaysNull(std::string_view field) {
  if (field.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    if (kKeyTables.upper[static_cast<unsigned char>(field[i])] != "NULL"[i]) return false;
  }
  return true;
}

CommaFields& CommaFields::Split(std::string_view text, bool trim) {
  fields_.clear();
  if (text.empty()) return *this;
  // One pass over the text: the commas of each block of sixteen bytes (where
  // SSE2 is there, always on x86-64) are found at once, and each piece is
  // taken as a view as its comma is met.
  const char* const data = text.data();
  const size_t size = text.size();
  size_t start = 0;  // the current piece's first byte
  auto take = [&](size_t comma) {
    const std::string_view piece(data + start, comma - start);
    fields_.push_back(trim ? TrimBlanks(piece) : piece);
    start = comma + 1;
  };
  size_t at = 0;
#if defined(__SSE2__)
  const __m128i commas16 = _mm_set1_epi8(',');
  for (; size - at >= 16; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    auto commas = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, commas16)));
    for (; commas != 0; commas &= commas - 1) take(at + static_cast<size_t>(std::countr_zero(commas)));
  }
  if (at < size && size >= 16) {
    // The last sixteen bytes, without those already seen.
    const size_t last = size - 16;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + last));
    auto commas = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, commas16)));
    for (commas >>= at - last; commas != 0; commas &= commas - 1) {
      take(at + static_cast<size_t>(std::countr_zero(commas)));
    }
    at = size;
  } else if (size >= 8 && size < 16) {
    // A text of 8 to 15 bytes (most lists of two values) as its first and
    // last eight bytes, which overlap.
    uint64_t first;
    uint64_t last;
    std::memcpy(&first, data, 8);
    std::memcpy(&last, data + size - 8, 8);
    const __m128i bytes =
        _mm_set_epi64x(static_cast<long long>(last), static_cast<long long>(first));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, commas16)));
    for (unsigned commas = (found & 0xFF) | (found >> 8) << (size - 8); commas != 0;
         commas &= commas - 1) {
      take(static_cast<size_t>(std::countr_zero(commas)));
    }
    at = size;
  }
#endif
  for (; at < size; ++at) {
    if (data[at] == ',') take(at);
  }
  take(size);
  return *this;
}
