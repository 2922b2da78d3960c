// The sub-command "plots": water-surface profiles and cross-section plots
// of an export, as PDF, SVG and PNG.
#pragma once

#include "mapping/app/CatchFailures.h"
#include "mapping/app/OptionTable.h"
#include "mapping/plots/RiverPlots.h"

// The command's table, stored into `options`.
void DeclarePlots(OptionTable& table, PlotsOptions& options);

// Runs `options`: writes the plots into OUTDIR and prints a line per reach
// to context.out (unless quiet), warnings, errors and progress to
// context.err. Returns the exit status: 0 done, 1 failed (no output left
// behind).
int RunPlots(const PlotsOptions& options, const CommandContext& context);
