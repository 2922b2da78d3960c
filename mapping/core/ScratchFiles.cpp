#include "mapping/core/ScratchFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The start time of process `pid` in clock ticks since boot (field 22 of
// /proc/PID/stat), or nothing where there is no such file.
std::optional<unsigned long long> StartTime(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  // The command name (field 2) is in parentheses and may hold anything.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i) {
    if (!(fields >> field)) return std::nullopt;
  }
  try {
    return std::stoull(field);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool ProcessExists(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// The leading digits of `text` from `at`, moving `at` past them.
std::optional<unsigned long long> Digits(const std::string& text, size_t& at) {
  const size_t start = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  if (at == start || at - start > 19) return std::nullopt;
  return std::stoull(text.substr(start, at - start));
}

}  // namespace

std::string OwnerTag() {
  const long pid = ::getpid();
  const std::optional<unsigned long long> start = StartTime(pid);
  return std::to_string(pid) + "-" + (start ? std::to_string(*start) : "0");
}

bool OwnerIsGone(const std::string& tag) {
  size_t at = 0;
  const std::optional<unsigned long long> pid = Digits(tag, at);
  if (!pid || *pid == 0) return false;  // not a tag: never taken for a dead run's
  std::optional<unsigned long long> start;
  if (at < tag.size() && tag[at] == '-') {
    ++at;
    start = Digits(tag, at);
  }
  if (!ProcessExists(static_cast<long>(*pid))) return true;
  if (!start || *start == 0) return false;
  const std::optional<unsigned long long> now = StartTime(static_cast<long>(*pid));
  return now && *now != *start;
}

void RemoveStaleScratch(const std::string& folder, const std::string& prefix) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string tag = name.substr(prefix.size());
    if (tag[0] < '0' || tag[0] > '9' || !OwnerIsGone(tag)) continue;
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
}

int MoveNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system without rename-no-replace: link() and mkdir() refuse an
  // existing name too.
  struct stat info;
  if (::lstat(from.c_str(), &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) {
    if (::mkdir(to.c_str(), 0700) != 0) return errno;
    if (::rename(from.c_str(), to.c_str()) != 0) {
      const int err = errno;
      ::rmdir(to.c_str());
      return err;
    }
    return 0;
  }
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}
