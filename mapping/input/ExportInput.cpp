#include "mapping/input/ExportInput.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "common/FileDescriptor.h"
#include "common/RunTimeError.h"
#include "converter/clsConvertRASOutputToXML.h"
#include "mapping/core/MapError.h"
#include "mapping/input/Riz2aroReader.h"

namespace {

// Feeds the converter's document to the reader, and maps each document line
// to the export line it was written for. Only whole lines are pushed, so the
// line map knows every line the parser can be on: the lines of this piece
// and, since the parser may lag behind, of the piece before.
class ConvertedDocument : public DocumentSink {
 public:
  ConvertedDocument(const std::string& path, RiverModelSink& sink)
      : reader_(path, sink, [this](long line) { return ExportLine(line); }) {}

  void Write(std::string_view bytes, std::span<const long> export_lines) override {
    previous_.swap(current_);
    previous_first_ = current_first_;
    current_first_ = previous_first_ + static_cast<long>(previous_.size());
    current_.assign(export_lines.begin(), export_lines.end());
    if (!current_.empty()) last_known_ = current_.back();

    size_t last_end = bytes.rfind('\n');
    if (last_end == std::string_view::npos) {
      tail_.append(bytes);
      return;
    }
    std::string_view whole = bytes.substr(0, last_end + 1);
    if (!tail_.empty()) {
      size_t first_end = whole.find('\n');
      tail_.append(whole.substr(0, first_end + 1));
      reader_.Push(tail_);
      whole.remove_prefix(first_end + 1);
    }
    reader_.Push(whole);
    tail_.assign(bytes.substr(last_end + 1));
  }

  void Finish() {
    reader_.Push(tail_);
    tail_.clear();
    reader_.Finish();
  }

 private:
  long ExportLine(long document_line) const {
    long index = document_line - previous_first_;
    if (index >= 0 && index < static_cast<long>(previous_.size())) return previous_[index];
    index = document_line - current_first_;
    if (index >= 0 && index < static_cast<long>(current_.size())) return current_[index];
    return last_known_;
  }

  Riz2aroReader reader_;
  std::string tail_;  // the bytes after the last line end pushed
  std::vector<long> previous_, current_;
  long previous_first_ = 1, current_first_ = 1;  // document line of each map's first entry
  long last_known_ = 0;
};

// Turns the converter's error about the export's content into the map's form,
// "FILE:LINE: description"; any other error passes unchanged.
[[noreturn]] void ThrowConversionError(const RunTimeError& error, const std::string& path) {
  if (error.HasAppendedContext() && error.ContextFile() == path) {
    throw MapError(path, error.ContextLine(), std::string(error.DescriptionBeforeContext()));
  }
  throw error;
}

}  // namespace

bool IsXmlDocument(const std::string& path) {
  FileDescriptor file = FileDescriptor::OpenForReading(path);
  char buffer[512];
  ssize_t got;
  do {
    got = ::read(file.get(), buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw RunTimeError::DeviceIOError(path, std::strerror(errno));
  std::string_view start(buffer, static_cast<size_t>(got));
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  size_t first = start.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && start[first] == '<';
}

void ReadExport(const std::string& path, RiverModelSink& sink) {
  if (IsXmlDocument(path)) {
    Riz2aroReader::ReadFile(path, sink);
    return;
  }
  ConvertedDocument document(path, sink);
  clsConvertRASOutputToXML converter;
  try {
    converter.ConvertToXMLSink(path, document);
  } catch (const RunTimeError& error) {
    ThrowConversionError(error, path);
  }
  document.Finish();
}
