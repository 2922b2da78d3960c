#include "converter/LineWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/ReplacingFile.h"
#include "common/RunTimeError.h"
#include "converter/DocumentSink.h"
#include "converter/LineReader.h"

namespace {

// Two buffers of a file: one being written while the other fills.
constexpr size_t kBufferSize = 128 * 1024;
// Memory takes the bytes as they come: the buffer only gathers small pieces.
constexpr size_t kMemoryBufferSize = 4 * 1024;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Bytes that may need escaping: & < > " and the C0 controls other than TAB, LF, CR.
struct SpecialTable {
  bool text[256] = {};
  bool attr[256] = {};
  constexpr SpecialTable() {
    for (int c = 0; c < 0x20; ++c) {
      if (c != '\t' && c != '\n' && c != '\r') text[c] = attr[c] = true;
    }
    for (unsigned char c : std::string_view("&<>")) text[c] = true;
    for (unsigned char c : std::string_view("&<\"")) attr[c] = true;
    text[0xEF] = attr[0xEF] = true;  // U+FFFE and U+FFFF start with EF BF
  }
};
constexpr SpecialTable kSpecial;

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighs = 0x8080808080808080u;

// A high bit in each byte of `word` that is zero; may also mark a byte above
// a marked one, never misses one.
constexpr uint64_t ZeroBytes(uint64_t word) { return (word - kOnes) & ~word & kHighs; }

// True when one of the eight bytes of `word` may need escaping: a control
// character, "&", "<", `third` ('"' or ">") or EF. Tabs and line ends are
// reported too; the byte loop settles them.
bool MayNeedEscape(uint64_t word, char third) {
  const uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
  return (below_space | ZeroBytes(word ^ (kOnes * '&')) | ZeroBytes(word ^ (kOnes * '<')) |
          ZeroBytes(word ^ (kOnes * static_cast<unsigned char>(third))) |
          ZeroBytes(word ^ (kOnes * 0xEF))) != 0;
}

// True when no byte of `value` needs escaping. Most values are plain numbers
// and names: a long one is tested eight bytes at a time (its last word
// overlapping the one before), a short one against the table.
bool NeedsNoEscape(std::string_view value, const bool* special, char third) {
  const size_t size = value.size();
  const char* const data = value.data();
  if (size < 8) {
    for (size_t i = 0; i < size; ++i) {
      if (special[static_cast<unsigned char>(data[i])]) return false;
    }
    return true;
  }
  uint64_t word;
  for (size_t at = 0; at + 8 < size; at += 8) {
    std::memcpy(&word, data + at, 8);
    if (MayNeedEscape(word, third)) return false;
  }
  std::memcpy(&word, data + size - 8, 8);
  return !MayNeedEscape(word, third);
}

// True when none of the sixteen bytes of `high`:`low` may need escaping (as
// MayNeedEscape): the test of a short value, whose bytes the two words hold,
// some of them twice.
bool WordsNeedNoEscape(uint64_t low, uint64_t high, char third) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
  const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
  __m128i found = _mm_or_si128(controls, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')));
  found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')));
  found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(third)));
  found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xEF))));
  return _mm_movemask_epi8(found) == 0;
#else
  return !MayNeedEscape(low, third) && !MayNeedEscape(high, third);
#endif
}

// Decodes the code point at `s[i]` of valid UTF-8 and advances `i`.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  unsigned char c = s[i];
  if (c < 0x80) return s[i++];
  int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
  char32_t cp = c & (0x7F >> len);
  size_t end = std::min(i + len, s.size());
  for (size_t k = i + 1; k < end; ++k) cp = (cp << 6) | (s[k] & 0x3F);
  i = end;
  return cp;
}

