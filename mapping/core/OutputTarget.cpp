#include "mapping/core/OutputTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/ReplacingFile.h"
#include "mapping/core/FolderCommit.h"
#include "mapping/core/MapError.h"
#include "mapping/core/OutputFile.h"
#include "mapping/core/OutputFolder.h"
#include "mapping/core/ScratchFiles.h"
#include "mapping/core/SignalCleanup.h"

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

bool OutputTarget::NamesStandardOutput(const std::string& target) {
  return target == "-" || target == "/vsistdout" || target == "/vsistdout/";
}

void OutputTarget::CheckStream(const std::vector<std::string>& layer_names) {
  if (kind_ != Kind::kFolder) {
    throw MapError(target_, 0,
                   "standard output takes only a format that streams one layer (GeoJSON, CSV); "
                   "this format (a GeoPackage, for one) is written to a file: give its name");
  }
  if (layer_names.size() != 1) {
    std::string names;
    for (size_t i = 0; i < layer_names.size() && i < 3; ++i) {
      names += (i ? ", " : "") + layer_names[i];
    }
    if (layer_names.size() > 3) names += ", ...";
    throw MapError(target_, 0,
                   "standard output takes one layer; this run writes " +
                       std::to_string(layer_names.size()) + " (" + names + "): give a folder name");
  }
  stream_ = true;
  partial_ = "/vsistdout/";
}

OutputTarget::OutputTarget(std::string target, Kind kind, bool overwrite, const std::string& input,
                           const std::vector<std::string>& layer_names)
    : target_(std::move(target)), input_(input), kind_(kind), overwrite_(overwrite) {
  if (target_.empty()) throw MapError("the output name is empty");
  if (NamesStandardOutput(target_)) {
    CheckStream(layer_names);
    return;
  }
  if (target_.starts_with("/vsi")) {
    throw MapError(target_, 0,
                   "GDAL's virtual file systems are not written to: give a path on disk, or '-' "
                   "for standard output");
  }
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
    if (kind_ != Kind::kFolder && is_folder) {
      throw MapError(target_, 0, "is a folder; the output of this format is one file");
    }
    if (kind_ == Kind::kFolder && is_folder && !HoldsOnlyLayerFiles(target_, layer_names, input)) {
      throw MapError(target_, 0,
                     "is a folder that holds other files than map layers; not replaced");
    }
  }
  // Hidden, beside the target, with its extension (drivers look at it).
  const std::string name = path.filename().string();
  const std::string extension = kind_ == Kind::kFile ? path.extension().string() : "";
  const std::string prefix = "." + name + ".partial-";
  // A run that died moving its outputs into this folder is completed or
  // undone before anything else is written here.
  folder_ = folder.string();
  OutputFolder::RecoverDeadRuns(folder_);
  RecoverDeadCommits(folder_, prefix);
  RemoveStaleScratch(folder_, prefix);
  partial_prefix_ = (folder / (prefix + OwnerTag())).string();
  partial_ = partial_prefix_ + extension;
  RemoveQuietly(partial_);
  SignalCleanup::Add(partial_prefix_, SignalCleanup::What::kPrefix);
  if (kind_ == Kind::kFileSet) {
    if (!fs::create_directory(partial_prefix_, error)) {
      throw MapError(target_, 0, "cannot write into its folder: " + WriteFailure(error.value()));
    }
    partial_ = (fs::path(partial_prefix_) / name).string();
  }
}

OutputTarget::~OutputTarget() {
  if (stream_) return;
  SignalCleanup::Forget(partial_prefix_);
  if (!committed_) SignalCleanup::RemoveNow(partial_prefix_, SignalCleanup::What::kPrefix);
}

void OutputTarget::Commit() {
  if (stream_) {
    committed_ = true;
    return;
  }
  std::string target = target_;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  const auto hold = SignalCleanup::Hold();
  if (kind_ == Kind::kFileSet) {
    CommitSet(target);
    return;
  }
  CommitFile(partial_, target);
}

void OutputTarget::CommitFile(const std::string& partial, const std::string& target) {
  if (!overwrite_) {
    // Checked again here, in the rename itself: a file that appeared at the
    // target while this run was writing is never replaced.
    const int err = MoveNoReplace(partial, target);
    if (err == EEXIST || err == ENOTEMPTY) {
      throw MapError(target_, 0,
                     "appeared while this run was writing it (another run?); it is kept as it "
                     "is: give --overwrite to replace it");
    }
    if (err != 0) {
      throw MapError(target_, 0,
                     std::string("cannot rename the output into place: ") + std::strerror(err));
    }
    committed_ = true;
    return;
  }
  std::error_code error;
  const bool replace_folder = fs::exists(fs::symlink_status(target, error)) &&
                              (kind_ == Kind::kFolder || fs::is_directory(target, error));
  if (!replace_folder) {
    // rename() replaces a file in one step.
    if (::rename(partial.c_str(), target.c_str()) != 0) {
      throw MapError(target_, 0,
                     std::string("cannot rename the output into place: ") + std::strerror(errno));
    }
    committed_ = true;
    return;
  }
  // A folder (or a file that a folder replaces) is moved aside first.
  std::string aside = partial + ".old";
  if (::rename(target.c_str(), aside.c_str()) != 0) {
    throw MapError(target_, 0, std::string("cannot replace it: ") + std::strerror(errno));
  }
  if (::rename(partial.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::rename(aside.c_str(), target.c_str());
    throw MapError(target_, 0,
                   std::string("cannot rename the output into place: ") + std::strerror(err));
  }
  committed_ = true;
  RemoveQuietly(aside);
}

void OutputTarget::CommitSet(const std::string& target) {
  const std::string name = fs::path(partial_).filename().string();
  std::vector<std::string> companions;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(partial_prefix_, error)) {
    const std::string file = entry.path().filename().string();
    if (file != name && entry.is_regular_file(error)) companions.push_back(file);
  }
  std::sort(companions.begin(), companions.end());
  if (companions.empty()) {
    // One file after all: renamed as any other.
    CommitFile(partial_, target);
    RemoveQuietly(partial_prefix_);
    return;
  }
  // The companions go where the user will look for them: beside the target,
  // named as its folder was given.
  const fs::path shown_folder = fs::path(target).parent_path();
  for (const std::string& companion : companions) {
    const std::string placed = (fs::path(folder_) / companion).string();
    const std::string shown = (shown_folder / companion).string();
    struct stat info;
    if (::lstat(placed.c_str(), &info) != 0) continue;
    if (NamesSameFile(placed, input_)) throw MapError(shown, 0, "is the input file itself");
    if (S_ISDIR(info.st_mode)) {
      throw MapError(
          shown, 0, "is a folder; the output writes a file of this name beside " + Quoted(target_));
    }
    if (!overwrite_) throw MapError(shown, 0, "exists; give --overwrite to replace it");
  }
  CommitPlan plan{folder_, partial_prefix_, {name}, {}};
  plan.outputs.insert(plan.outputs.end(), companions.begin(), companions.end());
  plan.replace = overwrite_;
  CommitOutputs(plan, MoveNoReplace);
  committed_ = true;
  RemoveQuietly(partial_prefix_);
}
