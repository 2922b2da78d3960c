// How the commands of vadrel-map end on a failure: one line on stderr.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "mapping/core/TerminalProgress.h"

class Warnings;

// Where a command reports: its text on `out` (unless `quiet`), warnings,
// errors and progress (in `progress`'s form) on `err`.
struct CommandContext {
  std::ostream& out;
  std::ostream& err;
  ProgressForm progress = ProgressForm::kNone;
  bool quiet = false;
};

// Runs `command` and returns its exit status. When it throws (MapError,
// RunTimeError, out of memory or any other std::exception), calls
// `before_report` if given (to close a progress bar, say), prints
// "<program>: <description>" as one line to `err` and returns 1.
int CatchFailures(std::ostream& err, const std::function<int()>& command,
                  const std::function<void()>& before_report = {});

// The frame of every command: warnings and progress on context.err, `work`
// run through CatchFailures, the progress done when it succeeded, the text it
// returns printed on context.out unless quiet, and the warnings' count last.
// Returns the exit status.
int RunCommand(const CommandContext& context,
               const std::function<std::string(Warnings&, TerminalProgress&)>& work);
