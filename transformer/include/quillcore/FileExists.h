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
