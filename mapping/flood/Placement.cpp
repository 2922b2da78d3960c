#include "mapping/flood/Placement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "mapping/core/MapError.h"
#include "mapping/core/Warnings.h"
#include "mapping/flood/FloodBackend.h"
#include "mapping/geometry/DegreeCheck.h"

namespace {

// A geographic system reads coordinates as degrees: one whose coordinates
// lie beyond 360 degrees of longitude or 90 of latitude is the wrong system
// (a made-up one, or a projected model's numbers given a geographic system),
// and every area and volume computed on it would be nonsense. Refuses it, for
// the terrain model by the corners of its grid and for the export by its cut
// lines, saying what to give instead.
void RefuseImpossibleDegrees(const PlacementInput& input, const FloodModel& model,
                             const MapCrs* model_crs, const TerrainSource& terrain) {
  if (const MapCrs* crs = terrain.Crs(); crs && crs->Unit().degrees) {
    const GridGeometry& grid = terrain.Grid();
    CoordinateExtent corners;
    for (const XY cell : {XY{0, 0}, XY{double(grid.width), 0}, XY{0, double(grid.height)},
                          XY{double(grid.width), double(grid.height)}}) {
      const XY map = grid.ToMap(cell);
      corners.Add(map.x, map.y);
    }
    if (std::optional<std::string> problem = DegreeProblem(corners, true)) {
      throw MapError(terrain.Path(), 0,
                     "its coordinate system, " + crs->Name() +
                         ", is geographic, but its cells lie at " + *problem +
                         ": give the terrain model its projected system (gdal_edit.py -a_srs)");
    }
  }
  if (model_crs && model_crs->Unit().degrees) {
    CoordinateExtent cut_lines;
    for (const FloodSection& section : model.sections) {
      for (const XY& point : section.cut_line) cut_lines.Add(point.x, point.y);
    }
    if (std::optional<std::string> problem = DegreeProblem(cut_lines, true)) {
      const std::string given =
          input.crs ? "--crs '" + *input.crs + "'" : "the header's system " + model_crs->Name();
      throw MapError(input.source, input.crs ? 0 : model.header_line,
                     given + " is geographic, but the cross sections lie at " + *problem +
                         ": give the export's projected system with --crs");
    }
  }
}

std::string Range(double low, double high) {
  char text[96];
  std::snprintf(text, sizeof text, "%.2f to %.2f", low, high);
  return text;
}

}  // namespace

Placement PlaceModel(const PlacementInput& input, const FloodModel& model,
                     const TerrainSource& terrain, FloodBackend& backend, Warnings& warnings) {
  std::unique_ptr<MapCrs> model_crs;
  std::string reason;
  if (input.crs) {
    model_crs = backend.CrsFromUserInput(*input.crs, &reason);
    if (!model_crs) throw MapError("--crs '" + *input.crs + "': " + reason);
  } else if (model.has_header) {
    model_crs = backend.CrsFromRequest(
        CrsFromHeader(model.map_projection, model.projection_zone, model.datum, model.map_units),
        &reason);
  } else {
    reason = "the export has no header";
  }
  const MapCrs* terrain_crs = terrain.Crs();
  RefuseImpossibleDegrees(input, model, model_crs.get(), terrain);
  auto name = [](const MapCrs* crs) {
    return crs ? std::optional<std::string>(crs->Name()) : std::nullopt;
  };
  const bool both = model_crs && terrain_crs;
  const CrsPlacement chosen = PlaceCrs(name(model_crs.get()), name(terrain_crs),
                                       both && model_crs->Same(*terrain_crs), reason);
  Placement placement;
  placement.grid = &terrain.Grid();
  if (chosen.transform) placement.transform = backend.Transformation(*model_crs, *terrain_crs);
  if (!chosen.warning.empty()) {
    if (chosen.warning_on_terrain) {
      warnings.Add(terrain.Path(), 0, chosen.warning);
    } else {
      warnings.Add(input.source, input.crs ? 0 : model.header_line, chosen.warning);
    }
  }
  const MapCrs* outputs = chosen.outputs_in_terrain ? terrain_crs : model_crs.get();
  placement.crs_wkt = outputs ? outputs->Wkt() : std::string();
  if (terrain_crs) {
    placement.grid_unit = terrain_crs->Unit();
  } else if (model_crs) {
    placement.grid_unit = model_crs->Unit();
  }
  return placement;
}

