/*
 * Turns the system's file calls into owned descriptors and their refusals into a RunTimeError. The
 * opening functions put the result in a FileDescriptor first and test it afterwards, so a later
 * throw closes it on the way out. Where errno decides the error, it is read before anything else
 * can change it. Close, Sync and SyncToDisk return an errno instead of throwing, which leaves the
 * choice to the caller.
 */
#include "common/FileDescriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "common/RunTimeError.h"

namespace {

// A missing file reads as "file not found" only when its folder exists;
// otherwise the path itself is wrong.
bool FolderExists(const std::string& name) {
  // "in.txt" has an empty parent, the current folder, which counts as existing; "data/in.txt" asks
  // for "data". With ec, a failed lookup gives false instead of an exception.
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
  // Opening a folder read-only succeeds, so only its status gives it away; an open for writing is
  // refused with EISDIR, which FromOpenErrno maps.
  if (S_ISDIR(info->st_mode)) throw RunTimeError::BadFileName(name, "is a folder");
  return file;
}

FileDescriptor FileDescriptor::CreateForWriting(const std::string& name, mode_t mode) {
  if (name.empty()) throw RunTimeError::EmptyFileName();
  FileDescriptor file(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!file.IsOpen()) throw OpenError(errno, name);
  return file;
}

FileDescriptor FileDescriptor::OpenForAppending(const std::string& name) {
  if (name.empty()) throw RunTimeError::EmptyFileName();
  // Without O_CREAT a missing file is an error, not a new empty file.
  FileDescriptor file(::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (!file.IsOpen()) throw OpenError(errno, name);
  return file;
}

FileDescriptor FileDescriptor::OpenTemporaryIn(const std::string& folder) {
  if (folder.empty()) throw RunTimeError::EmptyFileName();
  FileDescriptor file(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  // A file system without unnamed files gets a named one, removed at once;
  // its failure is the one reported.
  if (!file.IsOpen()) {
    // mkostemp writes the chosen letters over the X's in place, so the unlink below gets the real
    // name.
    std::string name = folder + "/.vadrel-scratch-XXXXXX";
    file = FileDescriptor(::mkostemp(name.data(), O_CLOEXEC));
    if (!file.IsOpen()) {
      const int err = errno;
      if (err == ENOENT || err == ENOTDIR) throw RunTimeError::PathNotFound(folder);
      throw RunTimeError::FromOpenErrno(err, folder);
    }
    ::unlink(name.c_str());
  }
  return file;
}

FileDescriptor FileDescriptor::OpenFolder(const std::string& name) {
  if (name.empty()) throw RunTimeError::EmptyFileName();
  FileDescriptor folder(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.IsOpen()) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) throw RunTimeError::PathNotFound(name);
    throw RunTimeError::FromOpenErrno(err, name);
  }
  return folder;
}

FileDescriptor FileDescriptor::Standard(int fd, const std::string& name) {
  // The duplicate gets the lowest free number from 3 up, so it cannot land on 0, 1 or 2 when one
  // of those is closed.
  FileDescriptor copy(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
  if (!copy.IsOpen()) throw RunTimeError::DeviceIOError(name, "the stream is closed");
  return copy;
}

FileDescriptor FileDescriptor::OpenInput(const std::string& name,
                                         const std::function<void()>& waiting) {
  struct stat info {};
  // An empty name or a failed stat also goes to OpenForReading, which reports it by the usual
  // rule.
  if (name.empty() || ::stat(name.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) {
    return OpenForReading(name);
  }
  // Opened without waiting, a FIFO reads as empty while no writer has come;
  // poll() waits until one has written or closed it.
  FileDescriptor file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.IsOpen()) throw OpenError(errno, name);
  pollfd ready{file.get(), POLLIN, 0};
  int got = ::poll(&ready, 1, 0);
  if (got == 0) {
    if (waiting) waiting();
    do {
      got = ::poll(&ready, 1, -1);
    } while (got < 0 && errno == EINTR);
  }
  if (got < 0) throw RunTimeError::DeviceIOError(name, "cannot wait for the pipe");
  // Back to blocking mode: otherwise a read while the writer pauses would fail with EAGAIN instead
  // of waiting.
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    throw RunTimeError::DeviceIOError(name, "cannot read the pipe");
  }
  return file;
}

int FileDescriptor::Close() {
  if (fd_ < 0) return 0;
  // fd_ becomes -1 whatever close returns, so the destructor cannot close the number again when it
  // may already belong to another file.
  int result = ::close(std::exchange(fd_, -1));
  return result == 0 ? 0 : errno;
}

int FileDescriptor::Sync() { return ::fsync(fd_) == 0 ? 0 : errno; }

// The result of close is dropped here, on destruction and move assignment; a writer that must know
// of a late write error calls Close() first.
void FileDescriptor::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

void WriteAll(int fd, const char* bytes, size_t size, const std::string& name) {
  // With 10 bytes to write and 4 taken, the next turn offers the remaining 6 from 4 bytes further
  // on; a size of 0 writes nothing.
  while (size > 0) {
    ssize_t put = ::write(fd, bytes, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw RunTimeError::FromWriteErrno(errno, name);
    }
    // A write that takes nothing would be tried forever.
    if (put == 0) throw RunTimeError::FromWriteErrno(EIO, name);
    bytes += put;
    size -= static_cast<size_t>(put);
  }
}

int SyncToDisk(const std::string& name) {
  FileDescriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen()) return errno;
  const int err = file.Sync();
  file.Close();
  return err;
}
