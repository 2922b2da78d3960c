// The print layouts of a project (FloodProject::layouts) as QGIS keeps them
// in its document: a landscape A4 page each, the title and subtitle across
// its top, the map in a frame on the left with its layers fixed (so the
// sheet shows its flood whatever the layer list shows), and on the right
// the legend of the sheet's layers, a north arrow and a scale bar tied to
// the map, the coordinate system and where the maps come from. The map's
// extent is the sheet's, widened to the frame's shape.
#pragma once

#include <string>
#include <vector>

#include "mapping/project/FloodProject.h"

class XmlOut;

// The frame of the map on the page, in millimetres.
struct MapFrame {
  double x = 10, y = 26, width = 200, height = 174;
};

// `extent` widened by a margin of 5 % and to the shape of `frame`, about
// its centre.
ProjectExtent FitToFrame(const ProjectExtent& extent, const MapFrame& frame);

// The scale bar's unit in QGIS's words ("meters", "feet", "degrees") for a
// map in the system `crs_wkt` (WKT): the unit its coordinates are in,
// metres when it says none.
std::string ScaleBarUnit(const std::string& crs_wkt);

// "NAD83 / Pennsylvania South (ftUS)": the name a WKT gives its system;
// empty when it gives none.
std::string CrsName(const std::string& crs_wkt);

// Writes <Layouts> with the layouts of `project`, whose layers have the ids
// `ids`.
void WriteLayouts(XmlOut& xml, const FloodProject& project, const std::vector<std::string>& ids);
