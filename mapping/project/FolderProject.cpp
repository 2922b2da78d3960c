/*
 * Turns a folder of flood outputs into one QGIS project file. MakeFloodProject collects the
 * outputs with their roles, from the manifest or else from the file names, and fills a request.
 * WriteFloodProject has the backend read those files, plans the layers, renders the XML and passes
 * it to the backend to write. The manifest is opened twice, once for the roles and once for the
 * text on where the maps come from. The document goes to a partial path and takes its final name
 * only on Commit, after everything else has succeeded.
 */
#include "mapping/project/FolderProject.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "mapping/core/MapError.h"
#include "mapping/core/OutputFolder.h"
#include "mapping/core/OutputTarget.h"
#include "mapping/core/Warnings.h"
#include "mapping/project/FloodProject.h"
#include "mapping/project/ProjectBackend.h"
#include "mapping/project/XmlText.h"

namespace fs = std::filesystem;

namespace {

// Reading, listing and the message about expected names all use this test, so they agree on which
// roles a project shows.
bool Shown(Product role) { return RowOf(role).style.look != ProjectStyle::Look::kNone; }

// The files of `request` read for the project; a file whose name a project
// cannot hold is left out, counted in `*left_out`.
FoundFiles ReadFiles(const ProjectRequest& request, ProjectBackend& backend, Warnings& warnings,
                     size_t* left_out) {
  FoundFiles found;
  for (const ProjectFile& file : request.files) {
    if (!Shown(file.role)) continue;
    // One file a project cannot name is left out, not the whole project:
    // the other maps of the folder still open.
    if (const std::optional<std::string> problem = FileNameProblem(file.file)) {
      warnings.Add(EscapedForMessage(file.path), 0,
                   "its name " + *problem +
                       ", which a QGIS project cannot name: it is left out of the project "
                       "(rename it to add it)");
      ++*left_out;
      continue;
    }
    // Such a file can give several layers. Each is sorted by its own role, not the file's, and a
    // look other than zones or lines lands among the floodplains.
    if (RowOf(file.role).style.look == ProjectStyle::Look::kFloodplains) {
      for (FoundVector& vector : backend.ReadFloodplains(file)) {
        const ProjectStyle::Look look = RowOf(vector.role).style.look;
        auto& list = look == ProjectStyle::Look::kZones   ? found.zones
                     : look == ProjectStyle::Look::kLines ? found.lines
                                                          : found.floodplains;
        list.push_back(std::move(vector));
      }
    } else {
      found.grids.push_back(backend.ReadGrid(file));
    }
  }
  // A run's floodplain before the merged ones, whatever order the folder lists.
  std::stable_sort(found.floodplains.begin(), found.floodplains.end(),
                   [](const FoundVector& a, const FoundVector& b) {
                     // True only for the run's own layer against another one, so that layer moves
                     // to the front and the stable sort keeps the rest in the order they were
                     // read.
                     return a.source == "./floodplain.gpkg" && b.source != "./floodplain.gpkg";
                   });
  return found;
}

// The files the manifest of `folder` lists with roles; none when it lists no
// role (an older manifest, or none).
std::optional<std::vector<ProjectFile>> ManifestFiles(const std::string& folder) {
  std::ifstream in(fs::path(folder) / OutputFolder::kManifest);
  std::string line;
  // A missing or empty manifest fails at getline, and one with another first line fails the
  // comparison. Both count as no manifest.
  if (!std::getline(in, line) || line != OutputFolder::kManifestMark) return std::nullopt;
  std::vector<ProjectFile> files;
  bool any_role = false;
  while (std::getline(in, line)) {
    ProjectFile file;
    if (!ReadManifestRole(line, &file.role, &file.file)) continue;
    // Set before the filters below. A manifest that lists roles whose files are all gone or not
    // shown therefore gives an empty list, not nullopt, and the caller does not fall back on file
    // names.
    any_role = true;
    // The name has to lead to the same role as the manifest gives. The same call fills the stem,
    // which the manifest line does not supply.
    if (!Shown(file.role) || ProductOfFile(file.file, &file.stem) != file.role) continue;
    std::error_code error;
    if (!fs::is_regular_file(fs::path(folder) / file.file, error)) continue;
    files.push_back(file);
  }
  if (!any_role) return std::nullopt;
  return files;
}

// Where the outputs of `folder` come from, as its manifest says: the
// export and the terrain model of the run; empty when it says neither.
std::string SourceOfFolder(const std::string& folder) {
  std::ifstream in(fs::path(folder) / OutputFolder::kManifest);
  std::string line, input, terrain;
  if (!std::getline(in, line) || line != OutputFolder::kManifestMark) return {};
  while (std::getline(in, line)) {
    for (auto [key, value] : {std::pair{"# export: ", &input}, {"# terrain model: ", &terrain}}) {
      // Only the file name is kept, not its path: "# export: runs/a.hdf" gives "a.hdf". If a key
      // occurs twice, the last line holds.
      if (line.rfind(key, 0) == 0) *value = fs::path(line.substr(std::strlen(key))).filename();
    }
  }
  return SourceText(input, terrain);
}

// "depth_*.tif, ..., floodplains.gpkg": the names a project opens.
std::string ShownNames() {
  std::string names;
  for (const ProductRow& row : ProductTable()) {
    if (!Shown(row.product) || row.layer) continue;
    // Prefix "depth_", a row per profile and extension ".tif" give "depth_*.tif".
    names += (names.empty() ? "" : ", ") + std::string(row.prefix) + (row.per_profile ? "*" : "") +
             row.extension;
  }
  return names;
}

}  // namespace

