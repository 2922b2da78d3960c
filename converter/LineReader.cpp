#include "converter/LineReader.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/FileDescriptor.h"
#include "common/RunTimeError.h"

namespace {

// A line of kMaxLineBytes and its CR LF fit; one byte more is an error.
constexpr size_t kMaxCapacity = LineReader::kMaxLineBytes + 2;

// Windows-1252 code points for the bytes 0x80..0x9F; the five unassigned
// bytes map to the C1 control of the same number, as Windows does.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The length of AppendWindows1252AsUtf8's result for `text`.
size_t Windows1252AsUtf8Size(std::string_view text) {
  size_t size = 0;
  for (unsigned char c : text) {
    size += c < 0x80 ? 1 : c >= 0xA0 || kHighControls[c - 0x80] < 0x800 ? 2 : 3;
  }
  return size;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    char32_t min;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

void AppendWindows1252AsUtf8(std::string_view text, std::string& out) {
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0xA0) {
      AppendUtf8(kHighControls[c - 0x80], out);
    } else {
      AppendUtf8(c, out);
    }
  }
}

std::unique_ptr<LineReader> LineReader::OpenFile(const std::string& file_name) {
  FileDescriptor file = FileDescriptor::OpenForReading(file_name);
  return std::unique_ptr<LineReader>(new LineReader(file.Release(), file_name));
}

std::unique_ptr<LineReader> LineReader::FromDescriptor(FileDescriptor file, std::string name,
                                                       std::string_view first_bytes) {
  auto reader = std::unique_ptr<LineReader>(new LineReader(file.Release(), std::move(name)));
  if (first_bytes.size() > reader->capacity_) {
    throw RunTimeError::InvalidProcedureCall("more first bytes than a buffer holds");
  }
  // An empty view may hold no pointer at all, which memcpy must not be given.
  if (!first_bytes.empty()) {
    std::memcpy(reader->storage_.get(), first_bytes.data(), first_bytes.size());
  }
  reader->end_ = first_bytes.size();
  return reader;
}

std::unique_ptr<LineReader> LineReader::FromMemory(std::string_view content, std::string name) {
  auto reader = std::unique_ptr<LineReader>(new LineReader(-1, std::move(name)));
  reader->data_ = content.data();
  reader->end_ = content.size();
  reader->eof_ = true;
  return reader;
}

LineReader::LineReader(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
  if (fd_ >= 0) {
    capacity_ = kBufferBytes;
    storage_.reset(new char[capacity_]);
    data_ = storage_.get();
  }
}

LineReader::~LineReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool LineReader::Fill() {
  if (eof_) return false;
  char* buf = storage_.get();
  if (begin_ > 0) {  // keep the unread tail at the front
    std::memmove(buf, buf + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_) {  // one line fills the buffer: grow it, up to the limit
    capacity_ = capacity_ * 2 >= kMaxLineBytes ? kMaxCapacity : capacity_ * 2;
    std::unique_ptr<char[]> bigger(new char[capacity_]);
    std::memcpy(bigger.get(), buf, end_);
    storage_ = std::move(bigger);
    buf = storage_.get();
    data_ = buf;
  }
  for (;;) {
    ssize_t got = ::read(fd_, buf + end_, capacity_ - end_);
    if (got > 0) {
      end_ += static_cast<size_t>(got);
      return true;
    }
    if (got == 0) {
      eof_ = true;
      return false;
    }
    if (errno != EINTR) throw RunTimeError::DeviceIOError(name_, std::strerror(errno));
  }
}

size_t LineReader::NextLineEnd(size_t from, bool& high) const {
  const char* next = data_ + from;
  const char* const end = data_ + end_;
  // Every byte of the file passes here once: the line ends and the high bits
  // are found in the same pass, sixteen bytes at a time where SSE2 is there
  // (always on x86-64), else eight.
#if defined(__SSE2__)
  const __m128i lf16 = _mm_set1_epi8('\n');
  const __m128i cr16 = _mm_set1_epi8('\r');
  for (; end - next >= 16; next += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next));
    const auto ends = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, lf16), _mm_cmpeq_epi8(bytes, cr16))));
    const auto highs = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    if (ends != 0) {
      const int at = std::countr_zero(ends);
      if ((highs & ((1u << at) - 1)) != 0) high = true;
      return static_cast<size_t>(next - data_) + static_cast<size_t>(at);
    }
    if (highs != 0) high = true;
  }
