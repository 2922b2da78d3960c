// The file test shared by the engine, the start routine and the window.
#pragma once

#include <string>

#include "quillcore/quillcore_export.h"

// True when `name`, taken as a pattern of the directory listing, matches at
// least one ordinary file: a regular file (links followed) whose name does not
// start with a point (hidden). The wildcards are "*" and "?"; every other
// character, "[" included, stands for itself. A name without wildcards must
// name such a file itself. A failed look-up counts as no match.
QUILLCORE_EXPORT bool FileExists(const std::string& name);

// Why `name` cannot be used as the `role` file ("source", "stylesheet",
// "control"): "No ROLE file specified." for an empty name, "NAME is not a
// regular file." for a folder, a pipe or a device, else "NAME does not exist.".
QUILLCORE_EXPORT std::string MissingFileText(const std::string& name, const std::string& role);
