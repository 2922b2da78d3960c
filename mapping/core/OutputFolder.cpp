/*
 * Collects the files of one run in a hidden work folder inside the output folder and moves them
 * into place together at the end. Output checks a name, records it with the run's inputs and
 * returns the path in the work folder to write to; Commit locks the folder, checks again, writes a
 * manifest and moves the files. From the manifest a later run learns which files an earlier one
 * left. Without a Commit the destructor discards the work folder, and also the output folder if
 * this run created it and it is empty.
 */
#include "mapping/core/OutputFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/ReplacingFile.h"
#include "mapping/core/MapError.h"
#include "mapping/core/ScratchFiles.h"
#include "mapping/core/SignalCleanup.h"

namespace fs = std::filesystem;

namespace {

const char kWorkPrefix[] = ".vadrel-map.partial-";
// EarlierOutputs compares this with the manifest's first line exactly; if the text changes,
// folders written with the old one are no longer recognized.
const char kManifestMark[] = "# vadrel-map: the outputs of one run in this folder";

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
  for (size_t i = 0; i < names.size() && i < 4; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > 4) text += ", ...";
  return text;
}

// Holds an exclusive lock on the folder, so that two runs into one folder
// move their outputs one after the other.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FolderLock() {
    // Closing the descriptor also releases the lock, so the lock ends with the object.
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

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
  // symlink_status looks at the link itself and status at what it points to; together they tell a
  // dangling link from a name that does not exist yet.
  const fs::file_status link = fs::symlink_status(path, error);
  const fs::file_status status = fs::status(path, error);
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
    if (!fs::is_directory(parent, error)) {
      throw MapError(folder_, 0, "its folder '" + parent.string() + "' does not exist");
    }
    if (!fs::create_directory(path, error)) {
      throw MapError(folder_, 0, "cannot create the folder: " + error.message());
    }
    created_folder_ = true;
    SignalCleanup::Add(folder_, SignalCleanup::What::kEmptyFolder);
  }
  RemoveStaleScratch(folder_, kWorkPrefix);
  // The work folder lies inside the output folder, so that MoveAll can rename files within one
  // file system instead of copying them.
  work_ = (path / (kWorkPrefix + OwnerTag())).string();
  fs::remove_all(work_, error);
  if (!fs::create_directory(work_, error)) {
    // The destructor does not run for an object whose constructor throws, so a folder just created
    // is taken back here.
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

std::string OutputFolder::Target(const std::string& name) const {
  return (fs::path(folder_) / name).string();
}

// Reserves a name for this run: for the folder "out" and the name "depth.tif" it returns the path
// of depth.tif in the work folder under "out". The name is recorded after the checks have passed,
// so Commit does not move a refused one. A second call with the same name throws.
std::string OutputFolder::Output(const std::string& name, const std::vector<std::string>& inputs) {
  const std::string target = Target(name);
  if (Contains(outputs_, name) || name == kManifest) {
    throw MapError(target, 0,
                   "two outputs of this run would have this name; nothing is written (tell the "
                   "profiles apart by their aliases)");
  }
  for (const std::string& input : inputs) {
    if (NamesSameFile(target, input)) {
      throw MapError(target, 0, "is an input of this run (" + input + "); it is not replaced");
    }
    if (!Contains(inputs_, input)) inputs_.push_back(input);
  }
  std::error_code error;
  const fs::file_status status = fs::symlink_status(target, error);
  // A symbolic link is accepted, because MoveAll renames the link itself and leaves the file it
  // points to alone.
  if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status)) {
    throw MapError(target, 0, "exists and is not a file; it is not replaced");
  }
  outputs_.push_back(name);
  return Scratch(name);
}

std::string OutputFolder::Scratch(const std::string& name) const {
  return (fs::path(work_) / name).string();
}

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
  // With "a", "b" and "c" from the earlier run, "a" an output of this one and "b" one of its
  // inputs, only "c" is left over, provided it still exists as a file or a link.
  std::vector<std::string> leftovers;
  for (const std::string& name : earlier) {
    if (Contains(outputs_, name) || name == kManifest || Contains(leftovers, name)) continue;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(Target(name), error);
    if (!fs::is_regular_file(status) && !fs::is_symlink(status)) continue;
    bool input = false;
    for (const std::string& path : inputs_) input |= NamesSameFile(Target(name), path);
    if (!input) leftovers.push_back(name);
  }
  return leftovers;
}

