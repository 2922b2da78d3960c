// A flood-map run: the profiles of an export mapped on a terrain model into
// an output folder (a depth grid per profile, optionally its water surface,
// velocity and hazard grids and previews, the floodplains, summary.csv,
// optionally the annual-chance grids, a QGIS project that opens them,
// flood.qgz, the export's profile and cross-section plots, plots.pdf, and
// optionally the map book of it all, report.pdf), all or nothing. Files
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
  // plots.pdf: each reach's water-surface profiles and its cross sections,
  // drawn from the export as it is read for the maps.
  bool plots = true;
  // report.pdf: the map book of the run's outputs (the report stage),
  // titled `report_title` (empty: the export's title).
  bool report = false;
  std::string report_title;
  std::string page = "a4";  // the paper of plots.pdf and report.pdf: a4, a3, letter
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
  // The flood zones (FloodZones.h) in floodplain.gpkg, at `zone_chances`
  // (percent; empty: ChooseZones' default); they need the annual-chance
  // grids, which `zones` makes.
  bool zones = false;
  std::vector<double> zone_chances;
  // The water-surface elevation lines of one profile in floodplain.gpkg,
  // made with `wse_lines`, a `wse_interval` or a `wse_lines_profile`: every
  // `wse_interval` units (1 when not given), of `wse_lines_profile` (as
  // --profile takes a name), or when it is empty the 1 % flood, else the
  // rarest profile with a chance, else the highest.
  bool wse_lines = false;
  std::optional<double> wse_interval;
  std::string wse_lines_profile;
  // The shaded terrain around the model, hillshade.tif.
  bool hillshade = true;
};

// Runs `options` through `backend`, reporting to `warnings` and `progress`,
// and returns the text of summary.csv once every output is in the folder.
// Throws MapError or RunTimeError; the folder is then as it was.
std::string MapInundation(const InundationOptions& options, FloodBackend& backend,
                          Warnings& warnings, TerminalProgress& progress);
