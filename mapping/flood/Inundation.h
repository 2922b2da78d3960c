// A flood-map run: the profiles of an export mapped on a terrain model into
// an output folder (a depth grid per profile, optionally its water surface,
// velocity and hazard grids and previews, the floodplains, summary.csv,
// optionally the annual-chance grids, and a QGIS project that opens them,
// flood.qgz), all or nothing. Files
// are named after the profiles' descriptions (ProfileSelection); every
// number says its unit (FloodUnits); the terrain model is held against the
// export's ground lines (TerrainCheck) before anything is written.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mapping/flood/HazardScheme.h"

class FloodBackend;
class TerminalProgress;
class Warnings;

struct InundationOptions {
  std::string input;                  // the export file or its RIZ2ARO document
  std::string terrain;                // the terrain model
  std::string output;                 // the output folder
  std::vector<std::string> profiles;  // the profiles to map; empty: every profile
  // The export's coordinate system (what --crs takes), instead of the one
  // its header names.
  std::optional<std::string> crs;
  double z_factor = 1;  // the terrain's elevations times this are the ground
  bool write_wse = false;
  // velocity_NAME.tif per profile; a hazard scheme: hazard_NAME.tif too,
  // and the velocity grids with it (the classes need them).
  bool write_velocity = false;
  std::optional<HazardScheme> hazard;
  bool keep_disconnected = false;
  bool preview = true;
  // Remove the outputs of an earlier run into the folder that this run does
  // not write (without it such a folder is refused).
  bool overwrite = false;
  // A terrain model whose elevations are a factor (3.28, 0.3048) or a
  // constant off the export's ground lines stops the run; false: a warning.
  bool terrain_check = true;
  // The annual-chance grids, pac.tif and pct30.tif (AnnualChance): made
  // with `pac` or any `chances` (profile name, percent); without `chances`
  // the chances are read from the profiles' names.
  bool pac = false;
  std::vector<std::pair<std::string, double>> chances;
  // A GeoPackage of the model's layers (as `layers` writes it) that the
  // run's QGIS project adds; empty: none.
  std::string layers;
  // The threads of the flood pass (FloodSettings::threads).
  int threads = 1;
};

// Runs `options` through `backend`, reporting to `warnings` and `progress`,
// and returns the text of summary.csv once every output is in the folder.
// Throws MapError or RunTimeError; the folder is then as it was.
std::string MapInundation(const InundationOptions& options, FloodBackend& backend,
                          Warnings& warnings, TerminalProgress& progress);
