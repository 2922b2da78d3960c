// The sub-command "layers": an export (or its RIZ2ARO document) to map layers.
#pragma once

#include <ostream>

#include "mapping/app/CommandLine.h"

// Runs `line`, printing the feature counts to `out` (unless quiet), warnings and errors
// to `err`, and a progress bar to `err` when `progress_bar` (err is a terminal). Returns
// the exit status: 0 done, 1 failed (no output left).
int RunLayers(const CommandLine& line, std::ostream& out, std::ostream& err,
              bool progress_bar = false);
