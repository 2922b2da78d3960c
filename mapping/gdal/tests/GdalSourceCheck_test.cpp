/*
 * Tests the check that runs on a GDAL input before it is opened, following VRT files down to the
 * rasters they list. Small builders compose VRT XML and raw headers, and the fixture lays out a
 * fresh folder of rasters for each test. Tables then pair an input with the exact refusal
 * expected, or with the counts the check should return. Inputs that pass are also opened and one
 * cell is read, which ties the check to what GDAL really does with the file. The tests need a
 * POSIX system, as they create FIFOs and symbolic links and point at /etc/passwd.
 */
#include "mapping/gdal/GdalSourceCheck.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "mapping/core/MapError.h"
#include "mapping/gdal/GdalAccess.h"
#include "mapping/tests/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// An 8 x 8 Float32 GeoTIFF of 1 m cells.
void WriteTile(const std::string& path, double x0, double y0) {
  // A failed ASSERT in this helper returns from the helper only; the calling SetUp goes on.
  GDALDataset* tile = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
      path.c_str(), 8, 8, 1, GDT_Float32, nullptr);
  ASSERT_NE(tile, nullptr) << path;
  // GDAL's order: left edge, cell width, 0, top edge, 0, negative cell height, as rows run
  // southwards. With x0 = 0 and y0 = 8 the tile covers 0 to 8 both ways; with x0 = 8 it lies
  // directly east of that.
  std::array<double, 6> transform = {x0, 1, 0, y0, 0, -1};
  tile->SetGeoTransform(transform.data());
  // 8 x 8 = 64 cells, all 100, the value the passing inputs are expected to return when read.
  std::vector<float> cells(64, 100.0f);
  EXPECT_EQ(tile->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 8, 8, cells.data(), 8, 8, GDT_Float32,
                                             0, 0, nullptr),
            CE_None);
  // Closing writes out what GDAL still holds in memory; until then the file on disk may be
  // incomplete.
  GDALClose(tile);
}

// An ESRI header-labelled raw raster: HEADER beside DATA (its 8 x 8 bytes).
void WriteRawHeader(const std::string& path, int rows) {
  // ULXMAP and ULYMAP give the centre of the upper left cell, so 0.5 and 7.5 with 1 m cells put
  // the corner at 0, 8, the same grid as a.tif. One band of 8 bits makes 8 x 8 x 1 = 64 bytes when
  // rows is 8, the size the data file is measured against.
  WriteFile(path, "NROWS " + std::to_string(rows) +
                      "\nNCOLS 8\nNBANDS 1\nNBITS 8\nULXMAP 0.5\nULYMAP 7.5\nXDIM 1\nYDIM 1\n");
}

// The attributes go straight after the closing quote of rasterYSize, so they must begin with a
// space. Nothing is escaped here or in the helpers below: callers pass text that is already valid
// XML.
std::string Vrt(const std::string& bands, const std::string& attributes = "") {
  return "<VRTDataset rasterXSize=\"8\" rasterYSize=\"8\"" + attributes +
         ">\n  <GeoTransform>0, 1, 0, 8, 0, -1</GeoTransform>\n" + bands + "</VRTDataset>\n";
}

// With relative set, the name is resolved from the folder of the VRT that lists it, not from the
// working directory. The extra text follows SourceBand inside the source element, which is where
// OpenOptions is put.
std::string Source(const std::string& name, bool relative = true,
                   const std::string& kind = "SimpleSource", const std::string& extra = "") {
  return "    <" + kind + "><SourceFilename relativeToVRT=\"" + (relative ? "1" : "0") + "\">" +
         name + "</SourceFilename><SourceBand>1</SourceBand>" + extra + "</" + kind + ">\n";
}

std::string Band(const std::string& sources, const std::string& attributes = "") {
  return "  <VRTRasterBand dataType=\"Float32\" band=\"1\"" + attributes + ">\n" + sources +
         "  </VRTRasterBand>\n";
}

