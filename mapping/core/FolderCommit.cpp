#include "mapping/core/FolderCommit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/FileDescriptor.h"
#include "common/RunTimeError.h"
#include "mapping/core/MapError.h"
#include "mapping/core/OutputFile.h"
#include "mapping/core/ScratchFiles.h"
#include "mapping/core/SignalCleanup.h"

namespace fs = std::filesystem;

namespace {

const char kJournal[] = "journal";
const char kJournalDraft[] = "journal.draft";
const char kCommitted[] = "committed";
const char kReplaced[] = ".replaced";
const char kJournalMark[] = "# vadrel-map: the moves of one run's outputs";

std::function<void()>& StepHook() {
  static std::function<void()> hook;
  return hook;
}

// Every rename of a commit is the system call renameat2 (the C library
// turns renameat2 without flags into renameat), as the moves without
// replacing are, so that a tracer (strace -e inject=renameat2) can stop the
// run at any one of them.
int Rename(const std::string& from, const std::string& to) {
  if (StepHook()) StepHook()();
  const long done = ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0);
  return done == 0 ? 0 : errno;
}

// Syncs `path` (a file or a folder) to disk; returns 0 or the errno.
int Sync(const std::string& path) {
  const int err = SyncToDisk(path);
  // Some file systems cannot sync a folder; that is no failure of the run.
  return err == EINVAL || err == EROFS ? 0 : err;
}

bool Exists(const std::string& path, struct stat* info = nullptr) {
  struct stat ignored;
  return ::lstat(path.c_str(), info ? info : &ignored) == 0;
}

// A name a journal may list: a plain name in the folder.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\n') == std::string::npos;
}

// One line of the journal: an output and the inode of its new file, or an
// earlier file that goes (inode 0).
struct Move {
  std::string name;
  unsigned long long inode = 0;
  bool output = true;
};

std::string JournalText(const std::vector<Move>& moves) {
  std::string text = std::string(kJournalMark) + "\n";
  for (const Move& move : moves) {
    text += move.output ? "new " + std::to_string(move.inode) + " " : std::string("old ");
    text += move.name + "\n";
  }
  return text;
}

std::vector<Move> ReadJournal(const std::string& path) {
  std::vector<Move> moves;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != kJournalMark) return moves;
  while (std::getline(in, line)) {
    Move move;
    if (line.starts_with("new ")) {
      const size_t space = line.find(' ', 4);
      if (space == std::string::npos) continue;
      try {
        move.inode = std::stoull(line.substr(4, space - 4));
      } catch (const std::exception&) {
        continue;
      }
      move.name = line.substr(space + 1);
    } else if (line.starts_with("old ")) {
      move.output = false;
      move.name = line.substr(4);
    } else {
      continue;
    }
    if (IsPlainName(move.name)) moves.push_back(move);
  }
  return moves;
}

// Puts the folder back as the journal's moves found it: the set-aside files
// in their places (over a new file moved in), the new files moved in where
// nothing was set aside removed. Each step looks at what is there, so the
// undo can be cut short and done again.
void Undo(const std::string& folder, const std::string& work, const std::vector<Move>& moves) {
  const fs::path base(folder), replaced = fs::path(work) / kReplaced;
  for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
    const std::string target = (base / move->name).string();
    const std::string aside = (replaced / move->name).string();
    struct stat info;
    const bool taken = Exists(target, &info);
    const bool ours = taken && move->output && info.st_ino == move->inode;
    if (Exists(aside)) {
      // Over the new file; a file someone put there since is kept.
      if (!taken || ours) Rename(aside, target);
    } else if (ours) {
      ::unlink(target.c_str());
    }
  }
  Sync(folder);
}

// A work folder without a journal that holds set-aside files was left by an
// earlier version that kept none: each file goes back where its name is
// free, so that no earlier output is lost with the work folder.
void RestoreWithoutJournal(const std::string& folder, const std::string& work) {
  std::error_code error;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(fs::path(work) / kReplaced, error)) {
    const std::string name = entry.path().filename().string();
    MoveNoReplace(entry.path().string(), (fs::path(folder) / name).string());
  }
}

// Writes `text` as the new file `path` and syncs it; returns 0 or the errno.
int WriteSynced(const std::string& path, const std::string& text) {
  try {
    FileDescriptor file = FileDescriptor::CreateForWriting(path, 0600);
    WriteAll(file.get(), text.data(), text.size(), path);
    if (const int err = file.Sync()) return err;
    return file.Close();
  } catch (const RunTimeError& error) {
    return error.SystemError() != 0 ? error.SystemError() : EIO;
  }
}

// The journal written to `work` and synced, under its final name only when
// whole.
void WriteJournal(const std::string& folder, const std::string& work,
                  const std::vector<Move>& moves) {
  const std::string draft = (fs::path(work) / kJournalDraft).string();
  int err = WriteSynced(draft, JournalText(moves));
  if (err == 0) err = Rename(draft, (fs::path(work) / kJournal).string());
  if (err == 0) err = Sync(work);
  if (err != 0) {
    ::unlink(draft.c_str());
    throw MapError(folder, 0,
                   "cannot write into the folder: " + WriteFailure(err) +
                       "; nothing of this run was moved into the folder");
  }
}

}  // namespace

