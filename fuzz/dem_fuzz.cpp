// vadrel-map's flood map fed any bytes as its terrain model: a GeoTIFF, a
// VRT or anything else GDAL might open, mapped with a small fixed model
// through the GDAL backend, as `vadrel-map inundation` maps it.
//
// The bytes are written to a file in a folder of this process (not to
// /vsimem/: a terrain model must be a local file, and the refusals of VRT
// sources and raw bands are part of what is tried). The terrain model is held
// to a few thousand cells, so that each run stays small. A MapError or a
// RunTimeError is how a run refuses a terrain model; any other outcome (a
// crash, another exception, a sanitizer report, a file left behind) is a
// fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/RunTimeError.h"
#include "fuzz/FuzzFolder.h"
#include "mapping/core/MapError.h"
#include "mapping/core/TerminalProgress.h"
#include "mapping/core/Warnings.h"
#include "mapping/flood/Inundation.h"
#include "mapping/gdal/GdalErrors.h"
#include "mapping/gdal/GdalFloodBackend.h"

namespace {

namespace fs = std::filesystem;

// A valley running south through x 1000..1400, y 2000..2400 (the seeds are
// grids over that square), three cross sections with their ground and two
// profiles. No coordinate system: the terrain model's is taken.
constexpr const char* kModel = R"(<?xml version="1.0"?>
<RIZ2ARO>
<Header>
<NumberOfReaches>1</NumberOfReaches>
<NumberOfCrossSections>3</NumberOfCrossSections>
<Profiles NumberOf="2">
<Profile ID="P001" Alias="PF_1" Description="PF 1"/>
<Profile ID="P002" Alias="PF_2" Description="PF 2"/>
</Profiles>
</Header>
<StreamNetwork>
<EndPoint X="1200.0" Y="2400.0" Z="0" ID="1"/>
<EndPoint X="1200.0" Y="2000.0" Z="0" ID="2"/>
<Reach>
<StreamID>Creek</StreamID>
<ReachID>Main</ReachID>
<FromPoint>1</FromPoint>
<ToPoint>2</ToPoint>
<CenterLine><Part>
<Point X="1200.0" Y="2400.0" Z="0" Station="400"/>
<Point X="1200.0" Y="2000.0" Z="0" Station="0"/>
</Part></CenterLine>
</Reach>
</StreamNetwork>
<CrossSections>
<CrossSection>
<StreamID>Creek</StreamID><ReachID>Main</ReachID><Station>300</Station>
<WaterElevations>
<WaterElevation ProfileID="P001" Value="104.0"/><WaterElevation ProfileID="P002" Value="106.0"/>
</WaterElevations>
<CutLine><Part><Point X="1050.0" Y="2300.0"/><Point X="1350.0" Y="2300.0"/></Part></CutLine>
<SurfaceLine><Part>
<Point X="1050.0" Y="2300.0" Z="112.0"/><Point X="1200.0" Y="2300.0" Z="98.0"/>
<Point X="1350.0" Y="2300.0" Z="112.0"/>
</Part></SurfaceLine>
</CrossSection>
<CrossSection>
<StreamID>Creek</StreamID><ReachID>Main</ReachID><Station>200</Station>
<WaterElevations>
<WaterElevation ProfileID="P001" Value="103.0"/><WaterElevation ProfileID="P002" Value="105.0"/>
</WaterElevations>
<CutLine><Part><Point X="1050.0" Y="2200.0"/><Point X="1350.0" Y="2200.0"/></Part></CutLine>
<SurfaceLine><Part>
<Point X="1050.0" Y="2200.0" Z="111.0"/><Point X="1200.0" Y="2200.0" Z="97.0"/>
<Point X="1350.0" Y="2200.0" Z="111.0"/>
</Part></SurfaceLine>
</CrossSection>
<CrossSection>
<StreamID>Creek</StreamID><ReachID>Main</ReachID><Station>100</Station>
<WaterElevations>
<WaterElevation ProfileID="P001" Value="102.0"/><WaterElevation ProfileID="P002" Value="104.0"/>
</WaterElevations>
<CutLine><Part><Point X="1050.0" Y="2100.0"/><Point X="1350.0" Y="2100.0"/></Part></CutLine>
<SurfaceLine><Part>
<Point X="1050.0" Y="2100.0" Z="110.0"/><Point X="1200.0" Y="2100.0" Z="96.0"/>
<Point X="1350.0" Y="2100.0" Z="110.0"/>
</Part></SurfaceLine>
</CrossSection>
</CrossSections>
</RIZ2ARO>
)";

// This process's folder: the model, the terrain model and the output folder.
struct Workspace {
  fs::path folder, model, terrain, output;
};

Workspace& Work() {
  static Workspace work;
  return work;
}

[[noreturn]] void Fail(const std::string& what) { FuzzFail("dem_fuzz", what); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Workspace& work = Work();
  work.folder = MakeFuzzFolder("dem_fuzz", "vadrel-dem-fuzz");
  work.model = work.folder / "model.xml";
  work.terrain = work.folder / "dem";
  work.output = work.folder / "out";
  std::ofstream(work.model, std::ios::binary) << kModel;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Workspace& work = Work();
  {
    std::ofstream terrain(work.terrain, std::ios::binary | std::ios::trunc);
    terrain.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!terrain) Fail("cannot write " + work.terrain.string());
  }

  InundationOptions options;
  options.input = work.model.string();
  options.terrain = work.terrain.string();
  options.output = work.output.string();
  // Pictures and plots cost more than the rest of a run and read nothing of
  // the terrain model but what the maps read.
  options.preview = false;
  options.plots = false;
  // A terrain model far off the ground lines is what a fuzzer makes: map it
  // all the same, so that the flood pass reads it.
  options.terrain_check = false;
  TerrainLimits limits;
  limits.max_cells = 4096;
  limits.max_strip_bytes = 256 * kStripBytesPerCell;

  // GDAL's messages outside the program's own scopes go nowhere (on this
  // thread); the scopes inside this one still see theirs.
  GdalErrorScope quiet(nullptr, "");
  std::ostringstream messages;
  Warnings warnings(messages);
  TerminalProgress progress(messages, false);
  try {
    GdalFloodBackend backend(warnings, limits);
    MapInundation(options, backend, warnings, progress);
  } catch (const MapError&) {
  } catch (const RunTimeError&) {
  }

  // A failed run leaves nothing; a run that succeeded leaves its folder,
  // removed here so that the next run starts in the same state.
  std::error_code error;
  fs::remove_all(work.output, error);
  if (error) Fail("cannot remove " + work.output.string() + ": " + error.message());
  for (const auto& entry : fs::directory_iterator(work.folder)) {
    if (entry.path() != work.model && entry.path() != work.terrain) {
      Fail("a run left " + entry.path().string());
    }
  }
  return 0;
}