// A warped VRT of `source` (relative to it) on the same grid.
std::string Warped(const std::string& source, const std::string& more = "") {
  // The source is marked as relative even when it is a connection string, which is why the
  // expected refusal of warped-database.vrt shows the VRT's folder in front of "PG:". The
  // geotransforms and their inverses are written with the same numbers because this one is its own
  // inverse: y becomes 8 - y, and 8 - (8 - y) is y again.
  return Vrt(
      "  <VRTRasterBand dataType=\"Float32\" band=\"1\" subClass=\"VRTWarpedRasterBand\"/>\n"
      "  <GDALWarpOptions><WorkingDataType>Float32</WorkingDataType>"
      "<SourceDataset relativeToVRT=\"1\">" +
          source + "</SourceDataset>" + more +
          "<Transformer><GenImgProjTransformer>"
          "<SrcGeoTransform>0,1,0,8,0,-1</SrcGeoTransform>"
          "<SrcInvGeoTransform>0,1,0,8,0,-1</SrcInvGeoTransform>"
          "<DstGeoTransform>0,1,0,8,0,-1</DstGeoTransform>"
          "<DstInvGeoTransform>0,1,0,8,0,-1</DstInvGeoTransform>"
          "</GenImgProjTransformer></Transformer>"
          "<BandList><BandMapping src=\"1\" dst=\"1\"/></BandList></GDALWarpOptions>\n",
      " subClass=\"VRTWarpedDataset\"");
}

// VRTs level1.vrt ... levelN.vrt in `folder`, each listing the one before
// `fan` times, level1 the tile a.tif.
void WriteFan(const std::string& folder, int levels, int fan) {
  // Relative to the folder, so it must be a sibling of tiles. From the second level on, the name
  // is that of a file in the same folder.
  std::string before = "../tiles/a.tif";
  for (int level = 1; level <= levels; ++level) {
    std::string sources;
    for (int i = 0; i < fan; ++i) sources += Source(before);
    // Renamed only after the sources are built, so that a level lists the one below it and not
    // itself. The files stay small while the sources multiply: a fan of 10 gives 10 at level 1,
    // 100 at level 2 and 10000 at level 4.
    before = "level" + std::to_string(level) + ".vrt";
    WriteFile(folder + "/" + before, Vrt(Band(sources)));
  }
}

class GdalSourceCheck : public ::testing::Test {
 protected:
  // Runs before each test. The tests create FIFOs and links that must not exist yet, and two of
  // them create links/pw.bil, so they rely on the folder starting empty.
  void SetUp() override {
    StartGdal(int64_t{16} << 20, false);
    dir_ = MakeTestFolder("source-check");
    for (const char* folder : {"tiles", "vrt", "raw", "links", "fifo", "fan", "deep"}) {
      fs::create_directories(dir_ + "/" + folder);
    }
    WriteTile(dir_ + "/tiles/a.tif", 0, 8);
    WriteTile(dir_ + "/tiles/b.tif", 8, 8);
    WriteFile(dir_ + "/tiles/notes.txt", "not a raster\n");
    // 0x64 is 100, so a byte of this raster reads as the same height as a cell of the tiles.
    WriteFile(dir_ + "/raw/dem.bil", std::string(64, '\x64'));
    WriteRawHeader(dir_ + "/raw/dem.hdr", 8);
    // Four bytes fewer than the 64 its header declares.
    WriteFile(dir_ + "/raw/short.bil", std::string(60, '\x64'));
    WriteRawHeader(dir_ + "/raw/short.hdr", 8);
  }

  // Runs the check of `vrt/NAME` holding `xml` (none: the file is there).
  std::string Refusal(const std::string& name, const std::string& xml, bool allow_remote = false) {
    // Returns the refusal's text, or an empty string when the check lets the file pass. Only the
    // check runs, so a pass says nothing about whether GDAL could open the source. An exception
    // other than MapError is not caught and fails the test.
    const std::string path = dir_ + "/vrt/" + name;
    if (!xml.empty()) WriteFile(path, xml);
    try {
      CheckGdalInput(path, GdalInput::kGrid, allow_remote);
    } catch (const MapError& error) {
      return error.what();
    }
    return "";
  }

  std::string dir_;
};

