// The sub-command "compare": two flood maps held against each other, the
// first the reference.
#pragma once

#include <string>
#include <vector>

#include "mapping/app/CatchFailures.h"
#include "mapping/app/OptionTable.h"
#include "mapping/compare/Comparison.h"

struct CompareArguments {
  ComparisonOptions options;
  // What the maps may be and read: URLs, GDAL's virtual file systems and raw
  // files too (--allow-remote).
  bool allow_remote = false;
  std::vector<std::string> creation_options;  // of the agreement grid (-co)
  bool csv = false;      // a CSV header line and one row instead of the table
  uint64_t threads = 0;  // --threads; 0: not given (UseThreads)
};

// The command's table, stored into `arguments`.
void DeclareCompare(OptionTable& table, CompareArguments& arguments);

// Runs `arguments`: prints the contingency table and scores to context.out
// (as a table, or with csv as a header line and one row; nothing when
// quiet), writes the agreement grid when options.out names one, warnings,
// errors and progress to context.err. Returns the exit status: 0 done, 1
// failed (no agreement grid left behind).
int RunCompare(const CompareArguments& arguments, const CommandContext& context);
