// The one way vadrel-map writes a whole file of its own bytes (a summary, a
// manifest, a project, a picture): through ReplacingFile, a hidden
// temporary beside `path` renamed over it when complete, and a failure that
// names the output as the user will find it with the system's reason
// ("out/summary.csv: cannot write it: Disk full"), never the scratch file it
// was written as.
#pragma once

#include <string>
#include <string_view>

class RunTimeError;

// Writes `bytes` as `path`; `name` names it in the failure. Throws MapError.
void WriteOutputFile(const std::string& path, const std::string& name, std::string_view bytes);

// The reason of a failed write, as messages give it: "Disk full",
// "Permission denied", "Read-only file system", else the system's text.
std::string WriteFailure(int err);
// The same reason for a failure ReplacingFile raised.
std::string WriteFailure(const RunTimeError& error);
