// A text of the export (a profile's description, a stream's and reach's IDs)
// made fit to name a file in an output folder and nothing else.
#pragma once

#include <string>
#include <string_view>

// `text` without blanks at either end, each run of characters but ASCII
// letters, digits, '_', '-' and '.' made one '_' (a UTF-8 sequence is such a
// run), and a leading '.' made '_' too, so that it can be no hidden file and
// no path.
std::string FileStem(std::string_view text);
