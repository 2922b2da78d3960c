// vadrel-map: map layers and flood maps from a GIS export file of the river model.
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "common/ProgramInfo.h"
#include "common/ProgramName.h"
#include "mapping/app/CommandDescription.h"
#include "mapping/app/CommandLine.h"
#include "mapping/core/SignalCleanup.h"
#include "mapping/gdal/GdalConfig.h"
#include "mapping/gdal/GdalFormats.h"

namespace {

// The flood pass runs many threads (its own and GDAL's) that take and give
// back strips and tiles of a few megabytes; glibc gives each thread a heap
// of its own, which keeps what it freed, and takes ever larger blocks into
// the heaps, so that the peak memory grew with the threads far beyond what
// the run holds. Four heaps, and blocks of 2 MiB and more mapped on their
// own (given back when freed), keep it near what the run holds at the same
// speed (bench/README.md). The C library's own settings (MALLOC_ARENA_MAX,
// MALLOC_MMAP_THRESHOLD_, GLIBC_TUNABLES) hold when set.
void ShareHeaps() {
#if defined(__GLIBC__)
  if (std::getenv("GLIBC_TUNABLES") || std::getenv("MALLOC_ARENA_MAX") ||
      std::getenv("MALLOC_MMAP_THRESHOLD_")) {
    return;
  }
  mallopt(M_ARENA_MAX, 4);
  mallopt(M_MMAP_THRESHOLD, 2 << 20);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  ShareHeaps();
  // Before GDAL starts any thread: a signal removes the run's scratch.
  SignalCleanup::Install();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    const CommandLine line = ParseCommandLine(arguments);
    switch (line.action) {
      case CommandLine::Action::kHelp:
        std::cout << (line.command.empty() ? UsageText() : CommandHelp(line.command));
        return 0;
      case CommandLine::Action::kVersion:
        std::cout << VersionLine() << '\n';
        return 0;
      case CommandLine::Action::kFormats:
        for (const std::string& format : WritableVectorFormats()) std::cout << format << '\n';
        return 0;
      case CommandLine::Action::kDescribe:
        std::cout << DescribeCommands();
        return 0;
      case CommandLine::Action::kRun:
        break;
    }
    const ProgressForm progress = ProgressFormOf(std::getenv(kProgressVariable), line.global.quiet,
                                                 ::isatty(STDERR_FILENO) == 1);
    SetGdalConfig(line.global.config);
    return RunCommandLine(line, {std::cout, std::cerr, progress, line.global.quiet});
  } catch (const UsageError& error) {
    std::cerr << ProgramName() << ": " << error.message << "; see " << ProgramName() << " --help\n";
    return 2;
  }
}
