// A QGIS project of a flood run, as plain data, and the XML that QGIS reads
// from it (the .qgs document that a .qgz holds). Every layer names its file
// relative to the project ("./depth_X.tif"), so the folder can be moved; the
// grids are styled by what they hold (a ramp with its unit in the legend, a
// palette of classes), the floodplains in one semi-transparent colour per
// profile, the largest drawn first. ProjectPlan fills it from the files of a
// folder; mapping/gdal reads those files and zips the document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mapping/preview/ColourRamps.h"

struct ProjectExtent {
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  bool valid = false;

  void Add(const ProjectExtent& other);
};

// One class of a paletted grid: its value, colour and name.
struct PaletteEntry {
  int value = 0;
  uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  std::string label;
};

// One category of the floodplains: the value of the category expression
// and the label shown in the legend.
struct FloodplainCategory {
  std::string value;
  std::string label;
};

// How the floodplain polygons are drawn: a colour per category (of
// `expression`, a field name or a QGIS expression), semi-transparent, in
// the order of `order_by` descending (the largest first, under the smaller
// ones).
struct FloodplainStyle {
  std::string expression;  // empty: one colour for all
  std::vector<FloodplainCategory> categories;
  std::string order_by;  // a field or an expression; empty: file order
};

// Where a grid's ramp starts; it ends at the grid's highest value.
enum class RampRange {
  kFromZero,        // an amount: depth, velocity
  kMinToMax,        // a level: the water surface
  kFromZeroOrBelow  // 0, or the lowest value when it is below 0: chances
};

struct ProjectLayer {
  enum class Kind {
    kRamp,         // a grid: `ramp` over `range`, the unit in the legend
    kClasses,      // a grid: the palette of its classes (`ramp` when it has none)
    kFloodplains,  // FloodplainStyle
    kModelLayer,   // the QML of its stored style, if any
  };
  Kind kind = Kind::kRamp;
  std::string source;         // "./depth_X.tif", "./floodplain.gpkg|layername=floodplain"
  std::string name;           // as the layer list shows it
  std::string group;          // the group it is listed in; empty: the top
  bool visible = true;        // its tick in the layer list
  bool group_visible = true;  // its group's tick (the group's first layer's holds)
  std::string crs_wkt;        // empty: none
  ProjectExtent extent;
  // Grids.
  std::string unit;  // "ft", "m/s", "%"; empty: none known
  double min = 0, max = 0;
  const ColourRamp* ramp = &DepthRamp();  // kRamp; kClasses without a palette
  RampRange range = RampRange::kFromZero;
  std::vector<PaletteEntry> palette;  // kClasses
  // Vector layers.
  std::string geometry;  // "Point", "Line" or "Polygon"
  FloodplainStyle floodplains;
  std::string style_qml;  // kModelLayer: a QML document (layer_styles), or empty
};

struct FloodProject {
  std::string title;
  std::string crs_wkt;   // the map's system; empty: none
  ProjectExtent extent;  // what the map shows first
  // Listed top to bottom; a layer listed higher is drawn over the ones below.
  // A group is listed where its first layer is.
  std::vector<ProjectLayer> layers;
};

// The .qgs document of `project` (UTF-8). Notes on what could not be
// carried over (a stored style QGIS cannot read) are added to `notes` when
// given.
std::string FloodProjectXml(const FloodProject& project, std::vector<std::string>* notes = nullptr);

// The QML document of `style` for a polygon layer, as QGIS keeps it in a
// GeoPackage's layer_styles table.
std::string FloodplainStyleQml(const FloodplainStyle& style);
