/*
 * Derives the program's name and folder from the link /proc/self/exe, unless a name has been set.
 */
#include "common/ProgramName.h"

#include <filesystem>
#include <system_error>

namespace {

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

std::string& OverrideName() {
  static std::string name;
  return name;
}

}  // namespace

const std::string& ProgramName() {
  // Tested on every call, so a name set or emptied later still takes effect although the default
  // is computed once.
  if (!OverrideName().empty()) return OverrideName();
  static const std::string name = [] {
    std::string stem = ExecutablePath().stem().string();
    // An unreadable link gives an empty path, hence the fallback.
    return stem.empty() ? std::string("Program") : stem;
  }();
  return name;
}

std::string ProgramFolder() { return ExecutablePath().parent_path().string(); }

void SetProgramName(const std::string& name) { OverrideName() = name; }
