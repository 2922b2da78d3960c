#include "transformer/LocalFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/RunTimeError.h"

namespace {

// Closes the descriptor on every path out of a read or write.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Hands the descriptor over to the caller.
  int Release() { return std::exchange(fd_, -1); }
  // Closes now and returns close's errno (0 when it succeeded).
  int Close() {
    int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

}  // namespace

int OpenLocalFile(const std::string& name, size_t& size) {
  if (name.empty()) throw RunTimeError::BadFileName(name, "is empty");
  FileDescriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) throw RunTimeError::FromOpenErrno(errno, name);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) throw RunTimeError::DeviceIOError(name, "cannot stat");
  if (S_ISDIR(info.st_mode)) throw RunTimeError::BadFileName(name, "is a folder");
  if (!S_ISREG(info.st_mode)) throw RunTimeError::BadFileName(name, "is not a regular file");
  size = static_cast<size_t>(info.st_size);
  return file.Release();
}

void WriteLocalFile(const std::string& name, std::string_view bytes) {
  if (name.empty()) throw RunTimeError::BadFileName(name, "is empty");
  FileDescriptor file(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) throw RunTimeError::FromOpenErrno(errno, name);
  while (!bytes.empty()) {
    ssize_t put = ::write(file.get(), bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      throw RunTimeError::FromWriteErrno(errno, name);
    }
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  if (int err = file.Close()) throw RunTimeError::FromWriteErrno(err, name);
}
