#include "mapping/app/ProjectCommand.h"

#include <cstdint>

#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/gdal/GdalAccess.h"
#include "mapping/gdal/GdalProject.h"

namespace {

// A project's file name: a name in DIR (its paths are relative to it),
// ending in .qgz or .qgs.
void ProjectFileName(const std::string& name, const std::string& text) {
  const bool suffix = text.size() > 4 && (text.ends_with(".qgz") || text.ends_with(".qgs"));
  if (!suffix || text.find('/') != std::string::npos || text[0] == '.') {
    throw UsageError{name + " needs a file name in DIR ending in .qgz or .qgs, not '" + text + "'"};
  }
}

}  // namespace

// The table: one entry a statement, its spelling and kind first.
// clang-format off
void DeclareProject(OptionTable& table, ProjectOptions& o) {
  table.Command("project", "a QGIS project of the flood outputs in a folder",
                "writes a QGIS project, flood.qgz, into DIR that opens the flood outputs found "
                "there by their names, styled.");
  table.Folder("DIR").Input()
      .Products({{"project", "flood.qgz", "project", "the QGIS project", "--out"}})
      .Help("a folder of flood outputs (as inundation writes them, or a workflow's merged "
            "folder); the project is written into it")
      .Into(o.folder);
  table.File("--layers", "FILE.gpkg").Input().Filters({"*.gpkg"})
      .Help("add the model's layers from a GeoPackage that the command layers wrote, in its "
            "styles")
      .Into(o.layers);
  table.Text("--out", "NAME.qgz").Check(ProjectFileName)
      .Help("the project's file name in DIR (NAME.qgs: not zipped)")
      .Into(o.out);
  table.Flag("--overwrite").Help("replace an existing project file").Into(o.overwrite);
}
// clang-format on

int RunProject(const ProjectOptions& options, const CommandContext& context) {
  CommandContext frame = context;
  if (frame.progress == ProgressForm::kBar) frame.progress = ProgressForm::kNone;
  return RunCommand(frame, [&options](Warnings& warnings, TerminalProgress&) {
    // The folder's files are read for their extents and ranges only: GDAL's
    // network is off, its cache small.
    StartGdal(int64_t{64} << 20, false);
    GdalProjectBackend backend(warnings);
    return MakeFloodProject(options, backend, warnings);
  });
}
