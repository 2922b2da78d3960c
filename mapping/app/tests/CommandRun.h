// A vadrel-map command line run in-process, as the program's main runs it:
// its exit status and what it wrote to stdout and stderr.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "common/ProgramName.h"
#include "mapping/app/CommandLine.h"

struct CommandRun {
  int status = 0;
  std::string out, err;
};

// `arguments` begin with the command's name ("inundation", "plots", ...).
inline CommandRun RunCommand(const std::vector<std::string>& arguments) {
  SetProgramName("vadrel-map");
  std::ostringstream out, err;
  CommandRun run;
  const CommandLine line = ParseCommandLine(arguments);
  run.status = RunCommandLine(line, {out, err, ProgressForm::kNone, line.global.quiet});
  run.out = out.str();
  run.err = err.str();
  return run;
}
