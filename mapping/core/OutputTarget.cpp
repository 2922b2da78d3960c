#include "mapping/core/OutputTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/ReplacingFile.h"
#include "mapping/core/MapError.h"

namespace fs = std::filesystem;

namespace {

// True when every entry of `folder` is a file named after one of the layers
// ("reaches.shp", "reaches.dbf", ...), and none is the input.
bool HoldsOnlyLayerFiles(const std::string& folder, const std::vector<std::string>& layers,
                         const std::string& input) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (!entry.is_regular_file(error)) return false;
    const std::string name = entry.path().filename().string();
    bool known = false;
    for (const std::string& layer : layers) {
      if (name.size() > layer.size() && name.compare(0, layer.size(), layer) == 0 &&
          name[layer.size()] == '.') {
        known = true;
      }
    }
    if (!known || NamesSameFile(entry.path().string(), input)) return false;
  }
  return !error;
}

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

void RemoveQuietly(const std::string& path) {
  std::error_code error;
  fs::remove_all(path, error);
}

}  // namespace

OutputTarget::OutputTarget(std::string target, Kind kind, bool overwrite, const std::string& input,
                           const std::vector<std::string>& layer_names)
    : target_(std::move(target)), kind_(kind) {
  if (target_.empty()) throw MapError("the output name is empty");
  fs::path path(target_);
  while (path.has_filename() == false && path.has_parent_path() && path != path.parent_path()) {
    path = path.parent_path();  // "out/" names the folder "out"
  }
  fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    throw MapError(target_, 0, "its folder " + Quoted(folder.string()) + " does not exist");
  }
  struct stat info;
  if (::lstat(target_.c_str(), &info) == 0) {
    if (NamesSameFile(target_, input)) throw MapError(target_, 0, "is the input file itself");
    if (!overwrite) throw MapError(target_, 0, "exists; give --overwrite to replace it");
    bool is_folder = fs::is_directory(target_, error);
    if (kind_ == Kind::kFile && is_folder) {
      throw MapError(target_, 0, "is a folder; the output of this format is one file");
    }
    if (kind_ == Kind::kFolder && is_folder && !HoldsOnlyLayerFiles(target_, layer_names, input)) {
      throw MapError(target_, 0,
                     "is a folder that holds other files than map layers; not replaced");
    }
  }
  // Hidden, beside the target, with its extension (drivers look at it).
  std::string name = path.filename().string();
  std::string extension = kind_ == Kind::kFile ? path.extension().string() : "";
  partial_ =
      (folder / ("." + name + ".partial-" + std::to_string(::getpid()) + extension)).string();
  RemoveQuietly(partial_);
}

OutputTarget::~OutputTarget() {
  if (committed_) return;
  RemoveQuietly(partial_);
  for (const char* suffix : {"-journal", "-wal", "-shm"}) RemoveQuietly(partial_ + suffix);
}

void OutputTarget::Commit() {
  std::string target = target_;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  std::error_code error;
  const bool replace_folder = fs::exists(fs::symlink_status(target, error)) &&
                              (kind_ == Kind::kFolder || fs::is_directory(target, error));
  if (!replace_folder) {
    // rename() replaces a file in one step.
    if (::rename(partial_.c_str(), target.c_str()) != 0) {
      throw MapError(target_, 0,
                     std::string("cannot rename the output into place: ") + std::strerror(errno));
    }
    committed_ = true;
    return;
  }
  // A folder (or a file that a folder replaces) is moved aside first.
  std::string aside = partial_ + ".old";
  if (::rename(target.c_str(), aside.c_str()) != 0) {
    throw MapError(target_, 0, std::string("cannot replace it: ") + std::strerror(errno));
  }
  if (::rename(partial_.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::rename(aside.c_str(), target.c_str());
    throw MapError(target_, 0,
                   std::string("cannot rename the output into place: ") + std::strerror(err));
  }
  committed_ = true;
  RemoveQuietly(aside);
}
