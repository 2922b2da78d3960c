// Buffered writer of the XML document: every line ends with CR LF.
//
// Values taken from the export file go through XmlText{} (element content) or
// XmlAttr{} (attribute values in double quotes), which escape what would break
// the document: "&" and "<" in text, "&", "<" and '"' in attributes, the ">"
// of "]]>", and the control characters that XML 1.0 forbids (written as
// U+FFFD). Every other byte is written as it stands. XmlName{} makes a text a
// valid XML 1.0 element name.
//
// Write errors are raised when they happen or, at the latest, by Close().
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class DocumentSink;
class LineReader;

struct XmlText {
  std::string_view value;
};
struct XmlAttr {
  std::string_view value;
};
struct XmlName {
  std::string_view value;
};

class LineWriter {
 public:
  // Creates `file_name` or empties it. Throws the file error of RunTimeError.
  static std::unique_ptr<LineWriter> CreateFile(const std::string& file_name);
  // Appends to `*memory`, which must remain live while the writer is used.
  static std::unique_ptr<LineWriter> ToMemory(std::string* memory);
  // Hands each buffered piece to `*sink`, with the line of `*source` that was
  // being read as each line was written. Both must remain live while the
  // writer is used.
  static std::unique_ptr<LineWriter> ToSink(DocumentSink* sink, const LineReader* source);

  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  // Flushes what is buffered, ignoring errors (Close() reports them).
  ~LineWriter();

  // Writes the parts, then CR LF. Plain string views are written as they
  // stand; XmlText, XmlAttr and XmlName parts are escaped as described above.
  template <typename... Parts>
  void Line(const Parts&... parts) {
    (Put(parts), ...);
    PutRaw("\r\n");
    if (source_) NoteLineEnd();
  }
  void WriteLine(std::string_view text) { Line(text); }

  // Writes out the buffer and closes the file; throws on any write error.
  void Close();
  // Writes out the buffer and closes the file, ignoring errors: used when a
  // conversion already fails, so that the lines written so far are kept.
  void CloseQuietly() noexcept;
  // Drops what is buffered and writes nothing more: a sink sees nothing of a
  // conversion after its failure.
  void Discard() noexcept;

  const std::string& Name() const { return name_; }

 private:
  LineWriter(int fd, std::string name, std::string* memory);

  void NoteLineEnd();

  void Put(std::string_view raw) { PutRaw(raw); }
  void Put(const char* raw) { PutRaw(raw); }
  void Put(const XmlText& text);
  void Put(const XmlAttr& attr);
  void Put(const XmlName& name);
  void PutEscaped(std::string_view value, bool attribute);

  void PutRaw(std::string_view raw) {
    if (raw.size() > capacity_ - used_) {
      Flush();
      if (raw.size() > capacity_) {
        WriteOut(raw);
        return;
      }
    }
    // An empty view may carry a null pointer, which memcpy must not get.
    if (raw.empty()) return;
    std::memcpy(buffer_.get() + used_, raw.data(), raw.size());
    used_ += raw.size();
  }
  void Flush();
  void WriteOut(std::string_view bytes);

  int fd_ = -1;
  std::string name_;
  std::string* memory_ = nullptr;
  DocumentSink* sink_ = nullptr;
  const LineReader* source_ = nullptr;
  std::vector<long> line_ends_;  // export lines of the buffered line ends
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t used_ = 0;
};

// The valid XML 1.0 element name for `text`: every character that is not a
// NameChar becomes "_", and "_" is put in front when the first character is
// not a NameStartChar (the empty text gives "_").
std::string XmlElementName(std::string_view text);
