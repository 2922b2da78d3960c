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

// A new file of a run's work folder written piece by piece (a document of
// many pages), its bytes gathered in a buffer and appended to `path` each
// time kBufferBytes are there, so that no file stays open between writes (a
// run may write many at once). Failures name it `name`, as WriteOutputFile's
// do; the file is renamed into place by the run's commit, not here.
class OutputStream {
 public:
  static constexpr size_t kBufferBytes = 1 << 16;

  // Creates `path` empty. Throws MapError.
  OutputStream(std::string path, std::string name);
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  // Throws MapError.
  void Write(std::string_view bytes);
  // Writes what is left. Throws MapError.
  void Close();

 private:
  void Flush();

  std::string path_, name_;
  std::string buffer_;
};

// The reason of a failed write, as messages give it: "Disk full",
// "Permission denied", "Read-only file system", else the system's text.
std::string WriteFailure(int err);
// The same reason for a failure ReplacingFile raised.
std::string WriteFailure(const RunTimeError& error);
