// What the fuzz targets that work on files share: a folder of the process's
// own under the temporary folder, removed when the process ends, and the one
// way a target reports a fault of its own (a message and abort, which
// libFuzzer takes as a crash and keeps the input of).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

[[noreturn]] inline void FuzzFail(const char* target, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", target, what.c_str());
  std::abort();
}

// A new folder "<prefix>-XXXXXX" under the temporary folder, removed with all
// it holds at exit; `target` names the fuzz target in a failure.
inline std::filesystem::path MakeFuzzFolder(const char* target, const std::string& prefix) {
  static std::filesystem::path made;
  std::string folder = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(folder.data()) == nullptr) FuzzFail(target, "cannot create a folder in " + folder);
  made = folder;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(made, ignored);
  });
  return made;
}
