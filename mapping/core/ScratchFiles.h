// Scratch files and folders named after the run that owns them ("PID-START":
// its process ID and the time it started, in clock ticks since boot), so
// that a later run tells those a dead run left behind (killed, or the
// machine stopped) from those of a run still going, and moves that never
// replace what appeared in the meantime.
#pragma once

#include <string>

// This process's owner tag, "PID-START".
std::string OwnerTag();

// True when no live process owns `tag`: none has its PID, or the one that
// has it started at another time (the PID was reused). A tag without a start
// time ("PID", as earlier versions named their folders) is gone when no
// process has the PID.
bool OwnerIsGone(const std::string& tag);

// Removes every entry of `folder` named `prefix` + an owner tag (+ anything)
// whose owner is gone, folders with what they hold. Entries of live runs,
// and names that do not follow the pattern, are left alone.
void RemoveStaleScratch(const std::string& folder, const std::string& prefix);

// Renames `from` to `to` unless `to` exists, in one step (rename without
// replacing), or where the file system cannot do that by linking the file
// (or, for a folder, creating `to` first) and then renaming. Returns 0, or
// the errno of the failure: EEXIST when `to` exists.
int MoveNoReplace(const std::string& from, const std::string& to);
