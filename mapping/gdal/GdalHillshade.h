// The shaded terrain of a flood map, through GDAL's DEM processing: the
// hillshade of a grid of ground (GroundOverview's), written as a
// cloud-optimised GeoTIFF beside the flood's grids.
#pragma once

#include <string>

#include "mapping/core/TerminalProgress.h"
#include "mapping/flood/GridStore.h"

class Warnings;

// Shades the ground grid `source` into the Byte grid `target` (0 no data,
// lit from the north-west at 45 degrees, edges computed), `scale` as GDAL's
// hillshade takes it (the coordinates' units per unit of elevation), its
// band described by `band`; written as a cloud-optimised GeoTIFF, LZW with
// the horizontal predictor, averaged overviews. `name` names it in messages. Throws
// MapError.
void SaveHillshade(const std::string& source, const std::string& target, const std::string& name,
                   const GridBand& band, double scale, const ProgressStep& progress,
                   Warnings& warnings);
