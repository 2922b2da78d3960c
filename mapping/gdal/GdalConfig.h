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
// --config), else the CPUs this process may use (UsableCpus). A
// GDAL_NUM_THREADS that it passes over is a warning in `warnings`. GDAL's
// own threads are then off (GDAL_NUM_THREADS 1) but where the run asks for
// them by name (GdalThreadsHere, NUM_THREADS options): GDAL 3.6 deadlocks
// when its threads decode blocks for one dataset while others are written
// from several threads.
int UseThreads(uint64_t requested, Warnings& warnings);

// GDAL_NUM_THREADS `threads` for what the calling thread asks of GDAL while
// it lives (GDAL's threads decode the blocks it reads, compress those it
// writes), the value before it again after.
class GdalThreadsHere {
 public:
  explicit GdalThreadsHere(int threads);
  ~GdalThreadsHere();
  GdalThreadsHere(const GdalThreadsHere&) = delete;
  GdalThreadsHere& operator=(const GdalThreadsHere&) = delete;

 private:
  std::string before_;
  bool had_ = false;
};
