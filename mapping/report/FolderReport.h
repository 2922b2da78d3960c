// `vadrel-map report`: the map book of a finished flood folder (MapBook.h),
// from what the folder's manifest lists with its roles (else the files the
// product table's names know), summary.csv, and what the manifest says of
// the run: its date, and the export, terrain model and model layers it was
// made from, read again for the plots, the shaded relief and the cut lines
// (each may be given instead, when it has moved).
#pragma once

#include <cstdint>
#include <string>

#include "mapping/flood/ReportRequest.h"

class ReportBackend;
class TerminalProgress;
class Warnings;

struct ReportOptions {
  std::string folder;  // a folder of flood outputs
  // The PDF: empty, FOLDER/report.pdf; a name without a folder, in FOLDER;
  // else the path as given.
  std::string out;
  std::string title;        // empty: the export's title, else the folder's name
  std::string page = "a4";  // a4, a3 or letter
  std::string input;        // the export; empty: the manifest's
  std::string terrain;      // the terrain model; empty: the manifest's
  std::string layers;       // the model's GeoPackage; empty: the manifest's, if any
  double dpi = 150;         // of the grids' images
  bool overwrite = false;   // replace an existing PDF
  // The threads that read the map sheets' grids; 0 (--threads not given)
  // until the command has chosen them.
  uint64_t threads = 0;
};

// What the report reads of `folder`: its outputs with their roles (each that
// exists, in the manifest's order), the manifest's lines on the run,
// summary.csv and the run's date (the manifest's, else the time the
// manifest was written). Throws MapError when the folder cannot be listed.
ReportRequest ReadFloodFolder(const std::string& folder);

// The report of options.folder, written atomically. Returns the line that
// reports it ("flood/report.pdf: 14 pages"). Throws MapError.
std::string MakeReport(const ReportOptions& options, ReportBackend& backend, Warnings& warnings,
                       TerminalProgress& progress);
