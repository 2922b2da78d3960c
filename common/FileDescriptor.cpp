#include "common/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "common/RunTimeError.h"

namespace {

// A missing file reads as "file not found" only when its folder exists;
// otherwise the path itself is wrong.
bool FolderExists(const std::string& name) {
  const std::filesystem::path parent = std::filesystem::path(name).parent_path();
  std::error_code ec;
  return parent.empty() || std::filesystem::is_directory(parent, ec);
}

RunTimeError OpenError(int err, const std::string& name) {
  if (err == ENOENT && !FolderExists(name)) return RunTimeError::PathNotFound(name);
  return RunTimeError::FromOpenErrno(err, name);
}

}  // namespace

FileDescriptor FileDescriptor::OpenForReading(const std::string& name, struct stat* info) {
  if (name.empty()) throw RunTimeError::EmptyFileName();
  FileDescriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen()) throw OpenError(errno, name);
  struct stat own_info {};
  if (info == nullptr) info = &own_info;
  if (::fstat(file.get(), info) != 0) throw RunTimeError::DeviceIOError(name, "cannot stat");
  if (S_ISDIR(info->st_mode)) throw RunTimeError::BadFileName(name, "is a folder");
  return file;
}

FileDescriptor FileDescriptor::CreateForWriting(const std::string& name) {
  if (name.empty()) throw RunTimeError::EmptyFileName();
  FileDescriptor file(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.IsOpen()) throw OpenError(errno, name);
  return file;
}

int FileDescriptor::Close() {
  if (fd_ < 0) return 0;
  int result = ::close(std::exchange(fd_, -1));
  return result == 0 ? 0 : errno;
}

void FileDescriptor::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

void WriteAll(int fd, const char* bytes, size_t size, const std::string& name) {
  while (size > 0) {
    ssize_t put = ::write(fd, bytes, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw RunTimeError::FromWriteErrno(errno, name);
    }
    bytes += put;
    size -= static_cast<size_t>(put);
  }
}
