#include "mapping/input/ExportInput.h"

#include <fcntl.h>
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
#include "mapping/core/Warnings.h"
#include "mapping/input/Riz2aroReader.h"

namespace {

// How much is read before deciding what the input is, and then each time.
constexpr size_t kFirstBytes = 4096;
constexpr size_t kPieceBytes = 256 * 1024;

constexpr const char* kWhatExportIs =
    "EXPORT must be a GIS export file of the river model (.sdf) or the RIZ2ARO document "
    "that Vadrel writes of one (.xml)";

// The input, open, with its first bytes already read.
struct Input {
  FileDescriptor file;
  std::string name;  // for messages
  std::string first;
};

// Reads into `buffer` up to its size; fewer bytes only at the end of the input.
size_t ReadUpTo(const Input& input, char* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(input.file.get(), buffer + got, size - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw RunTimeError::DeviceIOError(input.name, std::strerror(errno));
    }
    got += static_cast<size_t>(n);
  }
  return got;
}

Input OpenInput(const std::string& path) {
  Input input;
  if (path == "-") {
    // Its own descriptor, so that closing it leaves standard input open.
    input.file = FileDescriptor(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!input.file.IsOpen()) throw RunTimeError::FromOpenErrno(errno, kStandardInputName);
    input.name = kStandardInputName;
  } else {
    input.file = FileDescriptor::OpenForReading(path);
    input.name = path;
  }
  input.first.resize(kFirstBytes);
  input.first.resize(ReadUpTo(input, input.first.data(), kFirstBytes));
  return input;
}

enum class InputKind { kDocument, kExport, kDatabase, kBinary };

InputKind KindOf(std::string_view start) {
  if (start.starts_with(std::string_view("SQLite format 3\0", 16))) return InputKind::kDatabase;
  if (start.find('\0') != std::string_view::npos) return InputKind::kBinary;
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  size_t first = start.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && start[first] == '<') return InputKind::kDocument;
  return InputKind::kExport;
}

// Feeds the converter's document to the reader, and maps each document line
// to the export line it was written for. Only whole lines are pushed, so the
// line map knows every line the parser can be on: the lines of this piece
// and, since the parser may lag behind, of the piece before.
class ConvertedDocument : public DocumentSink {
 public:
  ConvertedDocument(const std::string& name, RiverModelSink& sink)
      : reader_(name, sink, [this](long line) { return ExportLine(line); }) {}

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

  const Riz2aroReader& Reader() const { return reader_; }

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
// "FILE:LINE: description", and a file without any section into what EXPORT
// must be; any other error passes unchanged.
[[noreturn]] void ThrowConversionError(const RunTimeError& error, const std::string& name) {
  if (error.HasAppendedContext() && error.ContextFile() == name) {
    throw MapError(name, error.ContextLine(), std::string(error.DescriptionBeforeContext()));
  }
  if (error.Number() == RunTimeError::kInputPastEndOfFile && error.ContextFile() == name) {
    throw MapError(name, 0, std::string("holds no export section: ") + kWhatExportIs);
  }
  throw error;
}

void WarnAboutFarCoordinates(const Riz2aroReader& reader, const std::string& name,
                             Warnings* warnings) {
  const Riz2aroReader::FarCoordinates& far = reader.Far();
  if (warnings == nullptr || far.count == 0) return;
  warnings->Add(name, far.first_line,
                std::to_string(far.count) +
                    (far.count == 1 ? " coordinate is" : " coordinates are") +
                    " beyond ±1e15 (the first on this line), farther than any map reaches: "
                    "written as they are; is the export corrupt?");
}

void ReadDocument(Input& input, RiverModelSink& sink, Warnings* warnings) {
  Riz2aroReader reader(input.name, sink);
  reader.Push(input.first);
  std::vector<char> buffer(kPieceBytes);
  while (size_t got = ReadUpTo(input, buffer.data(), buffer.size())) {
    reader.Push(std::string_view(buffer.data(), got));
  }
  reader.Finish();
  WarnAboutFarCoordinates(reader, input.name, warnings);
}

void ConvertExport(Input& input, RiverModelSink& sink, Warnings* warnings) {
  ConvertedDocument document(input.name, sink);
  clsConvertRASOutputToXML converter;
  try {
    converter.ConvertToXMLSink(std::move(input.file), input.name, input.first, document);
  } catch (const RunTimeError& error) {
    ThrowConversionError(error, input.name);
  }
  document.Finish();
  WarnAboutFarCoordinates(document.Reader(), input.name, warnings);
}

}  // namespace

void ReadExport(const std::string& path, RiverModelSink& sink, Warnings* warnings) {
  Input input = OpenInput(path);
  switch (KindOf(input.first)) {
    case InputKind::kDocument:
      ReadDocument(input, sink, warnings);
      return;
    case InputKind::kExport:
      ConvertExport(input, sink, warnings);
      return;
    case InputKind::kDatabase:
      throw MapError(input.name, 0,
                     std::string("is an SQLite database (a GeoPackage?), not an export file: ") +
                         kWhatExportIs);
    case InputKind::kBinary:
      throw MapError(input.name, 0,
                     std::string("holds binary data, not an export file: ") + kWhatExportIs);
  }
}
