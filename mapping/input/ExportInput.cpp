#include "mapping/input/ExportInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "common/FileDescriptor.h"
#include "common/ProgramName.h"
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

// How far a regular file has been read: its offset from where the reading
// began against its size. Measures nothing for a pipe or a terminal, which
// have no size.
class ReadMeter {
 public:
  ReadMeter() = default;
  ReadMeter(int fd, const ReadProgress& progress) {
    struct stat info;
    if (!progress || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
    start_ = ::lseek(fd, 0, SEEK_CUR);
    if (start_ < 0) return;
    size_ = info.st_size;
    progress_ = &progress;
  }

  bool Measures() const { return progress_ != nullptr; }
  // The file's offset is now `offset`.
  void At(off_t offset) const {
    if (!Measures()) return;
    const off_t length = size_ - start_;
    (*progress_)(length <= 0 ? 1.0
                             : std::clamp(static_cast<double>(offset - start_) / length, 0.0, 1.0));
  }
  void Done() const {
    if (Measures()) (*progress_)(1.0);
  }
  off_t Start() const { return start_; }

 private:
  const ReadProgress* progress_ = nullptr;
  off_t start_ = 0, size_ = 0;
};

// The input, open, with its first bytes already read.
struct Input {
  FileDescriptor file;
  std::string name;  // for messages
  std::string first;
  ReadMeter meter;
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

Input OpenInput(const std::string& path, const ReadProgress& progress) {
  Input input;
  if (path == "-") {
    // Its own descriptor, so that closing it leaves standard input open.
    input.file = FileDescriptor(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!input.file.IsOpen()) throw RunTimeError::FromOpenErrno(errno, kStandardInputName);
    input.name = kStandardInputName;
  } else {
    // A named pipe is waited on until its writer comes, and the wait is said.
    auto waiting = [&path] {
      const std::string text = ProgramName() + ": waiting for a writer on the named pipe '" + path +
                               "' (Ctrl-C stops)\n";
      std::fputs(text.c_str(), stderr);
      std::fflush(stderr);
    };
    input.file = FileDescriptor::OpenInput(path, waiting);
    input.name = path;
  }
  input.meter = ReadMeter(input.file.get(), progress);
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
  // `position` (when open) shares the offset of the converter's input, so
  // that `meter` is told how far the converter has read.
  ConvertedDocument(const std::string& name, RiverModelSink& sink, const ReadMeter& meter,
                    FileDescriptor position)
      : reader_(name, sink, [this](long line) { return ExportLine(line); }),
        meter_(meter),
        position_(std::move(position)) {}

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
    if (position_.IsOpen()) meter_.At(::lseek(position_.get(), 0, SEEK_CUR));
  }

  void Finish() {
    reader_.Push(tail_);
    tail_.clear();
    reader_.Finish();
    meter_.Done();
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
  const ReadMeter& meter_;
  FileDescriptor position_;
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
  off_t offset = input.meter.Start() + static_cast<off_t>(input.first.size());
  input.meter.At(offset);
  std::vector<char> buffer(kPieceBytes);
  while (size_t got = ReadUpTo(input, buffer.data(), buffer.size())) {
    reader.Push(std::string_view(buffer.data(), got));
    offset += static_cast<off_t>(got);
    input.meter.At(offset);
  }
  reader.Finish();
  input.meter.Done();
  WarnAboutFarCoordinates(reader, input.name, warnings);
}

void ConvertExport(Input& input, RiverModelSink& sink, Warnings* warnings) {
  FileDescriptor position;
  if (input.meter.Measures()) {
    position = FileDescriptor(::fcntl(input.file.get(), F_DUPFD_CLOEXEC, 0));
  }
  ConvertedDocument document(input.name, sink, input.meter, std::move(position));
  clsConvertRASOutputToXML converter;
  // Files that other programs write in the export's grammar (to build a
  // model from) give vertices as "x, y, NULL": the missing values become no
  // values, not a failure.
  converter.SetVertexFields(clsConvertRASOutputToXML::VertexFields::kMissingAsEmpty);
  try {
    converter.ConvertToXMLSink(std::move(input.file), input.name, input.first, document);
  } catch (const RunTimeError& error) {
    ThrowConversionError(error, input.name);
  }
  document.Finish();
  WarnAboutFarCoordinates(document.Reader(), input.name, warnings);
}

}  // namespace

void ReadExport(const std::string& path, RiverModelSink& sink, Warnings* warnings,
                const ReadProgress& progress) {
  Input input = OpenInput(path, progress);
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
