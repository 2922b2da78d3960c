#include "mapping/core/OutputFolder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/ReplacingFile.h"
#include "mapping/core/MapError.h"

namespace fs = std::filesystem;

OutputFolder::OutputFolder(std::string folder) : folder_(std::move(folder)) {
  if (folder_.empty()) throw MapError("the output folder's name is empty");
  std::error_code error;
  const fs::path path(folder_);
  const fs::file_status status = fs::status(path, error);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) throw MapError(folder_, 0, "is a file, not a folder");
  } else {
    fs::path parent = path.parent_path();
    if (parent.empty()) parent = ".";
    if (!fs::is_directory(parent, error)) {
      throw MapError(folder_, 0, "its folder '" + parent.string() + "' does not exist");
    }
    if (!fs::create_directory(path, error)) {
      throw MapError(folder_, 0, "cannot create the folder: " + error.message());
    }
    created_folder_ = true;
  }
  work_ = (path / (".vadrel-map.partial-" + std::to_string(::getpid()))).string();
  fs::remove_all(work_, error);
  if (!fs::create_directory(work_, error)) {
    if (created_folder_) fs::remove(path, error);
    throw MapError(folder_, 0, "cannot write into the folder: " + error.message());
  }
}

OutputFolder::~OutputFolder() {
  std::error_code error;
  fs::remove_all(work_, error);
  if (!committed_ && created_folder_) fs::remove(folder_, error);  // only when empty
}

std::string OutputFolder::Output(const std::string& name, const std::vector<std::string>& inputs) {
  const std::string target = (fs::path(folder_) / name).string();
  for (const std::string& input : inputs) {
    if (NamesSameFile(target, input)) {
      throw MapError(target, 0, "is an input of this run (" + input + "); it is not replaced");
    }
  }
  std::error_code error;
  const fs::file_status status = fs::symlink_status(target, error);
  if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status)) {
    throw MapError(target, 0, "exists and is not a file; it is not replaced");
  }
  outputs_.push_back(name);
  return Scratch(name);
}

std::string OutputFolder::Scratch(const std::string& name) const {
  return (fs::path(work_) / name).string();
}

void OutputFolder::Commit() {
  for (const std::string& name : outputs_) {
    const std::string from = Scratch(name);
    const std::string to = (fs::path(folder_) / name).string();
    if (::rename(from.c_str(), to.c_str()) != 0) {
      throw MapError(to, 0, std::string("cannot rename it into place: ") + std::strerror(errno));
    }
  }
  committed_ = true;
  std::error_code error;
  fs::remove_all(work_, error);
}