#endif
  // A byte equal to CR or LF gives a zero byte after the XOR, and the lowest
  // zero byte is found exactly (carries only run upwards, past it).
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - next >= 8; next += 8) {
      uint64_t word;
      std::memcpy(&word, next, 8);
      const uint64_t lf = word ^ (kOnes * '\n');
      const uint64_t cr = word ^ (kOnes * '\r');
      const uint64_t found = (((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHighs;
      if (found) {
        // The high bits of the bytes before the line end.
        if ((word & kHighs & ((found & (0 - found)) - 1)) != 0) high = true;
        return static_cast<size_t>(next - data_) + std::countr_zero(found) / 8;
      }
      if ((word & kHighs) != 0) high = true;
    }
  }
  for (; next < end; ++next) {
    if (*next == '\n' || *next == '\r') break;
    if (static_cast<unsigned char>(*next) >= 0x80) high = true;
  }
  return static_cast<size_t>(next - data_);
}

bool LineReader::AtEnd() {
  if (first_read_) {
    first_read_ = false;
    while (end_ - begin_ < 3 && Fill()) {
    }
    if (end_ - begin_ >= 3 && std::memcmp(data_ + begin_, "\xEF\xBB\xBF", 3) == 0) begin_ += 3;
  }
  if (begin_ < end_) return false;
  return !Fill() && begin_ >= end_;
}

std::string_view LineReader::ReadLine() {
  if (AtEnd()) throw RunTimeError::InputPastEndOfFile();
  size_t scanned = begin_;  // no line end lies before it
  bool high = false;        // a byte before `scanned` is above 0x7F
  for (;;) {
    const size_t stop = NextLineEnd(scanned, high);
    if (stop - begin_ > kMaxLineBytes) {
      throw RunTimeError::LineTooLong(line_number_ + 1, name_, kMaxLineText);
    }
    if (stop < end_) {
      if (data_[stop] == '\n') return TakeLine(stop - begin_, stop + 1, high);
      // A CR: with the LF after it, when there is one. A CR that is the last
      // byte read so far waits for the next read to tell.
      if (stop + 1 < end_) return TakeLine(stop - begin_, stop + (data_[stop + 1] == '\n' ? 2 : 1), high);
      if (eof_) return TakeLine(stop - begin_, stop + 1, high);
    } else if (eof_) {
      return TakeLine(end_ - begin_, end_, high);  // the last line has no line end
    }
    const size_t offset = stop - begin_;  // Fill() moves the unread bytes to the front
    Fill();
    scanned = begin_ + offset;
  }
}

std::string_view LineReader::TakeLine(size_t length, size_t next, bool high) {
  std::string_view raw(data_ + begin_, length);
  begin_ = next;
  std::string_view line = high ? Decode(raw) : raw;
  ++line_number_;
  return line;
}

std::string_view LineReader::Decode(std::string_view raw) {
  if (IsValidUtf8(raw)) return raw;
  // Decoding takes up to three bytes per byte: the limit holds for the text.
  if (raw.size() > kMaxLineBytes / 3 && Windows1252AsUtf8Size(raw) > kMaxLineBytes) {
    throw RunTimeError::LineTooLong(line_number_ + 1, name_, kMaxLineText);
  }
  decoded_.clear();
  AppendWindows1252AsUtf8(raw, decoded_);
  return decoded_;
}
