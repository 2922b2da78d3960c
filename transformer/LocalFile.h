// Opening local files for reading and whole-file writes, with failures as
// RunTimeError.
#pragma once

#include <string>
#include <string_view>

// Opens the regular file `name` for reading and returns its descriptor,
// which the caller closes; `size` receives its size. Throws the open errors of
// FileDescriptor, and BadFileName for anything that is not a regular file.
int OpenLocalFile(const std::string& name, size_t& size);

// Creates `name` or replaces its content with `bytes`. Every failure (open,
// write, close; disk full included) throws, so nothing is reported as written
// that is not on disk. Open errors as FileDescriptor's.
void WriteLocalFile(const std::string& name, std::string_view bytes);