// Stops the run when no cut line reaches the terrain model, and warns when
// the cross sections reach beyond it.
void CheckOverlap(const FloodModel& model, const Placement& placement, const TerrainSource& terrain,
                  Warnings& warnings, const std::string& source) {
  if (model.sections.empty()) {
    throw MapError(source, 0, "the export has no cross sections: there is nothing to map");
  }
  const double inf = std::numeric_limits<double>::infinity();
  double xmin = inf, ymin = inf, xmax = -inf, ymax = -inf;  // map coordinates
  double cmin = inf, rmin = inf, cmax = -inf, rmax = -inf;  // grid coordinates
  for (const FloodSection& section : model.sections) {
    for (const XY& point : section.cut_line) {
      const XY map = placement.ToMap(point);
      const XY grid = placement.grid->ToGrid(map);
      xmin = std::min(xmin, map.x), xmax = std::max(xmax, map.x);
      ymin = std::min(ymin, map.y), ymax = std::max(ymax, map.y);
      cmin = std::min(cmin, grid.x), cmax = std::max(cmax, grid.x);
      rmin = std::min(rmin, grid.y), rmax = std::max(rmax, grid.y);
    }
  }
  const GridGeometry& grid = *placement.grid;
  if (cmax <= 0 || rmax <= 0 || cmin >= grid.width || rmin >= grid.height) {
    const XY a = grid.ToMap({0, 0}), b = grid.ToMap({double(grid.width), double(grid.height)});
    throw MapError(terrain.Path(), 0,
                   "does not overlap the model: its cross sections lie at x " + Range(xmin, xmax) +
                       ", y " + Range(ymin, ymax) + ", the terrain model covers x " +
                       Range(std::min(a.x, b.x), std::max(a.x, b.x)) + ", y " +
                       Range(std::min(a.y, b.y), std::max(a.y, b.y)) +
                       " (in the terrain model's coordinates)");
  }
  if (cmin < 0 || rmin < 0 || cmax > grid.width || rmax > grid.height) {
    warnings.Add(terrain.Path(), 0,
                 "the cross sections reach beyond the terrain model: nothing is mapped beyond "
                 "its edges");
  }
}

PreviewLines LinesOnGrid(const FloodModel& model, const Placement& placement) {
  PreviewLines lines;
  auto on_grid = [&](const std::vector<XY>& line) {
    std::vector<XY> mapped;
    mapped.reserve(line.size());
    for (const XY& p : line) mapped.push_back(placement.ToGrid(p));
    return mapped;
  };
  for (const FloodReach& reach : model.reaches) {
    if (reach.center_line.size() >= 2) lines.center_lines.push_back(on_grid(reach.center_line));
  }
  for (const FloodSection& section : model.sections) {
    lines.cut_lines.push_back(on_grid(section.cut_line));
  }
  return lines;
}

std::string LengthUnitName(const CrsUnit& unit) {
  if (unit.degrees || std::abs(unit.metres - 1) < 1e-9) return "m";
  if (std::abs(unit.metres - 0.3048) < 1e-6) return "ft";
  if (std::abs(unit.metres - 1200.0 / 3937) < 1e-9) return "US ft";
  return "";
}

// The points of the export's ground lines on the grid, for TerrainCheck.
std::vector<GroundSample> GroundSamples(const FloodModel& model, const Placement& placement) {
  std::vector<GroundSample> samples;
  for (const FloodSection& section : model.sections) {
    for (const GroundPoint& point : section.ground) {
      try {
        samples.push_back({placement.ToGrid(point.at), point.z});
      } catch (const MapError&) {
        // A point the transformation cannot place is not compared.
      }
    }
  }
  return samples;
}
