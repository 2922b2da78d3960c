// An open file, closed on every path out, and the one rule by which the three
// programs open files and turn the system's refusal into a RunTimeError.
//
// The rule, for reading and for writing alike:
//   - an empty name: BadFileName ("the name is empty");
//   - a folder given as a file: BadFileName ("is a folder");
//   - a folder of the path that does not exist, or that is not a folder:
//     PathNotFound; a file that does not exist (its folder does): FileNotFound;
//   - any other refusal: RunTimeError::FromOpenErrno (PermissionDenied, ...).
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <utility>

class FileDescriptor {
 public:
  // Opens the existing file `name` for reading; `info`, when given, receives
  // its status (size, kind). Devices and pipes are opened too: callers that
  // need a regular file check `info`.
  static FileDescriptor OpenForReading(const std::string& name, struct stat* info = nullptr);
  // Creates `name`, or empties it when it exists, for writing; a new file
  // gets `mode` less the umask.
  static FileDescriptor CreateForWriting(const std::string& name, mode_t mode = 0666);
  // Opens the existing file `name` for writing at its end.
  static FileDescriptor OpenForAppending(const std::string& name);
  // A new file in the folder `folder`, for reading and writing, that no name
  // reaches: an unnamed file where the file system makes them, else one
  // removed as soon as it is created. Either way it is gone when closed, however
  // the program ends. Throws the rule's errors naming `folder`.
  static FileDescriptor OpenTemporaryIn(const std::string& folder);
  // Opens the folder `name` itself (to lock it or to sync it). Throws the
  // rule's errors; PathNotFound when `name` is no folder.
  static FileDescriptor OpenFolder(const std::string& name);
  // A duplicate of the standard stream `fd` (0, 1 or 2), closed on exec;
  // closing it leaves the stream open. Throws DeviceIOError naming `name`
  // when the stream is closed.
  static FileDescriptor Standard(int fd, const std::string& name);
  // Opens the input `name` for reading as OpenForReading does, except that a
  // FIFO (named pipe) is waited on until a writer has written or closed it:
  // `waiting` is called once before the wait, unless data is there already.
  static FileDescriptor OpenInput(const std::string& name, const std::function<void()>& waiting);

  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { Reset(-1); }

  int get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Hands the descriptor over to the caller, who closes it.
  int Release() { return std::exchange(fd_, -1); }
  // Closes now; returns close's errno, 0 when it succeeded (or nothing was open).
  int Close();
  // Puts what was written through the descriptor on the disk (fsync);
  // returns fsync's errno, 0 when it succeeded.
  int Sync();

 private:
  void Reset(int fd);

  int fd_;
};

// Writes all of `bytes` to `fd`, going on after interrupted and partial
// writes. Throws RunTimeError::FromWriteErrno (DiskFull, DeviceIOError) naming
// `name` when the system refuses.
void WriteAll(int fd, const char* bytes, size_t size, const std::string& name);

// Puts the file or folder `name` on the disk as it is now (opened read-only,
// then fsync): before a rename makes a new file the one that counts, and for a
// folder, after the renames in it. Returns 0, or the errno of the open or the
// sync (some file systems refuse to sync a folder: EINVAL).
int SyncToDisk(const std::string& name);
