// The report stage: the map book of a flood folder, one PDF of landscape
// pages, the way a flood study hands its maps on:
//   1. the cover: the title, the study, the run's date, its model and
//      terrain model, coordinate system, units, hazard scheme, and the
//      profiles mapped with their annual chances and flooded areas;
//   2. the summary (summary.csv's numbers per profile, the areas by hazard
//      class) and the contents;
//   3. a map sheet per profile and product that the product table gives a
//      sheet (depth, velocity, hazard), then the run's (the annual chances):
//      the grid as an image at the report's resolution over the shaded
//      terrain; the floodplain's outline, water-surface lines, reaches and
//      cut lines as vectors, labelled; beside the map the title, legend
//      with units, scale bar and ratio, north arrow, coordinate system and
//      sources;
//   4. the floodplains of every profile on one sheet, and the flood zones
//      (the layer flood_zones of floodplain.gpkg) when the folder has them;
//   5. the export's water-surface profiles and cross sections, a page each.
// Every sheet shows the same area (the floodplains and the cross sections,
// with a margin), so that sheets can be laid over each other. Pages are
// numbered and bookmarked; the same request gives the same bytes.
//
// The grids and layers are read through ReportBackend; the PDF is drawn on
// the render canvas (fonts embedded) and written as the output stream.
#pragma once

#include <string>

#include "mapping/flood/ReportRequest.h"

class ReportBackend;
class TerminalProgress;
class Warnings;

// Writes the map book of `request` to request.path. Returns its number of
// pages. What is missing (a terrain model for the relief, a layer of the
// model) is left out with a warning; throws MapError when the folder holds
// no grid to map or a file cannot be read or written.
int WriteReport(const ReportRequest& request, ReportBackend& backend, Warnings& warnings);

// "a4", "a3", "letter": the paper of a map book, landscape. Throws
// MapError for another name.
PageSize ReportPaper(const std::string& name);