FolderLock::FolderLock(const std::string& folder) {
  // A folder that cannot be opened cannot be committed into either: the
  // commit itself says why.
  try {
    folder_ = FileDescriptor::OpenFolder(folder);
    ::flock(folder_.get(), LOCK_EX);
  } catch (const RunTimeError&) {
  }
}

void SetCommitStepHookForTesting(std::function<void()> hook) { StepHook() = std::move(hook); }

namespace {

[[noreturn]] void FailCommit(const std::string& target, const std::string& what) {
  throw MapError(target, 0, what + "; nothing of this run was moved into the folder");
}

// The moves of `plan`, each new file's bytes on the disk before any name
// points at it; then the journal that lists them.
std::vector<Move> JournalledMoves(const CommitPlan& plan) {
  const fs::path base(plan.folder), work(plan.work);
  std::vector<Move> moves;
  for (const std::string& name : plan.outputs) {
    const std::string path = (work / name).string();
    struct stat info;
    if (!Exists(path, &info)) FailCommit((base / name).string(), "was not written");
    if (const int err = Sync(path)) {
      FailCommit((base / name).string(), "cannot write it: " + WriteFailure(err));
    }
    moves.push_back({name, static_cast<unsigned long long>(info.st_ino), true});
  }
  for (const std::string& name : plan.leftovers) moves.push_back({name, 0, false});
  const std::string replaced = (work / kReplaced).string();
  if (::mkdir(replaced.c_str(), 0700) != 0 && errno != EEXIST) {
    FailCommit(plan.folder, "cannot write into the folder: " + WriteFailure(errno));
  }
  WriteJournal(plan.folder, plan.work, moves);
  return moves;
}

}  // namespace

void CommitOutputs(const CommitPlan& plan, const MoveFunction& move_no_replace) {
  const fs::path base(plan.folder), work(plan.work);
  const std::string replaced = (work / kReplaced).string();
  const std::vector<Move> moves = JournalledMoves(plan);

  size_t done = 0;
  auto undo = [&](const std::string& target, const std::string& what) {
    Undo(plan.folder, plan.work, std::vector<Move>(moves.begin(), moves.begin() + done));
    ::unlink((work / kJournal).c_str());
    FailCommit(target, what);
  };
  for (; done < moves.size(); ++done) {
    const Move& move = moves[done];
    const std::string target = (base / move.name).string();
    const std::string aside = (fs::path(replaced) / move.name).string();
    if (plan.replace && Exists(target)) {
      if (const int err = Rename(target, aside)) {
        undo(target, std::string("cannot replace it: ") + std::strerror(err));
      }
    }
    if (!move.output) continue;
    if (StepHook()) StepHook()();
    const int err = move_no_replace((work / move.name).string(), target);
    if (err == EEXIST || err == ENOTEMPTY) {
      ++done;  // its earlier file was set aside
      undo(target, "appeared while this run was writing it (another run?); it is kept as it is");
    }
    if (err != 0) {
      ++done;
      undo(target, std::string("cannot move it into place: ") + std::strerror(err));
    }
  }
  // Everything in place, durably, before the mark says so.
  int err = Sync(replaced);
  if (err == 0) err = Sync(plan.folder);
  if (err == 0) err = Rename((work / kJournal).string(), (work / kCommitted).string());
  if (err != 0) {
    undo(plan.folder, "cannot write into the folder: " + WriteFailure(err));
  }
  Sync(plan.work);
  if (StepHook()) StepHook()();
  std::error_code ignored;
  fs::remove_all(replaced, ignored);
}

void RecoverCommit(const std::string& folder, const std::string& work) {
  const fs::path base(work);
  if (Exists((base / kCommitted).string())) {
    // The new set stands: what it replaced goes.
    std::error_code ignored;
    fs::remove_all(base / kReplaced, ignored);
    return;
  }
  if (Exists((base / kJournal).string())) {
    Undo(folder, work, ReadJournal((base / kJournal).string()));
    return;
  }
  RestoreWithoutJournal(folder, work);
}

void RecoverDeadCommits(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> dead;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= prefix.size() || !name.starts_with(prefix)) continue;
    const std::string tag = name.substr(prefix.size());
    if (tag[0] < '0' || tag[0] > '9' || !OwnerIsGone(tag)) continue;
    dead.push_back(entry.path().string());
  }
  if (dead.empty()) return;
  // A signal waits until the folder is whole again.
  const auto hold = SignalCleanup::Hold();
  const FolderLock lock(folder);
  for (const std::string& work : dead) {
    if (!Exists(work)) continue;  // another run recovered it meanwhile
    RecoverCommit(folder, work);
    std::error_code ignored;
    fs::remove_all(work, ignored);
  }
}
