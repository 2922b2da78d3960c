#include "mapping/core/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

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
  const std::string& description = error.Description();
  switch (error.Number()) {
    case RunTimeError::kDiskFull:
    case RunTimeError::kPermissionDenied:
    case RunTimeError::kPathNotFound:
      return std::string(RunTimeError::KindText(error.Number()));
    case RunTimeError::kDeviceIOError: {
      // "Device I/O error: 'NAME' (REASON)" or "... is on a read-only file system".
      if (description.ends_with("read-only file system")) return WriteFailure(EROFS);
      const size_t open = description.rfind(" (");
      if (open != std::string::npos && description.ends_with(")")) {
        return description.substr(open + 2, description.size() - open - 3);
      }
      return std::string(RunTimeError::KindText(error.Number()));
    }
    default:
      return description;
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

// Writes `bytes` to the file `path` opened with `flags`; 0 or the errno.
int WriteWhole(const std::string& path, int flags, std::string_view bytes) {
  const int fd = ::open(path.c_str(), flags | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int err = 0;
  for (size_t at = 0; at < bytes.size() && err == 0;) {
    const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (put > 0) {
      at += static_cast<size_t>(put);
    } else if (put == 0) {
      err = EIO;
    } else if (errno != EINTR) {
      err = errno;
    }
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

}  // namespace

OutputStream::OutputStream(std::string path, std::string name)
    : path_(std::move(path)), name_(std::move(name)) {
  if (const int err = WriteWhole(path_, O_CREAT | O_TRUNC, {})) {
    throw MapError(name_, 0, "cannot write it: " + WriteFailure(err));
  }
  buffer_.reserve(kBufferBytes);
}

void OutputStream::Write(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= kBufferBytes) Flush();
}

void OutputStream::Close() { Flush(); }

void OutputStream::Flush() {
  if (buffer_.empty()) return;
  if (const int err = WriteWhole(path_, O_APPEND, buffer_)) {
    throw MapError(name_, 0, "cannot write it: " + WriteFailure(err));
  }
  buffer_.clear();
}
