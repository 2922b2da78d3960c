// Export-file text for the micro-benchmarks: the mix of lines that a cross
// section holds (key lines, surface-line and velocity points), CR LF ends.
#pragma once

#include <string>

// About `bytes` of export-file text, the same for every call.
std::string MakeExportText(size_t bytes);
