#include "converter/LineReader.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/FileDescriptor.h"
#include "common/RunTimeError.h"

namespace {

constexpr size_t kBufferSize = 256 * 1024;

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

// Every line is tested, so eight bytes at a time.
bool HasHighByte(std::string_view text) {
  const char* next = text.data();
  size_t left = text.size();
  uint64_t seen = 0;
  for (; left >= 8; next += 8, left -= 8) {
    uint64_t word;
    std::memcpy(&word, next, 8);
    seen |= word;
  }
  for (; left > 0; ++next, --left) seen |= static_cast<unsigned char>(*next);
  return (seen & 0x8080808080808080u) != 0;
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

std::unique_ptr<LineReader> LineReader::FromMemory(std::string_view content, std::string name) {
  auto reader = std::unique_ptr<LineReader>(new LineReader(-1, std::move(name)));
  reader->data_ = content.data();
  reader->end_ = content.size();
  reader->eof_ = true;
  return reader;
}

LineReader::LineReader(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
  if (fd_ >= 0) {
    capacity_ = kBufferSize;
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
  if (end_ == capacity_) {  // one line fills the buffer: grow it
    capacity_ *= 2;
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
  size_t scanned = begin_;
  for (;;) {
    const void* nl = std::memchr(data_ + scanned, '\n', end_ - scanned);
    if (nl) {
      size_t pos = static_cast<const char*>(nl) - data_;
      std::string_view raw(data_ + begin_, pos - begin_);
      begin_ = pos + 1;
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      ++line_number_;
      return Decode(raw);
    }
    size_t offset = end_ - begin_;  // Fill() moves the unread bytes to the front
    if (!Fill()) break;
    scanned = offset;
  }
  // The last line has no line end.
  std::string_view raw(data_ + begin_, end_ - begin_);
  begin_ = end_;
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  ++line_number_;
  return Decode(raw);
}

std::string_view LineReader::Decode(std::string_view raw) {
  if (!HasHighByte(raw) || IsValidUtf8(raw)) return raw;
  decoded_.clear();
  AppendWindows1252AsUtf8(raw, decoded_);
  return decoded_;
}
