// How both commands of vadrel-map end on a failure: one line on stderr.
#pragma once

#include <functional>
#include <ostream>
#include <string>

class TerminalProgress;
class Warnings;

// Runs `command` and returns its exit status. When it throws (MapError,
// RunTimeError, out of memory or any other std::exception), calls
// `before_report` if given (to close a progress bar, say), prints
// "<program>: <description>" as one line to `err` and returns 1.
int CatchFailures(std::ostream& err, const std::function<int()>& command,
                  const std::function<void()>& before_report = {});

// The frame of both commands: warnings and a progress bar on `err` (the bar
// drawn when `progress_bar`), `work` run through CatchFailures, the text it
// returns printed on `out` unless `quiet`, and the warnings' count last.
// Returns the exit status.
int RunCommand(std::ostream& out, std::ostream& err, bool progress_bar, bool quiet,
               const std::function<std::string(Warnings&, TerminalProgress&)>& work);
