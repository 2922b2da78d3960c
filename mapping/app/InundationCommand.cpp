#include "mapping/app/InundationCommand.h"

#include "mapping/app/CatchFailures.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/flood/Inundation.h"
#include "mapping/gdal/GdalFloodBackend.h"

namespace {

InundationOptions OptionsOf(const CommandLine& line) {
  InundationOptions options;
  options.input = line.input;
  options.terrain = line.dem;
  options.output = line.output;
  options.profiles = line.profiles;
  options.crs = line.crs;
  options.z_factor = line.z_factor;
  options.write_wse = line.write_wse;
  options.write_velocity = line.write_velocity;
  if (line.hazard) options.hazard = HazardSchemeNamed(*line.hazard);
  options.keep_disconnected = line.keep_disconnected;
  options.preview = line.preview;
  options.overwrite = line.overwrite;
  options.terrain_check = line.terrain_check;
  options.pac = line.pac;
  options.chances = line.chances;
  options.layers = line.model_layers;
  return options;
}

TerrainLimits LimitsOf(const CommandLine& line) {
  TerrainLimits limits;
  if (line.max_cells) limits.max_cells = *line.max_cells;
  if (line.max_strip_bytes) limits.max_strip_bytes = *line.max_strip_bytes;
  limits.allow_remote = line.allow_remote;
  return limits;
}

}  // namespace

int RunInundation(const CommandLine& line, std::ostream& out, std::ostream& err,
                  bool progress_bar) {
  return RunCommand(out, err, progress_bar, line.quiet,
                    [&line](Warnings& warnings, TerminalProgress& progress) {
                      GdalFloodBackend backend(warnings, LimitsOf(line), line.creation_options);
                      return MapInundation(OptionsOf(line), backend, warnings, progress);
                    });
}
