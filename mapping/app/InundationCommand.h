// The sub-command "inundation": flood maps of an export's profiles on the
// grid of a terrain model.
#pragma once

#include <string>
#include <vector>

#include "mapping/app/CatchFailures.h"
#include "mapping/app/OptionTable.h"
#include "mapping/flood/Inundation.h"
#include "mapping/gdal/GdalDem.h"

// What the run takes: the flood map's options, what the terrain model may
// be, the creation options of the grids (-co NAME=VALUE) and the threads
// asked for (--threads; 0: not given, UseThreads).
struct InundationArguments {
  InundationOptions options;
  TerrainLimits limits;
  std::vector<std::string> creation_options;
  uint64_t threads = 0;
};

// The command's table, stored into `arguments`.
void DeclareInundation(OptionTable& table, InundationArguments& arguments);

// Runs `arguments`: writes the maps into OUTDIR and prints the summary table
// to context.out (unless quiet), warnings, errors and progress to
// context.err. Returns the exit status: 0 done, 1 failed (no output left
// behind).
int RunInundation(const InundationArguments& arguments, const CommandContext& context);
