// Buffered reader of the export file, one line at a time.
//
// Lines end at LF, CR LF or a lone CR; the line end is not part of the line.
// A UTF-8 byte-order mark at the very start is skipped. A line that is valid
// UTF-8 is returned as it is; any other line is decoded from Windows-1252 into
// UTF-8. Reads from a file or, for tests, from memory.
//
// A line may hold at most kMaxLineBytes bytes, as read and as decoded: a
// longer one is no line of a text export file (a binary file or a device given
// by mistake), and reading it raises Overflow naming the line, so memory stays
// bounded on any input.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class FileDescriptor;

class LineReader {
 public:
  // The size of one read from a file.
  static constexpr size_t kBufferBytes = 256 * 1024;
  // The longest line accepted, and how the error message names it.
  static constexpr size_t kMaxLineBytes = 16 * 1024 * 1024;
  static constexpr const char* kMaxLineText = "16 MiB";

  // Opens `file_name` for reading. Throws the file error of RunTimeError
  // (file not found, path not found, permission denied, bad file name).
  static std::unique_ptr<LineReader> OpenFile(const std::string& file_name);
  // Reads the open `file` (standard input, a waited-for pipe), named `name`
  // in messages, after `first_bytes` (at most kBufferBytes) that the caller
  // already read from it: a stream cannot be read twice.
  static std::unique_ptr<LineReader> FromDescriptor(FileDescriptor file, std::string name,
                                                    std::string_view first_bytes = {});
  // Reads `content`, which must remain live while the reader is used.
  static std::unique_ptr<LineReader> FromMemory(std::string_view content,
                                                std::string name = "memory");

  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  // True when no line is left.
  bool AtEnd();
  // The next line, without its line end. The view stays valid until the next
  // call. Throws InputPastEndOfFile when no line is left, Overflow (naming
  // the line and the file) for a line longer than kMaxLineBytes, and
  // DeviceIOError when reading fails.
  std::string_view ReadLine();

  // Number of the line last read (1 for the first line), 0 before any.
  long LineNumber() const { return line_number_; }
  const std::string& Name() const { return name_; }

 private:
  LineReader(int fd, std::string name);

  bool Fill();  // false at the end of the input
  // The first CR or LF at or after `from`, or end_ when there is none. Sets
  // `high` when a byte before it has its high bit set (the one pass over the
  // line also tells whether it is plain ASCII).
  size_t NextLineEnd(size_t from, bool& high) const;
  std::string_view TakeLine(size_t length, size_t next, bool high);
  // `raw`, which holds a byte above 0x7F, as UTF-8.
  std::string_view Decode(std::string_view raw);

  int fd_ = -1;  // -1: memory
  std::string name_;
  std::unique_ptr<char[]> storage_;
  size_t capacity_ = 0;
  const char* data_ = nullptr;  // the buffer (file) or the content (memory)
  size_t begin_ = 0;            // first unread byte
  size_t end_ = 0;              // end of valid bytes
  bool eof_ = false;
  bool first_read_ = true;
  long line_number_ = 0;
  std::string decoded_;  // Windows-1252 lines decoded into UTF-8
};

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view text);
// Appends the UTF-8 form of the Windows-1252 bytes of `text` to `out`.
void AppendWindows1252AsUtf8(std::string_view text, std::string& out);
