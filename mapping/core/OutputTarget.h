// Where a run writes its output: beside the target, under a hidden partial
// name, renamed into place only when everything was written. A failed run
// leaves no half-written output behind, and an existing target is replaced
// only at that last step.
#pragma once

#include <string>
#include <vector>

class OutputTarget {
 public:
  enum class Kind { kFile, kFolder };

  // Checks that `target` may be written and picks the partial name. Throws
  // MapError when `target` is empty, its folder does not exist, it exists and
  // `overwrite` is false, it names the file `input` (or, as a folder, holds
  // it), it is a folder where a file is written, or, as a folder to replace,
  // it holds anything but files named after `layer_names` ("reaches.shp").
  OutputTarget(std::string target, Kind kind, bool overwrite, const std::string& input,
               const std::vector<std::string>& layer_names);
  // Removes the partial output unless it was committed.
  ~OutputTarget();
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  // The file or folder to write (in the target's folder, with its extension).
  const std::string& PartialPath() const { return partial_; }
  const std::string& Target() const { return target_; }

  // Renames the partial output into place, replacing an existing target.
  // Throws MapError when that fails (the partial output is then removed).
  void Commit();

 private:
  std::string target_;
  std::string partial_;
  Kind kind_;
  bool committed_ = false;
};
