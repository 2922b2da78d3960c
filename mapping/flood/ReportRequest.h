// What the report stage is given to make a map book of: the outputs of a
// flood folder, each with its role, and what the run said of itself. A run
// with --report passes the files it wrote (in its work folder) and the model
// it placed on the maps; `vadrel-map report` reads the folder's manifest and
// summary and the export the manifest names.
#pragma once

#include <string>
#include <vector>

#include "mapping/flood/ProjectRequest.h"
#include "mapping/plots/PlotCollector.h"

// The model's lines for the maps: cut lines labelled with their river
// stations, the reaches' center lines.
struct ModelLines {
  std::vector<ModelLine> cut_lines, center_lines;
  // In the maps' coordinates (as the run placed them); else in the export's,
  // which are taken for the maps' where they overlap them.
  bool placed = false;
};

struct ReportRequest {
  std::vector<ProjectFile> files;  // every output, in the run's order
  // The manifest's lines on how the run was made, without "# " ("export:
  // river.sdf", "annual chances: ..."), role lines left out.
  std::vector<std::string> about;
  std::string summary_csv;  // summary.csv; empty when there is none
  std::string folder;       // the folder, as the cover names it
  std::string date;         // of the run, as the cover gives it; empty: not known
  std::string title;        // empty: the study's title (the export's, else the folder's)
  std::string page = "a4";  // a4, a3 or letter
  double dpi = 150;         // of the grids' images
  int threads = 1;          // that read the map sheets' grids
  // The terrain model, for the shaded relief when the folder holds none;
  // empty: none.
  std::string terrain;
  // A GeoPackage of the model's layers (as `layers` writes it): the cut lines
  // and reaches are drawn from it; empty: from `lines`.
  std::string layers;
  ModelLines lines;
  // The export's charts and its title; null when the export was not read.
  const RiverPlotData* plots = nullptr;
  std::string path;  // where to write the PDF
  std::string name;  // the PDF as messages name it
};