// Every way a VRT can make GDAL read what a terrain model may not, each
// refused with its reason, before GDAL opens anything.
TEST_F(GdalSourceCheck, RefusesWhatATerrainModelMayNotRead) {
  // Opening a FIFO for reading blocks until something opens it for writing, and nothing here does,
  // so a check that opened it would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((dir_ + "/tiles/pipe.tif").c_str(), 0600), 0);
  // A copy in its own folder, so that the FIFO placed beside it does not affect the other rows,
  // which use tiles/a.tif.
  fs::copy_file(dir_ + "/tiles/a.tif", dir_ + "/fifo/c.tif");
  // Links to nothing beside it (some listed before the FIFO, whatever the
  // folder's order) stop no look at the folder.
  for (int i = 0; i < 30; ++i) {
    fs::create_symlink("nothing", dir_ + "/fifo/link-to-nothing-" + std::to_string(i));
  }
  ASSERT_EQ(::mkfifo((dir_ + "/fifo/c.tif.aux.xml").c_str(), 0600), 0);
  // The password file as the data of a header beside a link to it.
  fs::create_symlink("/etc/passwd", dir_ + "/links/pw.bil");
  // The header is a regular file in links while its data resolves to /etc; that difference of
  // folders is what the refusal reports.
  WriteRawHeader(dir_ + "/links/pw.hdr", 8);
  WriteFile(dir_ + "/vrt/self.vrt", Vrt(Band(Source("self.vrt"))));
  // Six levels of ten make 10^6 = 1000000 sources, above the limit of 100000, from only six files
  // of ten entries.
  WriteFan(dir_ + "/fan", 6, 10);
  // Writes a chain in which d1 lists the tile and each later file lists the one before. At the 16
  // levels named in the expected message the last is d18, and deep.vrt on top of it adds one more.
  for (int level = 1; level <= kMaxVrtDepth + 2; ++level) {
    const std::string below =
        level == 1 ? "../tiles/a.tif" : "d" + std::to_string(level - 1) + ".vrt";
    WriteFile(dir_ + "/deep/d" + std::to_string(level) + ".vrt", Vrt(Band(Source(below))));
  }
  const std::string memory = "MEM:::DATAPOINTER=0x10,PIXELS=8,LINES=8,BANDS=1,DATATYPE=Float32";
  // Ends in a slash. The messages keep the path as it was joined, such as "vrt/../tiles/gone.tif",
  // so the expected texts must not be normalised.
  const std::string vrt = dir_ + "/vrt/";
  // Each row is written to vrt/NAME and checked there. An empty xml, as for self.vrt, uses the
  // file created above, because the case needs a name that the file itself lists.
  const struct {
    std::string name, xml, message;
  } cases[] = {
      {"memory.vrt", Vrt(Band(Source(memory, false))),
       "its source '" + memory + "' is data in memory, which vadrel-map never reads"},
      {"vsimem.vrt", Vrt(Band(Source("/vsimem/dem.tif", false))),
       "its source '/vsimem/dem.tif' is data in memory, which vadrel-map never reads"},
      {"attribute.vrt",
       Vrt(Band("    <SimpleSource SourceFilename=\"" + memory +
                "\"><SourceBand>1</SourceBand></SimpleSource>\n")),
       "its source '" + memory + "' is data in memory, which vadrel-map never reads"},
      {"warped-memory.vrt", Warped(memory),
       "its source '" + memory + "' is data in memory, which vadrel-map never reads"},
      {"database.vrt", Vrt(Band(Source("PG:host=127.0.0.1 dbname=dem", false))),
       "its source 'PG:host=127.0.0.1 dbname=dem' does not exist: it is no file on this machine "
       "(--allow-remote lets GDAL open other kinds of name: databases, web services)"},
      {"warped-database.vrt", Warped("PG:host=127.0.0.1 dbname=dem"),
       "its source '" + vrt +
           "PG:host=127.0.0.1 dbname=dem' does not exist: it is no file on this machine "
           "(--allow-remote lets GDAL open other kinds of name: databases, web services)"},
      {"url.vrt", Vrt(Band(Source("/vsicurl/http://127.0.0.1:9/dem.tif", false))),
       "it reads '/vsicurl/http://127.0.0.1:9/dem.tif', not a local file (--allow-remote allows "
       "it)"},
      {"missing.vrt", Vrt(Band(Source("../tiles/gone.tif"))),
       "its source '" + vrt +
           "../tiles/gone.tif' does not exist: it is no file on this machine (--allow-remote lets "
           "GDAL open other kinds of name: databases, web services)"},
      {"text.vrt", Vrt(Band(Source("../tiles/notes.txt"))),
       "its source '" + vrt + "../tiles/notes.txt' is not a local raster file"},
      {"folder.vrt", Vrt(Band(Source("../tiles"))),
       "its source '" + vrt + "../tiles' is not a regular file"},
      {"pipe.vrt", Vrt(Band(Source("../tiles/pipe.tif"))),
       "its source '" + vrt +
           "../tiles/pipe.tif' is a FIFO (named pipe), not a regular file: GDAL would wait for it "
           "for ever"},
      {"beside-pipe.vrt", Vrt(Band(Source("../fifo/c.tif"))),
       "its source '" + vrt + "../fifo/c.tif' has '" + vrt +
           "../fifo/c.tif.aux.xml' beside it, which is not a regular file: GDAL could wait for it "
           "for ever"},
      {"passwd.vrt", Vrt(Band(Source("../links/pw.bil"))),
       "its source '" + vrt + "../links/pw.bil' is a raw raster (EHdr) whose data file '" + vrt +
           "../links/pw.bil' resolves to '/etc/passwd', in another folder than '" + vrt +
           "../links/pw.hdr': a raw raster's files must lie in one folder, links resolved"},
      {"short.vrt", Vrt(Band(Source("../raw/short.bil"))),
       "its source '" + vrt +
           "../raw/short.bil' is a raw raster (EHdr) of 60 bytes where its header declares 64: "
           "not the file its header describes"},
      {"raw-band.vrt",
       Vrt("  <VRTRasterBand dataType=\"Byte\" band=\"1\" subClass=\"VRTRawRasterBand\">"
           "<SourceFilename relativeToVRT=\"1\">../raw/dem.bil</SourceFilename></VRTRasterBand>\n"),
       "a band of it reads a raw file, not a raster (--allow-remote allows it)"},
      {"python.vrt",
       Vrt(Band("    <PixelFunctionType>f</PixelFunctionType>\n"
                "    <PixelFunctionLanguage>Python</PixelFunctionLanguage>\n" +
                    Source("../tiles/a.tif"),
                " subClass=\"VRTDerivedRasterBand\"")),
       "a band of it computes its cells with Python code (PixelFunctionLanguage), which "
       "vadrel-map never runs"},
      {"destination.vrt",
       Warped("../tiles/a.tif", "<DestinationDataset>../tiles/b.tif</DestinationDataset>"),
       "it names a dataset to write into (DestinationDataset '../tiles/b.tif')"},
      {"options.vrt",
       Vrt(Band(Source("../tiles/a.tif", true, "SimpleSource",
                       "<OpenOptions><OOI key=\"PRELUDE_STATEMENTS\">ATTACH 'x' AS y</OOI>"
                       "</OpenOptions>"))),
       "a source of it is opened with the option 'PRELUDE_STATEMENTS', which can change what its "
       "driver reads (only NUM_THREADS, GEOREF_SOURCES, SPARSE_OK and OVERVIEW_LEVEL are taken)"},
      {"kernel.vrt",
       Vrt(Band("    <KernelFilteredSource><SourceFilename relativeToVRT=\"1\">../tiles/a.tif"
                "</SourceFilename><SourceBand>1</SourceBand><Kernel><Size>'3</Size>"
                "<Coefs>1 1 1 1 1 1 1 1 1</Coefs></Kernel></KernelFilteredSource>\n")),
       "a source of it filters with a kernel of no size of 1 or more (Kernel.Size), which GDAL "
       "cannot read"},
      {"self.vrt", "", "its VRT sources form a cycle: '" + vrt + "self.vrt' lists itself"},
      {"fan.vrt", Vrt(Band(Source("../fan/level6.vrt"))),
       "its VRTs reach more than 100000 sources, counting the sources of a VRT each time it is "
       "listed"},
      {"deep.vrt", Vrt(Band(Source("../deep/d" + std::to_string(kMaxVrtDepth + 2) + ".vrt"))),
       "its VRT sources nest too deep (more than 16 levels)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole message must match, and an input that passes gives an empty string, which cannot.
    EXPECT_EQ(Refusal(c.name, c.xml), vrt + c.name + ": " + c.message);
  }
  // Through a nested VRT, the message says which one lists the source.
  WriteFile(vrt + "outer.vrt", Vrt(Band(Source("memory.vrt"))));
  // Relies on memory.vrt, which the loop above left in the same folder. The message starts with
  // the outer file, the one the user named, and adds the VRT that holds the entry.
  EXPECT_EQ(Refusal("outer.vrt", ""), vrt + "outer.vrt: its source '" + memory + "' (listed in '" +
                                          vrt +
                                          "memory.vrt') is data in memory, which vadrel-map "
                                          "never reads");
}

// With --allow-remote URLs, connection strings and raw reads pass; data in
// memory, Python and cycles do not.
TEST_F(GdalSourceCheck, AllowRemoteAllowsTheNetworkOnly) {
  // The first three inputs are refused without the option in the test above, so a pass here comes
  // from allow_remote alone. The Python row spells the language in lower case, which must be
  // recognised as well.
  const struct {
    std::string name, xml;
    bool refused;
  } cases[] = {
      {"url.vrt", Vrt(Band(Source("/vsicurl/http://127.0.0.1:9/dem.tif", false))), false},
      {"database.vrt", Vrt(Band(Source("PG:host=127.0.0.1 dbname=dem", false))), false},
      {"raw-band.vrt",
       Vrt("  <VRTRasterBand dataType=\"Byte\" band=\"1\" subClass=\"VRTRawRasterBand\">"
           "<SourceFilename relativeToVRT=\"1\">../raw/dem.bil</SourceFilename></VRTRasterBand>\n"),
       false},
      {"memory.vrt", Vrt(Band(Source("MEM:::DATAPOINTER=0x10", false))), true},
      {"python.vrt",
       Vrt(Band("<PixelFunctionLanguage>python</PixelFunctionLanguage>" + Source("../tiles/a.tif"),
                " subClass=\"VRTDerivedRasterBand\"")),
       true},
      {"self.vrt", Vrt(Band(Source("self.vrt"))), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares only whether there was a refusal; the wording is covered by the test above.
    EXPECT_EQ(Refusal(c.name, c.xml, true).empty(), !c.refused);
  }
}

// Real terrain models pass, each VRT read once however often it is listed:
// a mosaic of tiles in another folder, nested VRTs, a warped VRT, a raw
// raster read through links to the folder that holds its files.
TEST_F(GdalSourceCheck, RealTerrainModelsPassEachVrtReadOnce) {
  // A link's target is resolved from the folder that holds the link, hence "../raw". Data and
  // header both resolve into raw, so they count as lying in one folder.
  fs::create_symlink("../raw/dem.bil", dir_ + "/links/dem.bil");
  fs::create_symlink("../raw/dem.hdr", dir_ + "/links/dem.hdr");
  // One tile by relative name and one by absolute path, so both ways of listing a source are
  // covered.
  WriteFile(dir_ + "/vrt/mosaic.vrt",
            Vrt(Band(Source("../tiles/a.tif") + Source(dir_ + "/tiles/b.tif", false))));
  // Three spellings of the same file. It is read once, giving two VRT files with twice.vrt itself,
  // but its two tiles count at each listing: 3 x 2 = 6 sources.
  WriteFile(dir_ + "/vrt/twice.vrt",
            Vrt(Band(Source("mosaic.vrt") + Source("./mosaic.vrt") + Source("../vrt/mosaic.vrt"))));
  WriteFile(dir_ + "/vrt/warped.vrt", Warped("../tiles/a.tif"));
  WriteFile(dir_ + "/vrt/raw.vrt", Vrt(Band(Source("../links/dem.bil"))));
  // Four levels of ten stay under the limit, with 10^4 = 10000 sources reached through four files.
  WriteFan(dir_ + "/fan", 4, 10);
  // vrt_files counts distinct VRTs, including the named one; sources counts rasters once per
  // listing. A plain raster is therefore 0 and 1.
  const struct {
    std::string path;
    int vrt_files;
    uint64_t sources;
  } cases[] = {
      {"tiles/a.tif", 0, 1},        {"vrt/mosaic.vrt", 1, 2}, {"vrt/twice.vrt", 2, 6},
      {"vrt/warped.vrt", 1, 1},     {"vrt/raw.vrt", 1, 1},    {"links/dem.bil", 0, 1},
      {"fan/level4.vrt", 4, 10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Declared outside the macro, whose braces would otherwise end its life before the counts are
    // compared.
    SourceCheckSummary summary;
    ASSERT_NO_THROW(summary = CheckGdalInput(dir_ + "/" + c.path, GdalInput::kGrid, false));
    EXPECT_EQ(summary.vrt_files, c.vrt_files);
    EXPECT_EQ(summary.sources, c.sources);
    GDALDataset* dataset =
        OpenCheckedGdalInput(dir_ + "/" + c.path, GdalInput::kGrid, false, GDAL_OF_RASTER);
    // Fatal, since the next statement uses the pointer. The caller owns the dataset and closes it
    // at the end of the turn.
    ASSERT_NE(dataset, nullptr);
    // Starts at a value other than the expected 100, so a read that delivers nothing cannot look
    // like a success.
    float cell = 0;
    EXPECT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 1, 1, &cell, 1, 1, GDT_Float32, 0,
                                                  0, nullptr),
              CE_None);
    EXPECT_EQ(cell, 100.0f);
    GDALClose(dataset);
  }
}

// The file itself: what cannot be a local raster is refused by name.
TEST_F(GdalSourceCheck, TheNamedFile) {
  ASSERT_EQ(::mkfifo((dir_ + "/fifo/dem.tif").c_str(), 0600), 0);
  // The same layout as in the VRT test, but named directly; the message then speaks of the file
  // itself rather than of a source.
  fs::create_symlink("/etc/passwd", dir_ + "/links/pw.bil");
  WriteRawHeader(dir_ + "/links/pw.hdr", 8);
  const struct {
    std::string path, message;
  } cases[] = {
      {dir_ + "/fifo/dem.tif",
       "is a FIFO (named pipe), not a regular file: GDAL reads a file it can seek in, and would "
       "wait for this one for ever"},
      {dir_ + "/tiles/gone.tif", "does not exist"},
      {"/vsicurl/http://127.0.0.1:9/dem.tif",
       "is not a local file: GDAL's network and virtual file systems are off (--allow-remote "
       "allows it)"},
      {"MEM:::DATAPOINTER=0x10", "is data in memory, which vadrel-map never reads"},
      {dir_ + "/links/pw.bil",
       "is a raw raster (EHdr) whose data file '" + dir_ +
           "/links/pw.bil' resolves to '/etc/passwd', in another folder than '" + dir_ +
           "/links/pw.hdr': a raw raster's files must lie in one folder, links resolved"},
  };
  // Checked as a flood map, where the other tests use a grid, so these refusals are shown to hold
  // for that kind of input too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      CheckGdalInput(c.path, GdalInput::kFloodMap, false);
      // Not fatal, so the remaining rows still run. It throws no MapError and therefore does not
      // reach the handler below.
      ADD_FAILURE() << "not refused";
    } catch (const MapError& error) {
      EXPECT_EQ(std::string(error.what()), c.path + ": " + c.message);
    }
  }
  // Not a raster of any allowed driver: GDAL's open says so.
  EXPECT_NO_THROW(CheckGdalInput(dir_ + "/tiles/notes.txt", GdalInput::kGrid, false));
  // The same text file is refused when a VRT lists it. Named directly it passes the check, and the
  // failure shows up as a null dataset, not as an exception, so callers must test the pointer.
  EXPECT_EQ(
      OpenCheckedGdalInput(dir_ + "/tiles/notes.txt", GdalInput::kGrid, false, GDAL_OF_RASTER),
      nullptr);
}

}  // namespace
