// How a run's outputs move from its work folder into the output folder, so
// that a run stopped at any instant (killed, out of memory, the machine
// losing power) leaves the earlier run's files or the new run's, each set
// whole, once the next run that writes into the folder has started.
//
// Before the first rename, a journal is written into the work folder and
// synced to disk: each output with the inode of its new file, and each
// earlier file that goes without a successor. Then, name by name, the
// earlier file is set aside into the work folder's ".replaced" and the new
// one moved in; the earlier files without a successor are set aside last.
// With everything in place and the folders synced, the journal is renamed
// "committed": before that rename the old set stands, from it on the new.
//
// Recovery of a dead run's work folder follows its journal: before the mark
// it moves every set-aside file back and removes each new file it moved in
// (known by its inode, so a file someone put there since stays); after the
// mark it removes what was set aside. Every step can itself be cut short and
// done again.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/FileDescriptor.h"

// An exclusive lock on a folder while it lives, so that commits and
// recoveries in one folder happen one after the other.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder);
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  FileDescriptor folder_;  // the lock goes with its descriptor
};

struct CommitPlan {
  std::string folder;                  // the output folder
  std::string work;                    // the run's work folder, inside it
  std::vector<std::string> outputs;    // files in `work`, moved into `folder`
  std::vector<std::string> leftovers;  // files in `folder` that go
  // False: an output whose name is taken in `folder` is not replaced; the
  // commit fails as for one that appeared meanwhile.
  bool replace = true;
};

// Renames `from` to `to` unless `to` exists; returns 0 or the errno of the
// failure (MoveNoReplace's contract).
using MoveFunction = std::function<int(const std::string& from, const std::string& to)>;

// Syncs the new files, writes the journal, moves the outputs in and sets the
// leftovers aside, marks the commit and removes what was set aside. Throws
// MapError when a step fails; the folder is then as it was.
void CommitOutputs(const CommitPlan& plan, const MoveFunction& move_no_replace);

// Completes or undoes the commit that the (dead) run of the work folder
// `work` left in `folder`, as its journal says; nothing when it wrote none
// (then no output of it was moved). A work folder of an earlier version,
// without a journal, gets back the files it set aside where their names are
// free. Leaves `work` itself for the caller to remove.
void RecoverCommit(const std::string& folder, const std::string& work);

// Recovers (RecoverCommit) and removes every work folder in `folder` named
// `prefix` + an owner tag whose owner is gone (ScratchFiles), holding the
// folder's lock.
// Work folders of live runs and other names are left alone.
void RecoverDeadCommits(const std::string& folder, const std::string& prefix);

// For tests: called before every rename of a commit or a recovery, and once
// a commit is marked (a test that kills the process there sees what a crash
// at that instant leaves).
void SetCommitStepHookForTesting(std::function<void()> hook);
