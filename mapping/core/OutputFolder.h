// The folder a flood-map run writes into, holding one run's outputs at a
// time. Everything is written first into a hidden work folder inside it
// (".vadrel-map.partial-" and the run's owner tag; the outputs and the
// temporary grids); only when the whole run has succeeded are the outputs
// moved into the folder, with the manifest that lists them.
//
// All or nothing: every name is checked before anything moves, and when a
// move fails the files already moved are moved back, so the folder is as it
// was. The moves are journalled (FolderCommit): a run stopped at any instant
// of them, by a kill or a power loss, leaves the earlier outputs or the new
// ones, whole, once the next run starts on the folder. A run that fails
// removes the work folder, and the output folder too when the run created
// it.
//
// One run's outputs: a file of the same name is replaced; the files that the
// manifest of an earlier run lists and this run does not write (other
// profiles, a water surface grid) are removed with `overwrite`, and without
// it the run is refused, so that they are never left beside new ones. Work
// folders of dead runs are recovered and removed; a signal removes this
// run's.
#pragma once

#include <functional>
#include <string>
#include <vector>

class OutputFolder {
 public:
  // The file that lists a run's outputs, in the folder.
  static constexpr const char* kManifest = "vadrel-map-manifest.txt";
  // The manifest's first line: a file without it is not one of ours.
  static constexpr const char* kManifestMark = "# vadrel-map: the outputs of one run in this folder";

  // Creates `folder` when it does not exist (its parent must), completes or
  // undoes the commits of dead runs in it and removes their work folders
  // (RecoverDeadRuns), then creates this run's. Throws
  // MapError when `folder` is empty, "-" or a GDAL virtual path
  // ("/vsi..."), a file, a symbolic link to nothing, or its parent does not
  // exist, or a folder cannot be created.
  OutputFolder(std::string folder, bool overwrite);
  // Removes the work folder (and the output folder when this run created it
  // and it is empty) unless the outputs were committed.
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  const std::string& Folder() const { return folder_; }

  // Registers the output `name` (a file name) and returns the path in the
  // work folder to write it to. Throws MapError when this run already has an
  // output of that name, when FOLDER/name is one of `inputs` (the same file,
  // by any path) or exists and is not a file, or when the name holds a line
  // end (the manifest lists a name per line).
  std::string Output(const std::string& name, const std::vector<std::string>& inputs);
  // A path in the work folder for a temporary file, never committed.
  std::string Scratch(const std::string& name) const;

  // Throws MapError, without overwrite, when the folder holds outputs of an
  // earlier run (by its manifest) that this run does not write. Commit()
  // checks again; call it once the outputs are registered to fail early.
  void CheckEarlierRun() const;

  // Writes the manifest (`about`: lines describing the run, then the
  // outputs), moves every output and the manifest into the folder and removes
  // what the earlier run's manifest lists beyond them. Throws MapError when
  // a check or a move fails; the folder is then as it was.
  void Commit(const std::vector<std::string>& about);

  // Completes or undoes what dead runs left in `folder` mid-commit, and
  // removes their work folders (FolderCommit's RecoverDeadCommits). Every
  // command that writes into a folder calls it first.
  static void RecoverDeadRuns(const std::string& folder);

  // For tests: what moves a file without replacing one (MoveNoReplace).
  using Mover = std::function<int(const std::string& from, const std::string& to)>;
  void SetMoverForTesting(Mover mover) { mover_ = std::move(mover); }

 private:
  std::string Target(const std::string& name) const;
  std::vector<std::string> EarlierOutputs() const;
  std::vector<std::string> Leftovers(const std::vector<std::string>& earlier) const;
  void CheckTargets(const std::vector<std::string>& earlier) const;

  std::string folder_;
  std::string work_;
  bool overwrite_ = false;
  bool created_folder_ = false;
  bool committed_ = false;
  std::vector<std::string> outputs_;
  std::vector<std::string> inputs_;
  Mover mover_;
};
