// The sub-command "layers": an export (or its RIZ2ARO document) to map layers.
#pragma once

#include "mapping/app/CatchFailures.h"
#include "mapping/app/OptionTable.h"
#include "mapping/layers/MakeLayers.h"

// The command's table, stored into `options`.
void DeclareLayers(OptionTable& table, LayersOptions& options);

// Runs `options`, printing the feature counts to context.out (unless quiet),
// warnings, errors and progress to context.err. Returns the exit status: 0
// done, 1 failed (no output left).
int RunLayers(const LayersOptions& options, const CommandContext& context);
