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

// "Flood maps by vadrel-map from river.sdf on the terrain model dem.tif":
// where a folder's maps come from, as the print layouts say it; empty when
// both names are.
inline std::string SourceText(const std::string& input, const std::string& terrain) {
  if (input.empty() && terrain.empty()) return {};
  std::string text = "Flood maps by vadrel-map";
  if (!input.empty()) text += " from " + input;
  if (!terrain.empty()) text += " on the terrain model " + terrain;
  return text;
}

// A QGIS project of a folder's flood outputs.
struct ProjectRequest {
  std::vector<ProjectFile> files;
  // The GeoPackage of the model's layers (as `layers` writes it) to add, and
  // its path relative to the project's folder; empty: none.
  std::string layers;
  std::string layers_relative;
  std::string title;
  // Where the maps come from, as the print layouts say it; empty: vadrel-map.
  std::string source;
  std::string path;  // where to write the project (.qgz: zipped; .qgs: plain)
  std::string name;  // the project as messages name it
};
