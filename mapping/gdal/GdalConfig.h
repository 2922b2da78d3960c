// GDAL set up as a command line asks: configuration options given with
// --config, and the threads of the run.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Sets each KEY to VALUE as GDAL's own tools do with --config, for the whole
// process, before GDAL opens anything.
void SetGdalConfig(const std::vector<std::pair<std::string, std::string>>& options);

class Warnings;

// The threads of a run (ChooseThreads): `requested` (--threads; 0 when not
// given), else GDAL_NUM_THREADS as GDAL reads it (the environment or
// --config), else the CPUs this process may use (UsableCpus). GDAL gets the
// same number as GDAL_NUM_THREADS for its own threads (decoding and
// compressing blocks, warping). A GDAL_NUM_THREADS that it passes over is a
// warning in `warnings`.
int UseThreads(uint64_t requested, Warnings& warnings);
