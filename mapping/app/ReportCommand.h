// The sub-command "report": the map book of a finished flood folder, one
// PDF.
#pragma once

#include "mapping/app/CatchFailures.h"
#include "mapping/app/OptionTable.h"
#include "mapping/report/FolderReport.h"

// The command's table, stored into `options`.
void DeclareReport(OptionTable& table, ReportOptions& options);

// Runs `options`: writes the PDF and prints its path and number of pages to
// context.out (unless quiet), warnings, errors and progress to context.err.
// Returns the exit status: 0 done, 1 failed (no output left behind).
int RunReport(const ReportOptions& options, const CommandContext& context);
