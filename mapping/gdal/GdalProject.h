// The QGIS project of a flood folder through GDAL: each output read for what
// the project shows (a grid's unit, range, classes and system; the
// floodplains' profiles; the model's layers and their stored styles), the
// project planned and written by mapping/project, and zipped into a .qgz
// with GDAL's zip writer.
#pragma once

#include <string>

#include "mapping/flood/FloodBackend.h"

class Warnings;

// Writes the project of `request` to request.path. Returns the number of
// layers it opens. Throws MapError naming the file that cannot be read or
// written, or that the check of inputs refuses (GdalSourceCheck.h: a grid
// that is a VRT of sources that are not local rasters, say); `warnings`
// gets GDAL's warnings and what the project leaves out. REQUIRES: StartGdal
// ran.
int WriteFloodProject(const ProjectRequest& request, Warnings& warnings);

// What `vadrel-map project` takes.
struct ProjectOptions {
  std::string folder;             // a folder of flood outputs
  std::string layers;             // a GeoPackage of the model's layers; empty: none
  std::string out = "flood.qgz";  // the project's name in the folder (.qgz or .qgs)
  bool overwrite = false;         // replace an existing project of that name
};

// The project of the outputs found in options.folder by their names, written
// there atomically (a partial file renamed into place; an existing one
// replaced only with overwrite). Returns the line that reports it
// ("flood/flood.qgz: 9 layers"). Throws MapError. Starts GDAL with its
// network off.
std::string MakeFloodProject(const ProjectOptions& options, Warnings& warnings);
