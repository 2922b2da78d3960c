// The sub-command "inundation": flood maps of an export's profiles on the
// grid of a terrain model.
#pragma once

#include <ostream>

#include "mapping/app/CommandLine.h"

// Runs `line`: writes the maps into its OUTDIR and prints the summary table
// to `out` (unless quiet), warnings and errors to `err`, and a progress bar to `err` when
// `progress_bar` (err is a terminal). Returns the exit status: 0 done, 1
// failed (no output left behind).
int RunInundation(const CommandLine& line, std::ostream& out, std::ostream& err, bool progress_bar);
