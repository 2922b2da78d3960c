// A QGIS project of a flood run, as plain data, and the XML that QGIS reads
// from it (the .qgs document that a .qgz holds). Every layer names its file
// relative to the project ("./depth_X.tif"), so the folder can be moved; the
// grids are styled by what they hold (a ramp with its unit in the legend, a
// palette of classes, grey shaded terrain), the floodplains in one
// semi-transparent colour per profile, the largest drawn first, lines in
// one colour with labels along them; and print layouts, a sheet each, that
// QGIS exports as PDF (ProjectLayouts.h). ProjectPlan fills it from the
// files of a folder; mapping/gdal reads those files and zips the document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mapping/preview/ColourRamps.h"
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
  // The categories' colours, in their order; empty: a set of colours told
  // apart at a glance. The fill's opacity, 0 to 255 (the outline's is full).
  std::vector<Rgb> colours;
  int fill_alpha = 90;
};

// Labels of a vector layer: the text of a QGIS expression, dark with a white
// halo. Lines are labelled level over their middle, however short (the
// water-surface lines across a floodplain), or along them from their start
// (cross sections, labelled off the flood); points and polygons over them.
struct LabelStyle {
  enum class Place { kLevel, kFromStart };
  std::string expression;  // empty: no labels
  Place place = Place::kLevel;
  double size = 8;   // points
  int priority = 5;  // 0 to 10: which label wins where two collide
  Rgb colour{0, 0, 0};
};

// How lines are drawn: one colour and width, and their labels.
struct LayerLineStyle {
  Rgb colour{0, 0, 0};
  double width = 0.4;  // millimetres
  LabelStyle labels;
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
    kModelLayer,   // the QML of its stored style, if any (and `labels`)
    kShade,        // a grid: grey from `min` to `max` (the shaded terrain)
    kLines,        // LayerLineStyle
    kZones,        // polygons as kFloodplains: the flood zones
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
  LabelStyle labels;      // kModelLayer: added unless its stored style labels it
  LayerLineStyle line;    // kLines
  std::string legend_name;  // in the legends of print layouts; empty: `name`
};

// A print layout of the project: one landscape A4 sheet with a title, the
// map, its legend, a scale bar, a north arrow, the coordinate system and
// where the maps come from, which QGIS's Export as PDF prints as it is.
struct PrintLayout {
  std::string name;      // in QGIS's layout manager
  std::string title;     // above the map
  std::string subtitle;  // under the title
  // The layers the map draws and the legend lists, as indices into
  // FloodProject::layers, top to bottom, whatever the layer list shows.
  std::vector<size_t> layers, legend;
  ProjectExtent extent;  // at least what the map shows
  std::string crs;       // the map's system as people name it; empty: none
  std::string source;    // where the maps come from
};

struct FloodProject {
  std::string title;
  std::string crs_wkt;   // the map's system; empty: none
  ProjectExtent extent;  // what the map shows first
  // Listed top to bottom; a layer listed higher is drawn over the ones below.
  // A group is listed where its first layer is.
  std::vector<ProjectLayer> layers;
  std::vector<PrintLayout> layouts;
};

// The .qgs document of `project` (UTF-8). Notes on what could not be
// carried over (a stored style QGIS cannot read) are added to `notes` when
// given.
std::string FloodProjectXml(const FloodProject& project, std::vector<std::string>* notes = nullptr);

// The QML document of `style` for a polygon layer, as QGIS keeps it in a
// GeoPackage's layer_styles table.
std::string FloodplainStyleQml(const FloodplainStyle& style);
// The QML document of `style` for a line layer.
std::string LineStyleQml(const LayerLineStyle& style);

// The id of layer `index` of a project: unique, of plain letters.
std::string ProjectLayerId(size_t index, const ProjectLayer& layer);
