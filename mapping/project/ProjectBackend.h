// What the project stage needs from outside the plain code: the files of a
// folder read for what a project shows of them, and the project file
// written. GdalProjectBackend provides them through GDAL; tests use a fake.
#pragma once

#include <string>
#include <vector>

#include "mapping/flood/ProjectRequest.h"
#include "mapping/project/ProjectPlan.h"

class ProjectBackend {
 public:
  virtual ~ProjectBackend() = default;

  // The grid `file` (its band's description and unit, system, extent, range
  // and, for a grid of classes, its palette), its role and stem as given.
  // Throws MapError naming file.file when it cannot be read as a grid.
  virtual FoundGrid ReadGrid(const ProjectFile& file) = 0;
  // The floodplain layer of `file`: of a run's floodplain.gpkg its layer
  // floodplain, then its layers of the product table's rows (flood_zones,
  // wse_lines) that it holds, each with its role; of a merged
  // floodplains.gpkg its layer floodplains, else its first polygon layer;
  // with their rows. Throws MapError.
  virtual std::vector<FoundVector> ReadFloodplains(const ProjectFile& file) = 0;
  // The map layers of the model's GeoPackage `path` with their stored
  // default styles, named in the project by `relative` (a path from the
  // project's folder). Layers whose names a project cannot hold are left
  // out with a warning. Throws MapError when there is none to add.
  virtual std::vector<FoundVector> ReadModelLayers(const std::string& path,
                                                   const std::string& relative) = 0;
  // Writes the project document `xml` to `path` (zipped into a .qgz unless
  // `path` ends in .qgs, the document then named after `name`'s stem);
  // `name` names it in messages. Throws MapError.
  virtual void WriteProject(const std::string& path, const std::string& name,
                            const std::string& xml) = 0;
};
