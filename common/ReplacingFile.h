// A target written in full before it takes the place of what was there: the
// bytes go to a temporary file in the target's folder, which Commit() renames
// over the target. A run that fails leaves the previous file as it was; what
// it wrote can be discarded or kept beside the target as TARGET.partial.
//
// A target that exists and is not a regular file (a device such as /dev/null
// or /dev/full, a pipe) is written directly: it cannot be replaced. A target
// that is a symbolic link replaces the file the link points to, and the link
// stays.
#pragma once

#include <string>
#include <string_view>

#include "common/FileDescriptor.h"

class ReplacingFile {
 public:
  // Creates the temporary file beside `target`. Throws the open errors of
  // FileDescriptor's rule, naming `target` (an empty name, a folder, a folder
  // of the path that does not exist, a folder that may not be written).
  explicit ReplacingFile(const std::string& target);
  // Writes directly to the open `file` (standard output, say), named `name`
  // in messages: nothing is renamed and nothing can be kept apart.
  ReplacingFile(FileDescriptor file, const std::string& name);
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Discards the temporary file unless it was committed or kept.
  ~ReplacingFile();

  // The descriptor to write to, and the target's name as given.
  int Descriptor() const { return file_.get(); }
  const std::string& Target() const { return target_; }

  // Writes all of `bytes`; throws DiskFull or DeviceIOError naming the target.
  void Write(std::string_view bytes);
  // Closes the temporary file and renames it over the target. Throws the
  // write error of a failed close or rename; the temporary file is then gone
  // and the target unchanged.
  void Commit();
  // Closes and removes the temporary file; the target stays as it was.
  void Discard() noexcept;
  // Closes the temporary file and renames it to TARGET.partial (replacing an
  // older one). Returns that name, or the empty text when nothing could be
  // kept (or the target is written directly, so what was written is there).
  std::string KeepPartial() noexcept;

 private:
  std::string target_;     // as given, for messages
  std::string final_;      // the file that Commit() replaces (links resolved)
  std::string temporary_;  // empty: written directly
  FileDescriptor file_;
  bool done_ = false;
};

// True when `a` and `b` name the same file: the same device and inode once
// symbolic links are followed (so also "./a" and "a", and hard links). False
// when either does not exist.
bool NamesSameFile(const std::string& a, const std::string& b);
