// Buffered writer of the XML document: every line ends with CR LF.
//
// Values taken from the export file go through XmlText{} (element content) or
// XmlAttr{} (attribute values in double quotes), which escape what would break
// the document: "&" and "<" in text, "&", "<" and '"' in attributes, the ">"
// of "]]>", and the control characters that XML 1.0 forbids (written as
// U+FFFD). Every other byte is written as it stands. XmlName{} makes a text a
// valid XML 1.0 element name.
//
// A file is written beside its target and takes the target's place only when
// Close() succeeds (ReplacingFile): a conversion that fails leaves an existing
// target as it was. Write errors are raised by the write of the buffer that
// meets them or, at the latest, by Close().
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class DocumentSink;
class FileDescriptor;
class LineReader;

class ReplacingFile;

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
  // Writes to a new file beside `file_name`, which Close() renames over it
  // (a device such as /dev/null is written directly). Throws the file error of
  // RunTimeError when that file cannot be created.
  static std::unique_ptr<LineWriter> CreateFile(const std::string& file_name);
  // Writes directly to the open `file` (standard output), named `name` in
  // messages.
  static std::unique_ptr<LineWriter> ToDescriptor(FileDescriptor file, const std::string& name);
  // Appends to `*memory`, which must remain live while the writer is used.
  static std::unique_ptr<LineWriter> ToMemory(std::string* memory);
  // Hands each buffered piece to `*sink`, with the line of `*source` that was
  // being read as each line was written. Both must remain live while the
  // writer is used.
  static std::unique_ptr<LineWriter> ToSink(DocumentSink* sink, const LineReader* source);

  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  // A file that was not closed is discarded; memory gets what is buffered.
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

  // Writes out the buffer and puts the file in the target's place; throws on
  // any write error (the target then stays as it was).
  void Close();
  // For a conversion that fails: drops what was written and writes nothing
  // more (a sink sees nothing after the failure); the target stays.
  void Discard() noexcept;
  // For a conversion that fails: writes out the buffer and keeps what was
  // written as TARGET.partial. Returns that name, or the empty text when
  // nothing was kept apart (memory, a sink, a device written directly, or a
  // write that failed: the file is then discarded).
  std::string KeepPartial() noexcept;
  // True once writing to the output failed (disk full, an I/O error).
  bool Failed() const { return failed_; }
  // True while no byte was written.
  bool Empty() const { return used_ == 0 && !flushed_; }

  const std::string& Name() const { return name_; }

 private:
  LineWriter(std::unique_ptr<ReplacingFile> file, std::string name, std::string* memory);

  void NoteLineEnd();

  void Put(std::string_view raw) { PutRaw(raw); }
  void Put(const char* raw) { PutRaw(raw); }
  void Put(const XmlText& text);
  void Put(const XmlAttr& attr);
  void Put(const XmlName& name);
  // Writes `value` when it is 4 to 16 bytes long, needs no escaping and fits
  // in the buffer; false (nothing written) otherwise. `third` is '"' for an
  // attribute, '>' for text.
  bool PutShortPlain(std::string_view value, char third);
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

  std::unique_ptr<ReplacingFile> file_;  // null: memory, or the file is done
  std::string name_;
  std::string* memory_ = nullptr;
  DocumentSink* sink_ = nullptr;
  const LineReader* source_ = nullptr;
  std::vector<long> line_ends_;  // export lines of the buffered line ends
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t used_ = 0;
  bool failed_ = false;
  bool flushed_ = false;  // bytes left the buffer
};

// The valid XML 1.0 element name for `text`: every character that is not a
// NameChar becomes "_", and "_" is put in front when the first character is
// not a NameStartChar (the empty text gives "_").
std::string XmlElementName(std::string_view text);
