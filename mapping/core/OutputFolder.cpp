/*
 * Gathers a run's outputs in a work folder inside the output folder and moves them in together at
 * the end. The constructor checks or creates the output folder, recovers what dead runs left and
 * makes the work folder; Output then reserves each name and returns the scratch path to write to.
 * Commit writes a manifest of the names, locks the folder, checks the targets again and hands the
 * moves to CommitOutputs. A later run reads that manifest to find files it does not write itself,
 * which it removes only with overwrite. The destructor clears the work folder whether or not a
 * commit took place.
 */
#include "mapping/core/OutputFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/ReplacingFile.h"
#include "mapping/core/FolderCommit.h"
#include "mapping/core/MapError.h"
#include "mapping/core/OutputFile.h"
#include "mapping/core/ScratchFiles.h"
#include "mapping/core/SignalCleanup.h"

namespace fs = std::filesystem;

namespace {

const char kWorkPrefix[] = ".vadrel-map.partial-";
constexpr const char* kManifestMark = OutputFolder::kManifestMark;

// A name the manifest may list: a plain file name in the folder, never a
// path that leads out of it.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         !name.starts_with(kWorkPrefix);
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// "a, b, c, ..." for a message.
std::string Some(const std::vector<std::string>& names) {
  std::string text;
  // Five names a to e give "a, b, c, d, ...".
  for (size_t i = 0; i < names.size() && i < 4; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > 4) text += ", ...";
  return text;
}

}  // namespace

OutputFolder::OutputFolder(std::string folder, bool overwrite)
    : folder_(std::move(folder)), overwrite_(overwrite), mover_(MoveNoReplace) {
  if (folder_.empty()) throw MapError("the output folder's name is empty");
  if (folder_ == "-" || folder_.starts_with("/vsi")) {
    throw MapError(folder_, 0,
                   "the output folder must be a folder on disk (not standard output, nor a GDAL "
                   "virtual file system)");
  }
  std::error_code error;
  const fs::path path(folder_);
  const fs::file_status link = fs::symlink_status(path, error);
  const fs::file_status status = fs::status(path, error);
  // The first status is of the link itself, the second of what it points to; only the two together
  // tell a dangling link from a free name, which the branch below would try to create.
  if (fs::is_symlink(link) && !fs::exists(status)) {
    throw MapError(folder_, 0,
                   "is a symbolic link to '" + fs::read_symlink(path, error).string() +
                       "', which does not exist");
  }
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) throw MapError(folder_, 0, "is a file, not a folder");
  } else {
    fs::path parent = path.parent_path();
    if (parent.empty()) parent = ".";
    // Only the last part of the path is ever created; a missing parent ends the run.
    if (!fs::is_directory(parent, error)) {
      throw MapError(folder_, 0, "its folder '" + parent.string() + "' does not exist");
    }
    if (!fs::create_directory(path, error)) {
      throw MapError(folder_, 0, "cannot create the folder: " + error.message());
    }
    created_folder_ = true;
    SignalCleanup::Add(folder_, SignalCleanup::What::kEmptyFolder);
  }
  // Done before any manifest or target is looked at, so that the checks see a whole set of files
  // and not a commit cut short.
  RecoverDeadRuns(folder_);
  work_ = (path / (kWorkPrefix + OwnerTag())).string();
  // create_directory returns false for a folder that is already there, so anything under this
  // run's own tag goes first and the work folder starts empty.
  fs::remove_all(work_, error);
  if (!fs::create_directory(work_, error)) {
    // The destructor does not run when the constructor throws, so the folder created above is
    // taken back here.
    if (created_folder_) {
      SignalCleanup::Forget(folder_);
      fs::remove(path, error);
    }
    throw MapError(folder_, 0, "cannot write into the folder: " + error.message());
  }
  SignalCleanup::Add(work_, SignalCleanup::What::kTree);
}

OutputFolder::~OutputFolder() {
  SignalCleanup::Forget(work_);
  std::error_code error;
  fs::remove_all(work_, error);
  if (created_folder_) {
    SignalCleanup::Forget(folder_);
    if (!committed_) fs::remove(folder_, error);  // only when empty
  }
}

void OutputFolder::RecoverDeadRuns(const std::string& folder) {
  RecoverDeadCommits(folder, kWorkPrefix);
}

std::string OutputFolder::Target(const std::string& name) const {
  return (fs::path(folder_) / name).string();
}

