#include "quillcore/FileExists.h"

#include <glob.h>
#include <sys/stat.h>

#include <string_view>

namespace {

bool IsOrdinaryFile(const char* path) {
  std::string_view name(path);
  size_t slash = name.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (base.empty() || base.front() == '.') return false;  // hidden, or "." and ".."
  struct stat info {};
  return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// The listing's wildcards are "*" and "?" only, so "[" must not open a
// bracket expression of glob: "[[]" matches a literal "[".
std::string GlobPattern(const std::string& name) {
  std::string pattern;
  pattern.reserve(name.size());
  for (char c : name) {
    if (c == '[') {
      pattern += "[[]";
    } else {
      pattern += c;
    }
  }
  return pattern;
}

}  // namespace

bool FileExists(const std::string& name) {
  if (name.empty()) return false;
  if (name.find_first_of("*?") == std::string::npos) return IsOrdinaryFile(name.c_str());

  glob_t found{};
  // GLOB_NOESCAPE: a backslash is an ordinary character of the name.
  int status = ::glob(GlobPattern(name).c_str(), GLOB_NOSORT | GLOB_NOESCAPE, nullptr, &found);
  bool exists = false;
  if (status == 0) {
    for (size_t i = 0; i < found.gl_pathc && !exists; ++i) {
      exists = IsOrdinaryFile(found.gl_pathv[i]);
    }
  }
  ::globfree(&found);
  return exists;
}

std::string MissingFileText(const std::string& name, const std::string& role) {
  if (name.empty()) return "No " + role + " file specified.";
  struct stat info {};
  if (::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return name + " is not a regular file.";
  }
  return name + " does not exist.";
}
