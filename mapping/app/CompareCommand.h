// The sub-command "compare": two flood maps held against each other, the
// first the reference.
#pragma once

#include <ostream>

#include "mapping/app/CommandLine.h"

// Runs `line`: prints the contingency table and scores to `out` (as a table,
// or with --csv as a header line and one row; nothing when quiet), writes
// the agreement grid when --out is given, warnings and errors to `err`, a
// progress bar to `err` when `progress_bar`. Returns the exit status: 0
// done, 1 failed (no agreement grid left behind).
int RunCompare(const CommandLine& line, std::ostream& out, std::ostream& err, bool progress_bar);
