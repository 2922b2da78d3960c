// How both commands of vadrel-map end on a failure: one line on stderr.
#pragma once

#include <functional>
#include <ostream>

// Runs `command` and returns its exit status. When it throws (MapError,
// RunTimeError, out of memory or any other std::exception), calls
// `before_report` if given (to close a progress bar, say), prints
// "<program>: <description>" as one line to `err` and returns 1.
int CatchFailures(std::ostream& err, const std::function<int()>& command,
                  const std::function<void()>& before_report = {});