bool IsNameStartChar(char32_t c) {
  return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') ||
         (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
  return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

std::string XmlElementName(std::string_view text) {
  std::string name;
  name.reserve(text.size() + 1);
  size_t i = 0;
  bool first = true;
  while (i < text.size()) {
    size_t start = i;
    char32_t cp = NextCodePoint(text, i);
    if (first && !IsNameStartChar(cp)) name += '_';
    if (IsNameChar(cp)) {
      name.append(text.data() + start, i - start);
    } else if (!first) {  // a first character that is no NameChar is the "_" put in front
      name += '_';
    }
    first = false;
  }
  if (name.empty()) name.push_back('_');
  return name;
}

std::unique_ptr<LineWriter> LineWriter::CreateFile(const std::string& file_name) {
  auto file = std::make_unique<ReplacingFile>(file_name);
  return std::unique_ptr<LineWriter>(new LineWriter(std::move(file), file_name, nullptr));
}

std::unique_ptr<LineWriter> LineWriter::ToDescriptor(FileDescriptor file, const std::string& name) {
  auto direct = std::make_unique<ReplacingFile>(std::move(file), name);
  return std::unique_ptr<LineWriter>(new LineWriter(std::move(direct), name, nullptr));
}

std::unique_ptr<LineWriter> LineWriter::ToMemory(std::string* memory) {
  return std::unique_ptr<LineWriter>(new LineWriter(nullptr, "memory", memory));
}

std::unique_ptr<LineWriter> LineWriter::ToSink(DocumentSink* sink, const LineReader* source) {
  auto writer = std::unique_ptr<LineWriter>(new LineWriter(nullptr, "sink", nullptr));
  writer->sink_ = sink;
  writer->source_ = source;
  return writer;
}

LineWriter::LineWriter(std::unique_ptr<ReplacingFile> file, std::string name, std::string* memory)
    : file_(std::move(file)),
      name_(std::move(name)),
      memory_(memory),
      capacity_(memory ? kMemoryBufferSize : kBufferSize) {
  buffer_.reset(new char[capacity_]);
}

LineWriter::~LineWriter() {
  if (memory_) {
    try {
      Flush();
    } catch (...) {
    }
  } else {
    Discard();
  }
}

void LineWriter::Put(const XmlName& name) { PutRaw(XmlElementName(name.value)); }

inline bool LineWriter::PutShortPlain(std::string_view value, char third) {
  // Nearly every value is a number or a short name of 4 to 16 bytes: it is
  // read as two words (overlapping when shorter than 16 bytes), tested at
  // once and written as the same two words, with no call and no byte loop.
  const size_t size = value.size();
  if (size < 4 || size > 16 || size > capacity_ - used_) return false;
  const char* const from = value.data();
  char* const to = buffer_.get() + used_;
  if (size >= 8) {
    uint64_t low;
    uint64_t high;
    std::memcpy(&low, from, 8);
    std::memcpy(&high, from + size - 8, 8);
    if (!WordsNeedNoEscape(low, high, third)) return false;
    std::memcpy(to, &low, 8);
    std::memcpy(to + size - 8, &high, 8);
  } else {
    uint32_t low;
    uint32_t high;
    std::memcpy(&low, from, 4);
    std::memcpy(&high, from + size - 4, 4);
    const uint64_t word = low | static_cast<uint64_t>(high) << 32;
    if (!WordsNeedNoEscape(word, word, third)) return false;
    std::memcpy(to, &low, 4);
    std::memcpy(to + size - 4, &high, 4);
  }
  used_ += size;
  return true;
}

void LineWriter::Put(const XmlText& text) {
  if (!PutShortPlain(text.value, '>')) PutEscaped(text.value, false);
}

void LineWriter::Put(const XmlAttr& attr) {
  if (!PutShortPlain(attr.value, '"')) PutEscaped(attr.value, true);
}

void LineWriter::PutEscaped(std::string_view value, bool attribute) {
  const bool* special = attribute ? kSpecial.attr : kSpecial.text;
  const char third = attribute ? '"' : '>';
  if (NeedsNoEscape(value, special, third)) {
    PutRaw(value);
    return;
  }
  size_t run = 0;  // start of the bytes not yet written
  for (size_t i = 0; i < value.size(); ++i) {
    unsigned char c = value[i];
    if (!special[c]) continue;
    std::string_view replacement;
    size_t skip = 1;
    switch (c) {
      case '&':
        replacement = "&amp;";
        break;
      case '<':
        replacement = "&lt;";
        break;
      case '"':
        replacement = "&quot;";
        break;
      case '>':
        // Only the ">" that closes "]]>" breaks element content; attributes
        // never see it here.
        if (!(i >= 2 && value[i - 1] == ']' && value[i - 2] == ']')) continue;
        replacement = "&gt;";
        break;
      case 0xEF:
        // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are not XML characters.
        if (i + 2 < value.size() && static_cast<unsigned char>(value[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(value[i + 2]) & 0xFE) == 0xBE) {
          replacement = kReplacement;
          skip = 3;
          break;
        }
        continue;
      default:
        replacement = kReplacement;
        break;  // a forbidden control character
    }
    PutRaw(value.substr(run, i - run));
    PutRaw(replacement);
    i += skip - 1;
    run = i + 1;
  }
  PutRaw(value.substr(run));
}

void LineWriter::NoteLineEnd() { line_ends_.push_back(source_->LineNumber()); }

void LineWriter::WriteOut(std::string_view bytes) {
  if (memory_) {
    memory_->append(bytes);
    return;
  }
  if (sink_) {
    // Every line end noted so far lies in `bytes` or in a piece handed on
    // before: the buffer is written out before a line end is noted.
    sink_->Write(bytes, line_ends_);
    line_ends_.clear();
    return;
  }
  if (!file_) throw RunTimeError::DeviceIOError(name_, "the file is closed");
  try {
    file_->Write(bytes);
  } catch (...) {
    failed_ = true;
    throw;
  }
}

void LineWriter::Flush() {
  if (used_ == 0) return;
  size_t used = used_;
  used_ = 0;  // a failed write is not retried
  flushed_ = true;
  WriteOut(std::string_view(buffer_.get(), used));
}

void LineWriter::Close() {
  Flush();
  if (!file_) return;
  std::unique_ptr<ReplacingFile> file = std::move(file_);
  try {
    file->Commit();
  } catch (...) {
    failed_ = true;
    throw;
  }
}

void LineWriter::Discard() noexcept {
  used_ = 0;
  line_ends_.clear();
  sink_ = nullptr;
  if (!file_) return;
  file_->Discard();
  file_.reset();
}

std::string LineWriter::KeepPartial() noexcept {
  try {
    if (!failed_) Flush();
  } catch (...) {
  }
  used_ = 0;
  if (!file_) return {};
  if (failed_) {  // what was written is cut off at a buffer's edge: not worth keeping
    Discard();
    return {};
  }
  std::string partial = file_->KeepPartial();
  file_.reset();
  return partial;
}
