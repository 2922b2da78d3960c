// What the project stage is given to open: the files of a flood folder, each
// with its role. A run tells the roles of the files it writes (its RunPlan);
// `vadrel-map project` reads them from the folder's manifest, or finds the
// files by the product table's name rules.
#pragma once

#include <string>
#include <vector>

#include "mapping/flood/ProductTable.h"

struct ProjectFile {
  Product role = Product::kDepth;
  std::string file;  // its name in the folder ("depth_PF_1.tif")
  std::string path;  // where to read it from
  std::string stem;  // a profile's file stem ("PF_1"); empty for a run's file
};

// A QGIS project of a folder's flood outputs.
struct ProjectRequest {
  std::vector<ProjectFile> files;
  // The GeoPackage of the model's layers (as `layers` writes it) to add, and
  // its path relative to the project's folder; empty: none.
  std::string layers;
  std::string layers_relative;
  std::string title;
  std::string path;  // where to write the project (.qgz: zipped; .qgs: plain)
  std::string name;  // the project as messages name it
};
