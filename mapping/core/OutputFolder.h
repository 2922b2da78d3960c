// The folder a flood-map run writes into. Everything is written first into a
// hidden work folder inside it (the outputs and the temporary grids); only
// when the whole run has succeeded are the outputs renamed into the folder,
// each replacing a file of the same name. A run that fails removes the work
// folder, and the output folder too when the run created it, so it leaves
// no partial file behind.
#pragma once

#include <string>
#include <vector>

class OutputFolder {
 public:
  // Creates `folder` when it does not exist (its parent must), then the work
  // folder inside it. Throws MapError when `folder` is empty, is a file, or
  // its parent does not exist, or a folder cannot be created.
  explicit OutputFolder(std::string folder);
  // Removes the work folder (and the output folder when this run created it
  // and it is empty) unless the outputs were committed.
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  const std::string& Folder() const { return folder_; }

  // Registers the output `name` (a file name) and returns the path in the
  // work folder to write it to. Throws MapError when FOLDER/name is one of
  // `inputs` (the same file, by any path) or exists and is not a file.
  std::string Output(const std::string& name, const std::vector<std::string>& inputs);
  // A path in the work folder for a temporary file, never committed.
  std::string Scratch(const std::string& name) const;

  // Renames every output into the folder and removes the work folder.
  // Throws MapError when a rename fails.
  void Commit();

 private:
  std::string folder_;
  std::string work_;
  bool created_folder_ = false;
  bool committed_ = false;
  std::vector<std::string> outputs_;
};