int WriteFloodProject(const ProjectRequest& request, ProjectBackend& backend, Warnings& warnings) {
  size_t left_out = 0;
  FoundFiles found = ReadFiles(request, backend, warnings, &left_out);
  // Throws only if something was left out and no grid or floodplain remains. A request without
  // files passes this check, which is why MakeFloodProject tests for that case itself.
  if (found.grids.empty() && found.floodplains.empty() && left_out > 0) {
    throw MapError(EscapedForMessage(request.name), 0,
                   "no flood output can be named in a project (each was left out: see the "
                   "warnings); nothing is written");
  }
  if (!request.layers.empty()) {
    // Checked before the layers are read, because every model layer's source is built on this
    // relative path. Unlike a bad output name, it stops the whole project.
    if (const std::optional<std::string> problem = FileNameProblem(request.layers_relative)) {
      throw MapError(EscapedForMessage(request.layers), 0,
                     "--layers: its path from the project (" +
                         EscapedForMessage(request.layers_relative) + ") " + *problem +
                         ", which a QGIS project cannot name");
    }
    found.model_layers = backend.ReadModelLayers(request.layers, request.layers_relative);
  }
  const FloodProject project = PlanFloodProject(
      found, request.title, request.source.empty() ? "Flood maps by vadrel-map" : request.source);
  std::vector<std::string> notes;
  const std::string xml = FloodProjectXml(project, &notes);
  // The notes concern stored styles, which come with the model's layers, so the warnings name that
  // file.
  for (const std::string& note : notes) warnings.Add(request.layers, 0, note);
  backend.WriteProject(request.path, request.name, xml);
  // Counts layers, not files: one floodplain.gpkg may add its zones and water-surface lines too.
  return int(project.layers.size());
}

std::vector<ProjectFile> FilesOfFolder(const std::string& folder) {
  std::vector<ProjectFile> files;
  // Tests whether a list exists, not whether it has entries: an empty list from the manifest
  // stands.
  if (std::optional<std::vector<ProjectFile>> listed = ManifestFiles(folder)) {
    files = std::move(*listed);
  } else {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
      ProjectFile file;
      file.file = entry.path().filename().string();
      const std::optional<Product> role = ProductOfFile(file.file, &file.stem);
      if (!role || !Shown(*role) || !entry.is_regular_file(error)) continue;
      file.role = *role;
      files.push_back(file);
    }
    if (error) throw MapError(folder, 0, "cannot list it: " + error.message());
  }
  // Neither the manifest's order nor the directory's is relied on, so the same files give the same
  // request.
  std::sort(files.begin(), files.end(),
            [](const ProjectFile& a, const ProjectFile& b) { return a.file < b.file; });
  for (ProjectFile& file : files) file.path = (fs::path(folder) / file.file).string();
  return files;
}

std::string MakeFloodProject(const ProjectOptions& options, ProjectBackend& backend,
                             Warnings& warnings) {
  std::error_code error;
  if (!fs::is_directory(options.folder, error)) {
    throw MapError(options.folder, 0, "is not a folder");
  }
  // A run that died moving its outputs in leaves the earlier set or the new.
  OutputFolder::RecoverDeadRuns(options.folder);
  ProjectRequest request;
  // Listed after the recovery above, so that the list is of one complete set of outputs and not of
  // a half-moved one.
  request.files = FilesOfFolder(options.folder);
  if (request.files.empty()) {
    throw MapError(options.folder, 0,
                   "holds no flood outputs (" + ShownNames() +
                       "): there is nothing to open in a project");
  }
  const fs::path folder(options.folder);
  if (!options.layers.empty()) {
    request.layers = options.layers;
    // Both paths are made canonical first, so links and ".." do not distort the result: /a/flood
    // and /a/model.gpkg give "../model.gpkg".
    request.layers_relative = fs::weakly_canonical(options.layers)
                                  .lexically_relative(fs::weakly_canonical(folder))
                                  .string();
  }
  // The canonical path gives a real name even when the folder was given as ".".
  request.title = fs::weakly_canonical(folder).filename().string();
  request.source = SourceOfFolder(options.folder);
  const std::string target = (folder / options.out).string();
  OutputTarget output(target, OutputTarget::Kind::kFile, options.overwrite, options.layers, {});
  request.path = output.PartialPath();
  // Messages name the target, while the bytes go to the partial path.
  request.name = target;
  const int layers = WriteFloodProject(request, backend, warnings);
  // An exception above skips this line, so a failed project never takes the target's name.
  output.Commit();
  return target + ": " + std::to_string(layers) + " layers\n";
}
