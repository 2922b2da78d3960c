// Where a run writes its output: beside the target, under a hidden partial
// name that carries the run's owner tag, renamed into place only when
// everything was written. A failed run leaves no half-written output
// behind, and an existing target is replaced only at that last step: without
// overwrite the rename itself refuses a target that appeared meanwhile (two
// runs at once: one wins, the other fails and leaves nothing). Partial
// outputs of the same target that dead runs left are removed, and what a
// dead flood-map run left mid-commit in the target's folder is completed or
// undone (OutputFolder::RecoverDeadRuns); a signal removes this run's.
//
// A file that its writer accompanies with files of its own beside it (GDAL's
// GML driver writes OUT.xsd beside OUT.gml) is a set (kFileSet): it is written
// under its own name into a hidden work folder beside the target, and Commit
// moves it with everything written beside it into the target's folder as one
// set, journalled (FolderCommit.h), so that no companion is left under a
// scratch name and a run killed mid-way leaves the old set or the new.
//
// "-" and "/vsistdout/" name standard output, for a format that streams one
// layer; any other "/vsi..." path is refused, never created on disk.
#pragma once

#include <string>
#include <vector>

class OutputTarget {
 public:
  enum class Kind { kFile, kFileSet, kFolder };

  // Checks that `target` may be written and picks the partial name. Throws
  // MapError when `target` is empty, its folder does not exist, it exists and
  // `overwrite` is false, it names the file `input` (or, as a folder, holds
  // it), it is a folder where a file is written, or, as a folder to replace,
  // it holds anything but files named after `layer_names` ("reaches.shp");
  // when it is standard output and the format is not one that streams
  // (kFile, kFileSet) or there is more than one layer; when it is another
  // GDAL virtual path; when a kFileSet's work folder cannot be created.
  OutputTarget(std::string target, Kind kind, bool overwrite, const std::string& input,
               const std::vector<std::string>& layer_names);
  // Removes the partial output (with its companions: journal, stage) unless
  // it was committed.
  ~OutputTarget();
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  // The file or folder to write (in the target's folder, with its
  // extension; a kFileSet's under the target's own name in the work folder),
  // or "/vsistdout/" for standard output.
  const std::string& PartialPath() const { return partial_; }
  const std::string& Target() const { return target_; }
  bool IsStandardOutput() const { return stream_; }

  // True for "-", "/vsistdout" and "/vsistdout/".
  static bool NamesStandardOutput(const std::string& target);

  // Renames the partial output into place: replacing an existing target
  // with overwrite, else only when none has appeared. Throws MapError when
  // that fails (the partial output is then removed, the target unchanged);
  // for a kFileSet also when a file written beside it exists (without
  // overwrite), is a folder or is the input.
  void Commit();

 private:
  void CheckStream(const std::vector<std::string>& layer_names);
  void CommitFile(const std::string& partial, const std::string& target);
  void CommitSet(const std::string& target);

  std::string target_;
  std::string partial_;
  std::string partial_prefix_;  // what the partial output and its companions start with
  std::string folder_;          // the target's folder ("." for a bare name)
  std::string input_;
  Kind kind_;
  bool overwrite_ = false;
  bool stream_ = false;
  bool committed_ = false;
};
