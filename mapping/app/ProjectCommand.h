// The sub-command "project": a QGIS project of the flood outputs in a folder.
#pragma once

#include "mapping/app/CatchFailures.h"
#include "mapping/app/OptionTable.h"
#include "mapping/project/FolderProject.h"

// The command's table, stored into `options`.
void DeclareProject(OptionTable& table, ProjectOptions& options);

// Runs `options`: writes the project into its folder and prints what it
// wrote to context.out (unless quiet), warnings and errors to context.err
// (no progress bar; the machine form's "done" at the end). Returns the exit
// status: 0 done, 1 failed (no project file written).
int RunProject(const ProjectOptions& options, const CommandContext& context);
