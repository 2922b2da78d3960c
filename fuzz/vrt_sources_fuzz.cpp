// Any bytes as a VRT terrain model, through the check of its sources and, when
// the check lets it pass, GDAL's reading of every cell, as `vadrel-map
// inundation` would read it (GdalDem, the network off).
//
// The bytes are written to input.vrt in a folder of this process beside files
// a VRT may name: tile.asc (an ASCII grid), tile.flt with tile.hdr (a raw
// float grid) and nested.vrt (a VRT of tile.asc), all 4 x 4 cells of 1 unit
// from (0, 0). The terrain model is held to 4096 cells. A MapError is how the
// check or the open refuses a VRT; any other outcome is a fault: a crash (a
// source GDAL reads from memory), a hang (sources read again and again), a
// sanitizer report, another exception, a file listed for a model that passed
// which is not a local regular file, or a file written into the folder.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/FuzzFolder.h"
#include "mapping/core/MapError.h"
#include "mapping/core/Warnings.h"
#include "mapping/gdal/GdalAccess.h"
#include "mapping/gdal/GdalDem.h"
#include "mapping/gdal/GdalErrors.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kAscii =
    "ncols 4\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n"
    "1 2 3 4\n5 6 7 8\n9 10 11 -9999\n13 14 15 16\n";
constexpr const char* kRawHeader =
    "BYTEORDER I\nNROWS 4\nNCOLS 4\nNBITS 32\nPIXELTYPE FLOAT\nULXMAP 0.5\nULYMAP 3.5\n"
    "XDIM 1\nYDIM 1\n";
constexpr const char* kNested =
    "<VRTDataset rasterXSize=\"4\" rasterYSize=\"4\">\n"
    "  <GeoTransform>0, 1, 0, 4, 0, -1</GeoTransform>\n"
    "  <VRTRasterBand dataType=\"Float32\" band=\"1\">\n"
    "    <SimpleSource><SourceFilename relativeToVRT=\"1\">tile.asc</SourceFilename>"
    "<SourceBand>1</SourceBand></SimpleSource>\n"
    "  </VRTRasterBand>\n"
    "</VRTDataset>\n";

struct Workspace {
  fs::path folder, input;
  std::set<fs::path> files;  // what the folder holds between runs
};

Workspace& Work() {
  static Workspace work;
  return work;
}

[[noreturn]] void Fail(const std::string& what) { FuzzFail("vrt_sources_fuzz", what); }

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + path.string());
}

std::set<fs::path> Listing(const fs::path& folder) {
  std::set<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path());
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Workspace& work = Work();
  work.folder = MakeFuzzFolder("vrt_sources_fuzz", "vadrel-vrt-fuzz");
  work.input = work.folder / "input.vrt";
  Write(work.folder / "tile.asc", kAscii);
  Write(work.folder / "tile.hdr", kRawHeader);
  std::string cells;
  for (int i = 0; i < 16; ++i) {
    const float value = 100.0f + static_cast<float>(i);
    cells.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  Write(work.folder / "tile.flt", cells);
  Write(work.folder / "nested.vrt", kNested);
  Write(work.input, "");
  work.files = Listing(work.folder);
  StartGdal(int64_t{16} << 20, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Workspace& work = Work();
  Write(work.input, std::string(reinterpret_cast<const char*>(data), size));

  TerrainLimits limits;
  limits.max_cells = 4096;
  limits.max_strip_bytes = 256 * kStripBytesPerCell;
  // GDAL's messages outside the program's own scopes go nowhere.
  GdalErrorScope quiet(nullptr, "");
  std::ostringstream messages;
  Warnings warnings(messages);
  try {
    GdalDem dem(work.input.string(), limits, warnings);
    const GridGeometry& grid = dem.Grid();
    std::vector<float> values(static_cast<size_t>(grid.width));
    std::vector<uint8_t> valid(values.size());
    for (int row = 0; row < grid.height; ++row) {
      dem.ReadRows(row, 1, 0, grid.width, grid.width, values.data(), valid.data());
    }
    for (const std::string& file : dem.Files()) {
      std::error_code error;
      if (!fs::is_regular_file(file, error)) Fail("a model that passed reads " + file);
    }
  } catch (const MapError&) {
  }

  if (Listing(work.folder) != work.files) Fail("a run wrote into " + work.folder.string());
  return 0;
}
