// What a run removes when it is stopped by a signal (INT, TERM or HUP): its
// scratch folders and partial outputs. Install() blocks those signals and
// waits for them on a thread of its own, where the removal runs as ordinary
// code; the process then ends by the same signal, so its status is the
// usual one (128 + the signal's number in a shell).
#pragma once

#include <mutex>
#include <string>

class SignalCleanup {
 public:
  enum class What {
    kTree,         // the path and everything in it
    kEmptyFolder,  // the folder, when it is empty
    kPrefix,       // every entry of the path's folder whose name starts with its name
  };

  // Call once, early in main() before any other thread starts (threads
  // inherit the blocked signals). Without it, signals end the process as
  // they would anyway and nothing is removed.
  static void Install();

  // Registers `path` for removal on a signal, and forgets it.
  static void Add(const std::string& path, What what);
  static void Forget(const std::string& path);

  // Held while outputs move into place: a signal then waits until they are
  // all in place or all moved back, and only then removes the scratch.
  static std::unique_lock<std::recursive_mutex> Hold();

  // Removes `path` as `what` says (also what a signal does with each).
  static void RemoveNow(const std::string& path, What what);
};
