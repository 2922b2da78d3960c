// Flood maps on the grid of a terrain model, window by window:
//
// 1. The terrain is read once, in strips of whole rows, for every profile:
//    each strip gets each profile's water surface (its triangles, cut back
//    to its bounds), the depth where the surface lies above the ground, and
//    the channel cells; the depth (and the water surface) go to working
//    grids, and the wet cells to the profile's WetConnectivity.
// 2. Per profile, the working grids are read back strip by strip: wet cells
//    that do not reach the channel are dropped (unless kept), the numbers
//    summed, the preview drawn; then the finished grids are written as
//    cloud-optimised GeoTIFFs and the wet cells polygonised.
//
// Strips hold about a million cells whatever the grid's size, and only the
// rows around the model are read; memory does not depend on the terrain
// model's size.
#pragma once

#include <string>
#include <vector>

#include "mapping/flood/FloodSummary.h"
#include "mapping/flood/WaterSurface.h"
#include "mapping/geometry/Polyline.h"

class GdalDem;
class GdalFloodplain;
class OutputFolder;
class TerminalProgress;
class Warnings;

struct FloodJob {
  SummaryRow row;          // the profile; its stats are filled in
  ProfileSurface surface;  // in grid coordinates
  std::string title;       // of the preview
  // Where the outputs go (empty: not written) and their names in messages.
  std::string depth_path, wse_path, preview_path;
  std::string depth_name, wse_name, preview_name;
};

struct FloodSettings {
  double z_factor = 1;             // the DEM's elevations times this are the ground
  bool keep_disconnected = false;  // keep wet cells that do not reach the channel
  std::string crs_wkt;             // of the outputs (may be empty)
};

// What the previews draw besides the depth, in grid coordinates.
struct PreviewLines {
  std::vector<std::vector<XY>> center_lines, cut_lines;
};

class FloodMapper {
 public:
  // Everything must remain live while the mapper is used.
  FloodMapper(GdalDem& dem, FloodSettings settings, OutputFolder& folder, Warnings& warnings,
              TerminalProgress& progress);

  // Maps every job: writes its grids, preview and floodplain feature and
  // fills in its numbers. Throws MapError.
  void Map(std::vector<FloodJob>& jobs, const PreviewLines& lines, GdalFloodplain& floodplain);

 private:
  GdalDem& dem_;
  FloodSettings settings_;
  OutputFolder& folder_;
  Warnings& warnings_;
  TerminalProgress& progress_;
};