// A name is reserved only after it passes each check. The inputs add up over the calls, but a call
// compares its target with its own inputs alone; CheckTargets later compares every output with all
// of them.
std::string OutputFolder::Output(const std::string& name, const std::vector<std::string>& inputs) {
  const std::string target = Target(name);
  if (Contains(outputs_, name) || name == kManifest) {
    throw MapError(target, 0,
                   "two outputs of this run would have this name; nothing is written (tell the "
                   "profiles apart by their aliases)");
  }
  // The manifest holds one name per line, so a name with a line end would be read back as two.
  if (name.find_first_of("\r\n") != std::string::npos) {
    throw MapError(target, 0, "an output's name may not hold a line end");
  }
  for (const std::string& input : inputs) {
    if (NamesSameFile(target, input)) {
      throw MapError(target, 0, "is an input of this run (" + input + "); it is not replaced");
    }
    if (!Contains(inputs_, input)) inputs_.push_back(input);
  }
  std::error_code error;
  // The link itself is judged, not its target: a symbolic link may be replaced even if it points
  // to a folder, while a real folder is refused.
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

// With no manifest, or one whose first line is not the mark, the list is empty and no file in the
// folder counts as a leftover.
std::vector<std::string> OutputFolder::EarlierOutputs() const {
  std::vector<std::string> names;
  std::ifstream in(Target(kManifest));
  std::string line;
  if (!std::getline(in, line) || line != kManifestMark) return names;  // not ours
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#' && IsPlainName(line)) names.push_back(line);
  }
  return names;
}

// The files of an earlier run that this run does not write: never a folder,
// never an input.
std::vector<std::string> OutputFolder::Leftovers(const std::vector<std::string>& earlier) const {
  // If the earlier manifest lists a.csv, b.csv and c.csv, and this run writes a.csv and reads
  // b.csv, only c.csv is returned.
  std::vector<std::string> leftovers;
  for (const std::string& name : earlier) {
    if (Contains(outputs_, name) || name == kManifest || Contains(leftovers, name)) continue;
    std::error_code error;
    // A listed file that is no longer there has neither type and is passed over.
    const fs::file_status status = fs::symlink_status(Target(name), error);
    if (!fs::is_regular_file(status) && !fs::is_symlink(status)) continue;
    bool input = false;
    for (const std::string& path : inputs_) input |= NamesSameFile(Target(name), path);
    if (!input) leftovers.push_back(name);
  }
  return leftovers;
}

// Meaningful only once every output is reserved through Output: a name not yet reserved would
// count as a leftover.
void OutputFolder::CheckEarlierRun() const {
  const std::vector<std::string> leftovers = Leftovers(EarlierOutputs());
  if (leftovers.empty() || overwrite_) return;
  throw MapError(folder_, 0,
                 "holds outputs of an earlier run that this run does not write (" +
                     Some(leftovers) +
                     "); beside this run's they would contradict its summary: give --overwrite "
                     "to remove them, or another folder");
}

// Repeats the checks of Output just before the moves, since the folder may have changed while the
// outputs were written, and an input may have been given after the output it collides with.
void OutputFolder::CheckTargets(const std::vector<std::string>& earlier) const {
  for (const std::string& name : outputs_) {
    const std::string target = Target(name);
    for (const std::string& input : inputs_) {
      if (NamesSameFile(target, input)) {
        throw MapError(target, 0, "is an input of this run (" + input + "); it is not replaced");
      }
    }
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status)) {
      throw MapError(target, 0, "exists and is not a file; it is not replaced");
    }
  }
  if (!overwrite_ && !Leftovers(earlier).empty()) CheckEarlierRun();
}

void OutputFolder::Commit(const std::vector<std::string>& about) {
  // Declared before the lock and so released after it, when the moves are done or undone.
  const auto hold = SignalCleanup::Hold();
  std::string manifest = std::string(kManifestMark) + "\n";
  for (const std::string& line : about) manifest += "# " + line + "\n";
  for (const std::string& name : outputs_) manifest += name + "\n";
  WriteOutputFile(Scratch(kManifest), Target(kManifest), manifest);
  // Taken before the manifest is read: a run that committed in the meantime has then left its full
  // list, and no other commit can change it before the moves.
  const FolderLock lock(folder_);
  const std::vector<std::string> earlier = EarlierOutputs();
  CheckTargets(earlier);
  CommitPlan plan{folder_, work_, outputs_, Leftovers(earlier)};
  // Added after the leftovers are worked out, and moved in after all the other outputs.
  plan.outputs.push_back(kManifest);
  CommitOutputs(plan, mover_);
  committed_ = true;
  std::error_code error;
  fs::remove_all(work_, error);
}