void OutputFolder::CheckEarlierRun() const {
  const std::vector<std::string> leftovers = Leftovers(EarlierOutputs());
  if (leftovers.empty() || overwrite_) return;
  throw MapError(folder_, 0,
                 "holds outputs of an earlier run that this run does not write (" +
                     Some(leftovers) +
                     "); beside this run's they would contradict its summary: give --overwrite "
                     "to remove them, or another folder");
}

// Repeats the checks made in Output, because the folder may have changed while the run was
// writing.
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
  const auto hold = SignalCleanup::Hold();
  const FolderLock lock(folder_);
  // Read after taking the lock, so that a run that has just finished moving its files is taken
  // into account.
  const std::vector<std::string> earlier = EarlierOutputs();
  CheckTargets(earlier);
  {
    std::ofstream manifest(Scratch(kManifest), std::ios::binary);
    manifest << kManifestMark << '\n';
    for (const std::string& line : about) manifest << "# " << line << '\n';
    for (const std::string& name : outputs_) manifest << name << '\n';
    // Flushed before the check so that a failed write, on a full disk for instance, shows in the
    // stream's state. The block then closes the file before it is moved.
    manifest.flush();
    if (!manifest) throw MapError(Target(kManifest), 0, "cannot write it");
  }
  std::vector<std::string> names = outputs_;
  // Goes last, so that the manifest appears after the outputs it names are in place.
  names.push_back(kManifest);
  MoveAll(names, Leftovers(earlier));
  // Set once MoveAll has returned without throwing. Removing the work folder afterwards deletes
  // the replaced files and the leftovers for good; until then they could still be moved back.
  committed_ = true;
  std::error_code error;
  fs::remove_all(work_, error);
}

// Moves `names` from the work folder into the folder, each file they replace
// and each of `leftovers` into the work folder's ".replaced"; on a failure
// moves everything back.
void OutputFolder::MoveAll(const std::vector<std::string>& names,
                           const std::vector<std::string>& leftovers) {
  const std::string replaced = Scratch(".replaced");
  struct Step {
    std::string name;
    bool moved_in = false, set_aside = false;
  };
  std::vector<Step> done;
  auto undo = [&] {
    // Goes backwards and, within a step, moves the new file out before the old one returns, since
    // both use the same target name.
    for (auto step = done.rbegin(); step != done.rend(); ++step) {
      const std::string target = Target(step->name);
      if (step->moved_in) ::rename(target.c_str(), Scratch(step->name).c_str());
      if (step->set_aside) {
        ::rename((replaced + "/" + step->name).c_str(), target.c_str());
      }
    }
  };
  auto fail = [&](const std::string& target, const std::string& what) {
    undo();
    throw MapError(target, 0, what + "; nothing of this run was moved into the folder");
  };
  if (::mkdir(replaced.c_str(), 0700) != 0) {
    fail(folder_, std::string("cannot write into the folder: ") + std::strerror(errno));
  }
  auto set_aside = [&](Step& step) {
    const std::string target = Target(step.name);
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0) return;
    if (::rename(target.c_str(), (replaced + "/" + step.name).c_str()) != 0) {
      fail(target, std::string("cannot replace it: ") + std::strerror(errno));
    }
    step.set_aside = true;
  };
  for (const std::string& name : names) {
    // Recorded with both flags false before anything moves, so that undo finds a step that failed
    // halfway and reverses just the part that was done.
    done.push_back({name});
    set_aside(done.back());
    const std::string target = Target(name);
    const int err = mover_(Scratch(name), target);
    if (err == EEXIST || err == ENOTEMPTY) {
      fail(target, "appeared while this run was writing it (another run?); it is kept as it is");
    }
    if (err != 0) fail(target, std::string("cannot move it into place: ") + std::strerror(err));
    done.back().moved_in = true;
  }
  // Leftovers go out after the new files are in, recorded as steps too, so a failure here also
  // takes the new files back.
  for (const std::string& name : leftovers) {
    done.push_back({name});
    set_aside(done.back());
  }
}
