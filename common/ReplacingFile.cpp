#include "common/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "common/RunTimeError.h"

namespace {

namespace fs = std::filesystem;

mode_t CurrentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The file a target names: a symbolic link is followed, so that the link
// stays and the file it points to is replaced.
std::string ResolvedTarget(const std::string& target) {
  std::error_code ec;
  if (!fs::is_symlink(target, ec)) return target;
  fs::path resolved = fs::weakly_canonical(target, ec);
  return ec ? target : resolved.string();
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& target) : target_(target) {
  if (target.empty()) throw RunTimeError::EmptyFileName();
  final_ = ResolvedTarget(target);
  struct stat info {};
  const bool exists = ::stat(final_.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) throw RunTimeError::BadFileName(target, "is a folder");
  if (exists && !S_ISREG(info.st_mode)) {
    file_ = FileDescriptor::CreateForWriting(final_);
    return;
  }

  const fs::path final_path(final_);
  const fs::path folder = final_path.parent_path();
  // A hidden name, so that a half-written file does not look like a result.
  std::string hidden = ".";
  hidden += final_path.filename().string();
  hidden += ".XXXXXX";
  const std::string pattern = (folder / hidden).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // The rule of FileDescriptor, for the target's name: the folder is what
    // failed (missing, not a folder, not writable, full).
    std::error_code ec;
    if (err == ENOENT && !folder.empty() && !fs::is_directory(folder, ec)) {
      throw RunTimeError::PathNotFound(target);
    }
    throw RunTimeError::FromOpenErrno(err, target);
  }
  file_ = FileDescriptor(fd);
  temporary_ = name.data();
  // The new file gets the mode the old one had, or the mode a new file gets.
  ::fchmod(fd, exists ? (info.st_mode & 07777) : (0666 & ~CurrentUmask()));
}

ReplacingFile::ReplacingFile(FileDescriptor file, const std::string& name)
    : target_(name), final_(name), file_(std::move(file)) {}

ReplacingFile::~ReplacingFile() {
  if (!done_) Discard();
}

void ReplacingFile::Write(std::string_view bytes) {
  WriteAll(file_.get(), bytes.data(), bytes.size(), target_);
}

void ReplacingFile::Commit() {
  done_ = true;
  if (int err = file_.Close()) {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    throw RunTimeError::FromWriteErrno(err, target_);
  }
  if (temporary_.empty()) return;
  if (::rename(temporary_.c_str(), final_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temporary_.c_str());
    throw RunTimeError::FromOpenErrno(err, target_);
  }
}

void ReplacingFile::Discard() noexcept {
  done_ = true;
  file_.Close();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

std::string ReplacingFile::KeepPartial() noexcept {
  done_ = true;
  file_.Close();
  if (temporary_.empty()) return {};
  std::string partial = final_ + ".partial";
  if (::rename(temporary_.c_str(), partial.c_str()) != 0) {
    ::unlink(temporary_.c_str());
    return {};
  }
  return partial;
}

bool NamesSameFile(const std::string& a, const std::string& b) {
  struct stat a_info {};
  struct stat b_info {};
  if (::stat(a.c_str(), &a_info) != 0 || ::stat(b.c_str(), &b_info) != 0) return false;
  return a_info.st_dev == b_info.st_dev && a_info.st_ino == b_info.st_ino;
}
