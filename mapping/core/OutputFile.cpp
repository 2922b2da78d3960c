/*
 * Writes output bytes to disk and turns each failure into a MapError that carries the name given
 * for messages, not the path written. A whole file goes through ReplacingFile, while an
 * OutputStream creates its file empty, gathers bytes in memory and reopens the file to append
 * whenever the buffer is full. What is still in the buffer after the last Write reaches the file
 * only through Close.
 */
#include "mapping/core/OutputFile.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/FileDescriptor.h"
#include "common/ReplacingFile.h"
#include "common/RunTimeError.h"
#include "mapping/core/MapError.h"

std::string WriteFailure(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      return std::string(RunTimeError::KindText(RunTimeError::kDiskFull));
    case EACCES:
    case EPERM:
      return std::string(RunTimeError::KindText(RunTimeError::kPermissionDenied));
    case EROFS:
      return "Read-only file system";
    default:
      return std::strerror(err);
  }
}

std::string WriteFailure(const RunTimeError& error) {
  switch (error.Number()) {
    case RunTimeError::kDiskFull:
    case RunTimeError::kPermissionDenied:
    case RunTimeError::kPathNotFound:
      return std::string(RunTimeError::KindText(error.Number()));
    case RunTimeError::kDeviceIOError:
      // The system's own reason ("Read-only file system", "Input/output error").
      if (error.SystemError() != 0) return WriteFailure(error.SystemError());
      return std::string(RunTimeError::KindText(error.Number()));
    default:
      return error.Description();
  }
}

void WriteOutputFile(const std::string& path, const std::string& name, std::string_view bytes) {
  try {
    ReplacingFile file(path);
    file.Write(bytes);
    file.Commit();
  } catch (const RunTimeError& error) {
    throw MapError(name, 0, "cannot write it: " + WriteFailure(error));
  }
}

namespace {

// Writes `bytes` to the file `path`, created (or emptied) or appended to;
// throws MapError naming `name` with the reason.
void WriteWhole(const std::string& path, const std::string& name, bool create,
                std::string_view bytes) {
  try {
    FileDescriptor file =
        create ? FileDescriptor::CreateForWriting(path, 0644) : FileDescriptor::OpenForAppending(path);
    WriteAll(file.get(), bytes.data(), bytes.size(), path);
    // Closing can report a write error that the writes did not; thrown here, it gets the same
    // message from the catch below.
    if (const int err = file.Close()) throw RunTimeError::FromWriteErrno(err, path);
  } catch (const RunTimeError& error) {
    throw MapError(name, 0, "cannot write it: " + WriteFailure(error));
  }
}

}  // namespace

OutputStream::OutputStream(std::string path, std::string name)
    : path_(std::move(path)), name_(std::move(name)) {
  // Flush only appends, so the file has to exist and be empty first; a path that cannot be written
  // also fails here, before any bytes are gathered.
  WriteWhole(path_, name_, true, {});
  buffer_.reserve(kBufferBytes);
}

void OutputStream::Write(std::string_view bytes) {
  buffer_.append(bytes);
  // A piece is never split: 65000 bytes held and 1000 more make 66000, above 65536, and all go out
  // in one append.
  if (buffer_.size() >= kBufferBytes) Flush();
}

void OutputStream::Close() { Flush(); }

void OutputStream::Flush() {
  if (buffer_.empty()) return;
  WriteWhole(path_, name_, false, buffer_);
  buffer_.clear();
}
