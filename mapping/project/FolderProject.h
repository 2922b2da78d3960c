// The project stage: a QGIS project of a flood folder's outputs, each file
// given with its role. A run passes the files it writes (WriteFloodProject);
// `vadrel-map project DIR` takes the roles from the folder's manifest when it
// lists them, else finds the outputs by the product table's name rules
// (FilesOfFolder), then writes the project atomically (MakeFloodProject).
// The files are read and the project written through ProjectBackend.
#pragma once

#include <string>
#include <vector>

#include "mapping/flood/ProjectRequest.h"
#include "mapping/project/ProjectPlan.h"

class ProjectBackend;
class Warnings;

// Writes the project of `request` to request.path. Returns the number of
// layers it opens. A file whose name a project cannot hold is left out with
// a warning; throws MapError naming the file that cannot be read or written,
// or when every output was left out.
int WriteFloodProject(const ProjectRequest& request, ProjectBackend& backend, Warnings& warnings);

// The outputs in `folder` that a project opens, sorted by name, each with its
// role: as the folder's manifest lists them when it lists roles (files since
// removed are passed over), else the regular files whose names the product
// table knows. Throws MapError when the folder cannot be listed.
std::vector<ProjectFile> FilesOfFolder(const std::string& folder);

// What `vadrel-map project` takes.
struct ProjectOptions {
  std::string folder;                     // a folder of flood outputs
  std::string layers;                     // a GeoPackage of the model's layers; empty: none
  std::string out = kDefaultProjectName;  // the project's name in the folder (.qgz or .qgs)
  bool overwrite = false;                 // replace an existing project of that name
};

// The project of the outputs in options.folder (FilesOfFolder), written
// there atomically (a partial file renamed into place; an existing one
// replaced only with overwrite). Returns the line that reports it
// ("flood/flood.qgz: 9 layers"). Throws MapError.
std::string MakeFloodProject(const ProjectOptions& options, ProjectBackend& backend,
                             Warnings& warnings);
