// The project stage's files through GDAL: each output read for what the
// project shows (a grid's unit, range, classes and system; the floodplains'
// profiles; the model's layers and their stored styles), and the project
// written, zipped into a .qgz with GDAL's zip writer.
#pragma once

#include <string>
#include <vector>

#include "mapping/project/ProjectBackend.h"

class Warnings;

class GdalProjectBackend : public ProjectBackend {
 public:
  // GDAL's warnings and what the project leaves out go to `warnings`, which
  // must remain live.
  explicit GdalProjectBackend(Warnings& warnings);

  FoundGrid ReadGrid(const ProjectFile& file) override;
  std::vector<FoundVector> ReadFloodplains(const ProjectFile& file) override;
  std::vector<FoundVector> ReadModelLayers(const std::string& path,
                                           const std::string& relative) override;
  void WriteProject(const std::string& path, const std::string& name,
                    const std::string& xml) override;

 private:
  Warnings& warnings_;
};
