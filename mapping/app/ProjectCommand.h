// The sub-command "project": a QGIS project of the flood outputs in a folder.
#pragma once

#include <ostream>

#include "mapping/app/CommandLine.h"

// Runs `line`: writes the project into its DIR and prints what it wrote to
// `out` (unless quiet), warnings and errors to `err`. Returns the exit
// status: 0 done, 1 failed (no project file written).
int RunProject(const CommandLine& line, std::ostream& out, std::ostream& err);
