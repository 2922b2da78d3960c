// How a project lays out the files of a flood folder: each file comes with
// its role (a Product of the product table, whose row says its style, group
// and place), what it holds is read through ProjectBackend into the plain
// records below, and PlanFloodProject lays them out: the model's layers when
// given, a group per profile (its grids in the rows' order, its
// water-surface lines over them), the lead flood's group first and alone
// shown, the run's grids by their groups (the chance grids), the flood
// zones, the floodplains, and the shaded terrain under everything; and a
// print layout per flood, the lead's first, and one of the flood zones.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mapping/flood/ProductTable.h"
#include "mapping/project/FloodProject.h"

// The project file's name when none is given.
inline constexpr const char* kDefaultProjectName = "flood.qgz";

// A grid as read from its file.
struct FoundGrid {
  Product role = Product::kDepth;
  std::string file;         // the name in the folder
  std::string stem;         // NAME of a profile's grid
  std::string description;  // the band's description ("water depth: PF 1 (P001)")
  std::string unit;         // the band's unit type
  std::string crs_wkt;
  ProjectExtent extent;
  double min = 0, max = 0;            // of the cells with values (both 0 when none)
  std::vector<PaletteEntry> palette;  // the classes of a hazard grid
};

// A vector layer as read from its file.
struct FoundVector {
  // kFloodplain or kMergedFloodplains, or a layer of the floodplain's
  // GeoPackage (kFloodZones, kWseLines).
  Product role = Product::kFloodplain;
  std::string source;  // the file relative to the project, with "./" or "../"
  std::string layer;
  std::string geometry;  // "Point", "Line", "Polygon"; empty: no geometry
  std::string crs_wkt;
  ProjectExtent extent;
  // Floodplains: the fields, and the text of each field of each feature
  // (empty for NULL), in the file's order.
  std::vector<std::string> fields;
  std::vector<std::vector<std::string>> rows;
  std::string style_qml;  // the model's layers: their stored default style
};

struct FoundFiles {
  std::vector<FoundGrid> grids;
  std::vector<FoundVector> floodplains;   // floodplain.gpkg, then floodplains.gpkg
  std::vector<FoundVector> zones, lines;  // floodplain.gpkg's flood_zones, wse_lines
  std::vector<FoundVector> model_layers;  // in the order of their GeoPackage
};

// The style of floodplain polygons with `fields` and `rows`: a colour per
// profile (per model and profile where a model_id or model field tells the
// models apart), labelled with the profile's description, the largest area
// (the field area_*) drawn first.
FloodplainStyle StyleOfFloodplains(const std::vector<std::string>& fields,
                                   const std::vector<std::vector<std::string>>& rows);

// The style of flood zones named `zones` (most frequent first): each in its
// colour (ZoneColour), labelled with its name.
FloodplainStyle StyleOfZones(const std::vector<std::string>& zones);

// The style of water-surface lines: dark, labelled with their elevation and
// unit along them.
LayerLineStyle StyleOfSurfaceLines();

// The profile whose flood the project opens on, by its NAME: the 1 % flood
// when a profile has that chance (the floodplains' annual_chance_pct), else
// the rarest profile with a chance, else the one of the largest volume (the
// highest water), else the first of `order`.
std::string LeadProfile(const FoundFiles& found, const std::vector<std::string>& order);

// The project of `found`, titled `title`, its sheets saying that the maps
// come from `source`. Its system and first view are those of the grids (of
// the floodplains when there is no grid).
FloodProject PlanFloodProject(const FoundFiles& found, const std::string& title,
                              const std::string& source = "");
