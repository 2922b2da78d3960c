#include "mapping/app/LayersCommand.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "common/ProgramName.h"
#include "mapping/app/CommandLine.h"
#include "mapping/app/tests/CommandRun.h"
#include "mapping/app/tests/FloodFixture.h"
#include "mapping/app/tests/UsageErrors.h"
#include "mapping/tests/SmallDisk.h"
#include "mapping/tests/TestFolder.h"

namespace {

const std::string kData = TEST_DATA_DIR;

// Feature counts per layer of the dataset(s) at `path`, read back with OGR.
std::map<std::string, GIntBig> ReadBack(const std::string& path) {
  std::map<std::string, GIntBig> counts;
  GDALDataset* dataset =
      GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  // A dataset that does not open gives an empty map: a comparison with kSmallRiver then fails, and
  // at() on the missing layer throws, so the failure cannot pass for a layer without features.
  if (dataset == nullptr) return counts;
  for (OGRLayer* layer : dataset->GetLayers()) {
    counts[layer->GetName()] = layer->GetFeatureCount(TRUE);
  }
  GDALClose(dataset);
  return counts;
}

// The layers expected from river_small with their feature counts, those without geometry included.
// Tests compare the whole map, so an extra or a missing layer fails just as a wrong count does.
const std::map<std::string, GIntBig> kSmallRiver = {
    {"endpoints", 2},
    {"reaches", 1},
    {"cross_sections", 4},
    {"ground_lines", 3},
    {"bank_points", 6},
    {"bank_lines", 2},
    {"water_extents", 4},
    {"velocities", 5},
    {"ineffective_positions", 1},
    {"levee_points", 2},
    {"levees", 1},
    {"ineffective_areas", 1},
    {"storage_areas", 2},
    {"storage_area_volumes", 3},
    {"storage_area_terrain", 3},
    {"floodplain_bounds", 2},
    {"profiles", 2},
    {"model", 1},
};

TEST(CommandLine, ArgumentsInOnePlace) {
  CommandLine line = ParseCommandLine(
      {"layers", "in.sdf", "out", "--format", "GeoJSON", "--crs=EPSG:26915", "--overwrite"});
  EXPECT_EQ(line.command, "layers");
  const LayersOptions& o = std::get<LayersOptions>(line.arguments);
  EXPECT_EQ(o.input + "|" + o.output + "|" + o.format + "|" + *o.crs,
            "in.sdf|out|GeoJSON|EPSG:26915");
  EXPECT_TRUE(o.overwrite);
  EXPECT_EQ(ParseCommandLine({"-h"}).action, CommandLine::Action::kHelp);
  EXPECT_EQ(ParseCommandLine({"layers", "--help"}).action, CommandLine::Action::kHelp);
  EXPECT_EQ(ParseCommandLine({"-V"}).action, CommandLine::Action::kVersion);
  ExpectUsageErrors({
      {{}, "no command given"},
      {{"maps", "a", "b"}, "unknown command 'maps'"},
      {{"layers", "a"}, "layers needs EXPORT and OUTPUT"},
      {{"layers", "a", "b", "c"}, "layers needs EXPORT and OUTPUT"},
      {{"layers", "a", "b", "--crs"}, "--crs needs a value"},
      {{"layers", "a", "b", "--force"}, "unknown option '--force'"},
  });
}

TEST(LayersCommand, CountsOnStdoutAndTheGeoPackageReadBack) {
  std::string dir = MakeTestFolder("gpkg");
  CommandRun run = RunCommand({"layers", kData + "/river_small.sdf", dir + "/river.gpkg"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string expected;
  // The names are listed in the order of the report, which the map cannot supply because it sorts
  // by name; at() throws for a name that kSmallRiver lacks.
  for (const char* name :
       {"endpoints", "reaches", "cross_sections", "ground_lines", "bank_points", "bank_lines",
        "water_extents", "velocities", "ineffective_positions", "levee_points", "levees",
        "ineffective_areas", "storage_areas", "storage_area_volumes", "storage_area_terrain",
        "floodplain_bounds", "profiles", "model"}) {
    char line[80];
    // A name is padded to 24 columns and a count right-aligned in 10, so a line has 24 + 1 + 10 +
    // 1 = 36 characters and fits the buffer. "endpoints", for example, gets 15 blanks of padding,
    // the separating blank, and nine more before its 2.
    std::snprintf(line, sizeof line, "%-24s %10lld\n", name, kSmallRiver.at(name));
    expected += line;
  }
  expected +=
      "coordinate system: EPSG:2272 (from the header: state plane zone 3702, NAD83, US survey "
      "foot)\n";
  EXPECT_EQ(run.out, expected);
  std::map<std::string, GIntBig> counts = ReadBack(dir + "/river.gpkg");
  counts.erase("layer_styles");
  EXPECT_EQ(counts, kSmallRiver);
  EXPECT_EQ(Listing(dir), "river.gpkg ");
}

TEST(LayersCommand, AnExistingOutputIsKeptWithoutOverwrite) {
  std::string dir = MakeTestFolder("exists");
  WriteFile(dir + "/river.gpkg", "precious");
  CommandRun run = RunCommand({"layers", kData + "/river_small.xml", dir + "/river.gpkg"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "vadrel-map: " + dir + "/river.gpkg: exists; give --overwrite to replace it\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(dir + "/river.gpkg"), "precious");

  run = RunCommand({"layers", kData + "/river_small.xml", dir + "/river.gpkg", "--overwrite"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBack(dir + "/river.gpkg").at("cross_sections"), 4);
}

// -dsco and -lco reach GDAL's driver; -q prints nothing on stdout.
TEST(LayersCommand, CreationOptionsAndQuiet) {
  std::string dir = MakeTestFolder("lco");
  // SPATIAL_INDEX=NO keeps the GeoPackage driver from making rtree tables, and
  // ADD_GPKG_OGR_CONTENTS=NO from adding gpkg_ogr_contents. Both show in the file's list of
  // tables, which is how the test sees that the options arrived.
  CommandRun run = RunCommand({"layers", kData + "/river_small.xml", dir + "/river.gpkg", "-q",
                               "-dsco", "ADD_GPKG_OGR_CONTENTS=NO", "-lco", "SPATIAL_INDEX=NO"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  GDALDataset* dataset = GDALDataset::Open(
      (dir + "/river.gpkg").c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  ASSERT_NE(dataset, nullptr);
  // group_concat without GROUP BY gives one row even when nothing matches, with NULL in it. So a
  // row has to come back and its field has to be null; otherwise the field holds the names of the
  // unwanted tables, which the failure message prints.
  OGRLayer* tables = dataset->ExecuteSQL(
      "SELECT group_concat(name) FROM sqlite_master WHERE name LIKE 'rtree%' OR name = "
      "'gpkg_ogr_contents'",
      nullptr, nullptr);
  ASSERT_NE(tables, nullptr);
  OGRFeature* row = tables->GetNextFeature();
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->IsFieldSetAndNotNull(0)) << row->GetFieldAsString(0);
  OGRFeature::DestroyFeature(row);
  dataset->ReleaseResultSet(tables);
  GDALClose(dataset);
  EXPECT_EQ(ReadBack(dir + "/river.gpkg").at("cross_sections"), 4);
}

TEST(LayersCommand, FailuresNameFileAndLineAndLeaveNoOutput) {
  std::string dir = MakeTestFolder("fail");
  // A RIZ2ARO document cut short, as a failed conversion leaves it.
  std::string document = ReadFile(kData + "/river_small.xml");
  WriteFile(dir + "/cut.xml", document.substr(0, document.find("<CrossSection>", 2000) + 16));
  // An export with reach lengths of two fields (line 3).
  WriteFile(dir + "/bad.sdf",
            "BEGIN CROSS-SECTIONS:\r\n  CROSS-SECTION:\r\n    REACH LENGTHS: 1, 2\r\n");
  struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"layers", dir + "/cut.xml", dir + "/out.gpkg"},
       "vadrel-map: " + dir +
           "/cut.xml:92: the document ends inside <CrossSection>, opened on "
           "line 91: it was cut short (a failed conversion leaves such a document)\n"},
      {{"layers", dir + "/bad.sdf", dir + "/out.gpkg"},
       "vadrel-map: " + dir + "/bad.sdf:3: Subscript out of range: missing field\n"},
      {{"layers", dir + "/missing.sdf", dir + "/out.gpkg"},
       "vadrel-map: File not found: '" + dir + "/missing.sdf'\n"},
      {{"layers", dir + "/cut.xml", dir + "/out", "--format", "GeoJSON"},
       "vadrel-map: warning: " + dir +
           "/out: GDAL's GeoJSON driver keeps no M values: the stations of reaches (the M of each "
           "vertex) are not written; a GeoPackage, FlatGeobuf or shapefiles keep them\n"
           "vadrel-map: " +
           dir +
           "/cut.xml:92: the document ends inside <CrossSection>, opened on "
           "line 91: it was cut short (a failed conversion leaves such a document)\n"},
      {{"layers", dir + "/cut.xml", dir + "/cut.xml", "--overwrite"},
       "vadrel-map: " + dir + "/cut.xml: is the input file itself\n"},
      {{"layers", dir + "/cut.xml", dir + "/out.gpkg", "--crs", "EPSG:99999999"},
       "vadrel-map: --crs 'EPSG:99999999': "},
      {{"layers", dir + "/cut.xml", dir + "/out.gpkg", "--format", "NoSuchDriver"},
       "vadrel-map: --format: GDAL has no vector driver named 'NoSuchDriver' (ogrinfo --formats "
       "lists them)\n"},
  };
  for (const auto& c : cases) {
    CommandRun run = RunCommand(c.arguments);
    EXPECT_EQ(run.status, 1) << c.error;
    EXPECT_EQ(run.err.substr(0, c.error.size()), c.error);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Listing(dir), "bad.sdf cut.xml ") << c.error;
  }
}

TEST(LayersCommand, CoordinateSystems) {
  std::string dir = MakeTestFolder("crs");
  std::string small = ReadFile(kData + "/river_small.sdf");
  // Returns the export with four header values replaced, leaving small as it was read. The lengths
  // are those of the texts cut out: 10 for STATEPLANE, 4 for 3702 after the 6 characters of "ZONE:
  // ", 12 for US CUSTOMARY, and 5 for NAD83 after the 7 of "DATUM: ". The texts have to occur in
  // river_small.sdf, and their first occurrence is changed.
  auto with_projection = [&](const std::string& projection, const std::string& zone,
                             const std::string& units, const std::string& datum = "NAD83") {
    std::string text = small;
    text.replace(text.find("STATEPLANE"), 10, projection);
    text.replace(text.find("ZONE: 3702") + 6, 4, zone);
    text.replace(text.find("US CUSTOMARY"), 12, units);
    text.replace(text.find("DATUM: NAD83") + 7, 5, datum);
    return text;
  };
  WriteFile(dir + "/utm.sdf", with_projection("UTM", "15", "SI UNITS"));
  WriteFile(dir + "/utm-feet.sdf", with_projection("UTM", "15N", "US CUSTOMARY"));
  WriteFile(dir + "/empty.sdf", with_projection("", "", ""));
  WriteFile(dir + "/perth.sdf", with_projection("UTM", "50", "SI UNITS", "AGD66"));
  WriteFile(dir + "/clarke.sdf", with_projection("UTM", "50", "SI UNITS", "Clarke 1880"));
  // In the --crs case the export still names state plane zone 3702, so the expected text shows
  // that the option takes precedence over the header.
  struct {
    std::vector<std::string> arguments;
    std::string system, warnings;
  } cases[] = {
      {{"layers", kData + "/river_small.sdf", dir + "/a.gpkg", "--crs", "EPSG:26915"},
       "coordinate system: EPSG:26915 (from --crs)\n",
       ""},
      {{"layers", dir + "/utm.sdf", dir + "/b.gpkg"},
       "coordinate system: EPSG:26915 (from the header: UTM zone 15N, NAD83, metre)\n",
       ""},
      // EPSG has no such system: GDAL builds it.
      {{"layers", dir + "/utm-feet.sdf", dir + "/d.gpkg"},
       "coordinate system: NAD83 / UTM zone 15N (ftUS) (from the header: UTM zone 15N, NAD83, US "
       "survey foot)\n",
       ""},
      {{"layers", dir + "/empty.sdf", dir + "/c.gpkg"},
       "coordinate system: none\n",
       "vadrel-map: warning: " + dir +
           "/empty.sdf:3: the layers get no coordinate system: the "
           "header names no map projection; give one with --crs\n"
           "vadrel-map: 1 warning\n"},
      // AMG zone 50 lies in the south only: near Perth.
      {{"layers", dir + "/perth.sdf", dir + "/e.gpkg"},
       "coordinate system: EPSG:20250 (from the header: UTM zone 50S, AGD66, metre)\n",
       ""},
      {{"layers", dir + "/clarke.sdf", dir + "/f.gpkg"},
       "coordinate system: none\n",
       "vadrel-map: warning: " + dir +
           "/clarke.sdf:3: the layers get no coordinate system: datum 'Clarke 1880' is not one "
           "vadrel-map knows for this projection; give one with --crs (for example --crs "
           "EPSG:32650)\n"
           "vadrel-map: 1 warning\n"},
  };
  for (const auto& c : cases) {
    CommandRun run = RunCommand(c.arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    // The coordinate system is the last line of the report, so only the end of the output is
    // compared. stderr is compared whole: an empty string means that no warning is allowed.
    EXPECT_TRUE(run.out.ends_with(c.system)) << run.out;
    EXPECT_EQ(run.err, c.warnings);
  }
}

// The coordinate system that GDAL reads for the layer `name` of the output
// at `path` (a file, or a folder of a file per layer): "null", "geographic",
// "local" (GeoPackage's undefined Cartesian system) or the EPSG code.
std::string ReadCrs(const std::string& path, const std::string& name) {
  std::string file = path;
  if (std::filesystem::is_directory(path)) {
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      // A shapefile consists of several files with the same stem; leaving out .dbf, .shx and .prj
      // steers the choice to reaches.shp for the layer "reaches". If nothing matches, file stays
      // the folder itself.
      if (entry.path().stem() == name && entry.path().extension() != ".dbf" &&
          entry.path().extension() != ".shx" && entry.path().extension() != ".prj") {
        file = entry.path().string();
      }
    }
  }
  GDALDataset* dataset =
      GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  if (dataset == nullptr) return "cannot open " + file;
  std::string crs = "no layer " + name;
  if (OGRLayer* layer = dataset->GetLayerByName(name.c_str())) {
    const OGRSpatialReference* srs = layer->GetSpatialRef();
    // The order decides the answer: a system with an authority code is reported by that code even
    // when it is geographic, as "4326" for KML, and only systems without a code reach the later
    // tests. The text is copied into crs before the dataset is closed.
    crs = srs == nullptr                   ? "null"
          : srs->GetAuthorityCode(nullptr) ? std::string(srs->GetAuthorityCode(nullptr))
          : srs->IsGeographic()            ? "geographic"
          : srs->IsLocal()                 ? "local"
                                           : "other";
  }
  GDALClose(dataset);
  return crs;
}

// Layers without a coordinate system name none (never a made-up geographic
// one); formats that read coordinates without one as longitudes and latitudes
// refuse them; a geographic system must fit the coordinates.
TEST(LayersCommand, CoordinateSystemsOfEachFormat) {
  std::string dir = MakeTestFolder("crs-formats");
  std::string text = ReadFile(kData + "/river_small.sdf");
  text.replace(text.find("STATEPLANE"), 10, "");
  WriteFile(dir + "/none.sdf", text);
  const std::string none = dir + "/none.sdf", small = kData + "/river_small.sdf";
  const std::string refused =
      "vadrel-map: " + none +
      ":3: the layers have no coordinate system (the header names no map projection), and GDAL's ";
  const std::string remedy =
      " driver reads coordinates without one as longitudes and latitudes; give the system of the "
      "export's coordinates with --crs (an EPSG code, WKT or a PROJ string), or write another "
      "format\n";
  // An empty crs runs the command without --crs, and an empty read marks a case that has to be
  // refused. A case fills either read or error and leaves the other empty.
  struct {
    std::string input, driver, crs;
    std::string read;   // what GDAL reads back for reaches, or "" when refused
    std::string error;  // the start of stderr when refused
  } cases[] = {
      {none, "GPKG", "", "local", ""},
      {none, "ESRI Shapefile", "", "null", ""},
      {none, "FlatGeobuf", "", "null", ""},
      {none, "CSV", "", "null", ""},
      {none, "GeoJSON", "", "", refused + "GeoJSON" + remedy},
      {none, "KML", "", "", refused + "KML" + remedy},
      {none, "GeoJSON", "EPSG:2272", "2272", ""},
      {none, "KML", "EPSG:2272", "4326", ""},  // KML's own longitudes and latitudes
      // GeoJSON records a system by its EPSG code only.
      {none, "GeoJSON", "+proj=tmerc +lon_0=-93 +k=0.9996 +x_0=500000 +ellps=GRS80 +units=us-ft",
       "",
       "vadrel-map: " + dir +
           "/out9: GDAL's GeoJSON driver cannot record the coordinate system unknown (from --crs) "
           "and would have its coordinates read as longitudes and latitudes; give the system as "
           "an EPSG code with --crs, or write another format\n"},
      {small, "ESRI Shapefile", "", "2272", ""},
      {small, "GPKG", "EPSG:4326", "",
       "vadrel-map: " + small +
           ": the coordinate system EPSG:4326 (from --crs) is geographic, but the coordinates are "
           "x "
           "1100.00 to 1390.00, y 2000.00 to 2400.00: beyond 360 degrees of longitude and 90 of "
           "latitude, so no longitudes and latitudes; give with --crs the projected system they "
           "are in (the model's state plane or UTM zone, say)\n"},
  };
  // Numbers the outputs from 1 in the order of the table. The ninth case expects "out9" in its
  // message, so a case put in before it changes that text.
  int n = 0;
  for (const auto& c : cases) {
    const std::string what = c.driver + " " + c.crs + " " + c.input;
    // GeoPackage and KML outputs are single files with their extension; the other drivers get a
    // bare name, which becomes a folder that ReadCrs searches.
    const std::string extension = c.driver == "GPKG" ? ".gpkg" : c.driver == "KML" ? ".kml" : "";
    const std::string out = dir + "/out" + std::to_string(++n) + extension;
    std::vector<std::string> arguments = {"layers", c.input, out, "--format", c.driver};
    if (!c.crs.empty()) arguments.insert(arguments.end(), {"--crs", c.crs});
    CommandRun run = RunCommand(arguments);
    if (c.read.empty()) {
      EXPECT_EQ(run.status, 1) << what;
      EXPECT_EQ(run.err.substr(0, c.error.size()), c.error) << what;
      EXPECT_FALSE(std::filesystem::exists(out)) << what;
    } else {
      EXPECT_EQ(run.status, 0) << what << ": " << run.err;
      EXPECT_EQ(ReadCrs(out, "reaches"), c.read) << what;
    }
  }
  EXPECT_EQ(Listing(dir).find(".partial"), std::string::npos) << Listing(dir);
}

TEST(LayersCommand, FormatsWithOneFilePerLayerWriteAFolder) {
  std::string dir = MakeTestFolder("formats");
  // What each format cannot hold is said once: GeoJSON's loss of M, the
  // shapefile's short field names, FlatGeobuf's tables.
  struct {
    std::string driver;
    const char* layer_file;
    std::string warning;
  } formats[] = {
      {"GeoJSON", "cross_sections.geojson",
       "GDAL's GeoJSON driver keeps no M values: the stations of reaches (the M of each vertex) "
       "are not written; a GeoPackage, FlatGeobuf or shapefiles keep them"},
      {"FlatGeobuf", "cross_sections.fgb",
       "FlatGeobuf holds no features without geometry: the layers without geometry are written "
       "as CSV files beside the others"},
      {"ESRI Shapefile", "cross_sections.shp",
       "GDAL's ESRI Shapefile driver keeps field names of at most 10 characters: 16 fields have "
       "shorter names, listed with their full names in field_names.csv beside the layers"},
  };
  for (const auto& f : formats) {
    std::string out = dir + "/" + f.driver;
    CommandRun run = RunCommand({"layers", kData + "/river_small.sdf", out, "--format", f.driver});
    EXPECT_EQ(run.status, 0) << f.driver << ": " << run.err;
    EXPECT_EQ(run.err,
              "vadrel-map: warning: " + out + ": " + f.warning + "\nvadrel-map: 1 warning\n");
    // Each layer in its own file; a shapefile without geometry is its .dbf,
    // a FlatGeobuf layer without geometry a .csv.
    std::map<std::string, GIntBig> counts;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      std::string extension = entry.path().extension().string();
      std::string name = entry.path().stem().string();
      // Picks one file per layer, so that none is counted from a companion file:
      // cross_sections.dbf is passed over because cross_sections.shp exists. field_names.csv has
      // the extension of a layer but is the table of shortened names, so it is left out below.
      bool layer_file =
          extension == std::filesystem::path(f.layer_file).extension() || extension == ".csv" ||
          (extension == ".dbf" && !std::filesystem::exists(out + "/" + name + ".shp"));
      if (layer_file && name != "field_names") {
        // Such a file holds a single layer, so its first count is the one wanted. The key is the
        // file's name, not the name that the driver reports for the layer.
        counts[name] = ReadBack(entry.path().string()).begin()->second;
      }
    }
    EXPECT_EQ(counts, kSmallRiver) << f.driver;
    EXPECT_TRUE(std::filesystem::exists(out + "/" + f.layer_file)) << f.driver;
  }
  EXPECT_EQ(Listing(dir), "ESRI Shapefile FlatGeobuf GeoJSON ");
  // One row per shortened field, 16 in all, the number that the warning states. The short names
  // have at most 10 characters, and description becomes descr in two layers, so a row needs its
  // layer's name too.
  EXPECT_EQ(ReadFile(dir + "/ESRI Shapefile/field_names.csv"),
            "layer,field,full_name\n"
            "cross_sections,sta_text,station_text\n"
            "cross_sections,interp,interpolated\n"
            "cross_sections,len_left,length_left\n"
            "cross_sections,len_chan,length_channel\n"
            "cross_sections,len_right,length_right\n"
            "cross_sections,wse_P001,PF 1\n"
            "cross_sections,wse_P002,Max WS - 100yr\n"
            "floodplain_bounds,descr,description\n"
            "profiles,descr,description\n"
            "model,vert_datum,vertical_datum\n"
            "model,dtm_wspace,dtm_workspace\n"
            "model,strm_layer,stream_layer\n"
            "model,strm_wspc,stream_workspace\n"
            "model,xs_layer,cross_section_layer\n"
            "model,xs_wspace,cross_section_workspace\n"
            "model,xs_count,cross_sections\n");
  // A folder holding the side table is replaced like one of layers only.
  CommandRun again = RunCommand({"layers", kData + "/river_small.sdf", dir + "/ESRI Shapefile",
                                 "--format", "ESRI Shapefile", "--overwrite"});
  EXPECT_EQ(again.status, 0) << again.err;
}

// OUTPUT's extension picks the format as it does for ogr2ogr: a ".shp" is a
// folder of shapefiles (one per layer, as ogr2ogr makes it), ".kml" and ".gml"
// one file of every layer; a one-layer format under its own extension, and an
// extension no driver writes, are refused before anything is read. --format
// contradicting the extension is obeyed, with a warning.
TEST(LayersCommand, TheExtensionPicksTheFormat) {
  std::string dir = MakeTestFolder("extensions");
  const std::string one_file = " driver holds one layer per file, and .";
  struct {
    std::vector<std::string> options;
    const char* output;
    const char* driver;  // GDAL's driver reading it back, or nullptr when refused
    std::string err;     // the start of stderr
  } cases[] = {
      {{}, "river.shp", "ESRI Shapefile",
       "vadrel-map: warning: DIR/river.shp: GDAL's ESRI Shapefile driver keeps field names of at "
       "most 10 characters"},
      {{}, "river.kml", "LIBKML",
       "vadrel-map: warning: DIR/river.kml: several GDAL drivers write .kml files (LIBKML, KML): "
       "LIBKML is used; --format chooses another\n"},
      {{}, "river.gml", "GML",
       "vadrel-map: warning: DIR/river.gml: GDAL's GML driver keeps no M values"},
      {{"--format", "GPKG"}, "gpkg.shp", "GPKG",
       "vadrel-map: warning: DIR/gpkg.shp: .shp is the extension of ESRI Shapefile files, but "
       "--format names GPKG: the layers are written as GPKG under this name, as --format says\n"},
      {{}, "river.geojson", nullptr,
       "vadrel-map: DIR/river.geojson: GDAL's GeoJSON" + one_file +
           "geojson names one file: give a name without extension for a folder with a file per "
           "layer (with --format GeoJSON), or write a format that holds them all (.gpkg)\n"},
      {{}, "river.fgb", nullptr, "vadrel-map: DIR/river.fgb: GDAL's FlatGeobuf" + one_file},
      {{"-f", "GeoJSON"}, "river.json", nullptr,
       "vadrel-map: DIR/river.json: GDAL's GeoJSON" + one_file},
      {{}, "river.data", nullptr,
       "vadrel-map: DIR/river.data: GDAL has no vector driver whose files end in .data: name a "
       "GeoPackage (.gpkg), or give the format with --format (--formats lists those that write "
       "the layers)\n"},
  };
  for (const auto& c : cases) {
    const std::string out = dir + "/" + c.output;
    std::vector<std::string> arguments = {"layers", kData + "/river_small.sdf", out, "-q"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    CommandRun run = RunCommand(arguments);
    std::string expected = c.err;
    expected.replace(expected.find("DIR"), 3, dir);
    EXPECT_EQ(run.err.substr(0, expected.size()), expected) << c.output << ": " << run.err;
    EXPECT_EQ(run.status, c.driver ? 0 : 1) << c.output;
    if (c.driver == nullptr) {
      EXPECT_FALSE(std::filesystem::exists(out)) << c.output;
      continue;
    }
    CPLPushErrorHandler(CPLQuietErrorHandler);  // GDAL's word on a GeoPackage named .shp
    GDALDataset* dataset = GDALDataset::Open(out.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                             nullptr, nullptr, nullptr);
    ASSERT_NE(dataset, nullptr) << c.output;
    EXPECT_STREQ(dataset->GetDriver()->GetDescription(), c.driver) << c.output;
    GDALClose(dataset);
    std::map<std::string, GIntBig> counts = ReadBack(out);
    CPLPopErrorHandler();
    for (const char* layer : {"endpoints", "reaches", "cross_sections", "levees"}) {
      EXPECT_EQ(counts[layer], kSmallRiver.at(layer)) << c.output << " " << layer;
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/river.shp"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/river.shp/reaches.shp"));
  std::map<std::string, GIntBig> shapefiles = ReadBack(dir + "/river.shp");
  EXPECT_EQ(shapefiles, kSmallRiver);
}

// GDAL's GML driver writes the schema beside the GML file: the two are one
// output, out.gml and out.xsd, the GML naming its schema by that name, and
// nothing else is left in the folder. GDAL reads the layers through the
// schema (without it, it would guess their fields and write a .gfs file of
// its guesses beside them). An out.xsd that is there already is replaced
// only with --overwrite.
TEST(LayersCommand, AGmlFileIsWholeWithItsSchema) {
  const std::string dir = MakeTestFolder("gml");
  const std::string out = dir + "/out.gml";
  CommandRun run = RunCommand({"layers", kData + "/river_small.sdf", out, "-q"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Listing(dir), "out.gml out.xsd ");
  EXPECT_NE(ReadFile(out).find("xsi:schemaLocation=\"http://ogr.maptools.org/ out.xsd\""),
            std::string::npos);
  std::map<std::string, GIntBig> counts = ReadBack(out);
  for (const char* layer : {"endpoints", "reaches", "cross_sections", "levees"}) {
    EXPECT_EQ(counts[layer], kSmallRiver.at(layer)) << layer;
  }
  EXPECT_EQ(Listing(dir), "out.gml out.xsd ") << "read through its schema";

  std::filesystem::remove(out);
  WriteFile(dir + "/out.xsd", "mine");
  run = RunCommand({"layers", kData + "/river_small.sdf", out, "-q"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(
      run.err.find("vadrel-map: " + dir + "/out.xsd: exists; give --overwrite to replace it\n"),
      std::string::npos)
      << run.err;
  EXPECT_EQ(Listing(dir), "out.xsd ");
  EXPECT_EQ(ReadFile(dir + "/out.xsd"), "mine");
  run = RunCommand({"layers", kData + "/river_small.sdf", out, "-q", "--overwrite"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Listing(dir), "out.gml out.xsd ");
  EXPECT_NE(ReadFile(dir + "/out.xsd"), "mine");
}

// A disk that fills up while the layers are written fails the run in every
// format, naming the output, and leaves nothing on it: also with the drivers
// that do not look at what their writes return (GeoJSON, CSV, LIBKML, GML),
// whose outputs would otherwise be cut short under a success.
TEST(LayersCommand, AFullDiskFailsEveryFormat) {
  const std::string dir = MakeTestFolder("layers-full-disk");
  {
    SmallDisk probe(dir + "/disk", 64);
    if (!probe.Mounted()) {
      GTEST_SKIP() << "a small disk cannot be mounted here (" << probe.Failure()
                   << "): the test mounts a tmpfs, as root";
    }
  }
  const struct {
    const char* output;
    std::vector<std::string> options;
    const char* reason;  // the end of the failure; empty: SQLite's own words
  } cases[] = {
      {"out", {"--format", "GeoJSON"}, "cannot finish writing: Disk full"},
      {"out", {"--format", "CSV"}, "cannot finish writing: Disk full"},
      {"out.kml", {}, "cannot finish writing: Disk full"},
      {"out.gml", {}, "cannot finish writing: Disk full"},
      {"out.gpkg", {}, ""},
  };
  for (const auto& c : cases) {
    SmallDisk disk(dir + "/disk", 96);  // smaller than each output of the sample
    const std::string out = dir + "/disk/" + c.output;
    std::vector<std::string> arguments = {"layers", SAMPLE_EXPORT_FILE, out, "-q", "--crs",
                                          "EPSG:2272"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const CommandRun run = RunCommand(arguments);
    SCOPED_TRACE(c.output + (c.options.empty() ? "" : " " + c.options[1]));
    EXPECT_EQ(run.status, 1);
    const std::string failure = "vadrel-map: " + out + ": " + c.reason;
    EXPECT_NE(run.err.find(failure + (*c.reason ? "\n" : "")), std::string::npos) << run.err;
    EXPECT_EQ(Listing(dir + "/disk"), "");
  }
}

// A file in the export's grammar that another program wrote to build a model
// from: center lines and cut lines of "x, y, NULL" vertices, no profiles.
// Its features are written, with what it lacks as NULL (never 0): the
// stations of the reaches (their M), banks and reach lengths.
TEST(LayersCommand, ModelImportFilesWithNullVertices) {
  std::string dir = MakeTestFolder("model-import");
  CommandRun run = RunCommand({"layers", kData + "/model_import.sdf", dir + "/model.gpkg"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::map<std::string, GIntBig> counts = ReadBack(dir + "/model.gpkg");
  EXPECT_EQ(counts.at("endpoints"), 3);
  EXPECT_EQ(counts.at("reaches"), 2);
  EXPECT_EQ(counts.at("cross_sections"), 3);
  EXPECT_EQ(counts.at("profiles"), 0);
  GDALDataset* dataset = GDALDataset::Open((dir + "/model.gpkg").c_str(),
                                           GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr,
                                           nullptr);
  ASSERT_NE(dataset, nullptr);
  std::string read;
  for (const auto& reach : *dataset->GetLayerByName("reaches")) {
    const OGRLineString* line = reach->GetGeometryRef()->toLineString();
    read += std::string(reach->GetFieldAsString("reach")) + ":";
    for (int i = 0; i < line->getNumPoints(); ++i) {
      char point[64];
      std::snprintf(point, sizeof point, " %.0f %g", line->getY(i), line->getM(i));
      read += point;
    }
    read += ";";
  }
  EXPECT_EQ(read, "Upper: 2400 nan 2300 nan 2200 nan;Lower: 2200 nan 2000 nan;");
  read.clear();
  for (const auto& xs : *dataset->GetLayerByName("cross_sections")) {
    read += std::string(xs->GetFieldAsString("station_text")) + " " +
            std::to_string(xs->GetGeometryRef()->toLineString()->getNumPoints()) + ":";
    for (const char* field : {"left_bank", "right_bank", "length_left", "length_channel",
                              "length_right"}) {
      read += xs->IsFieldNull(xs->GetFieldIndex(field)) ? " NULL" : " set";
    }
    read += ";";
  }
  EXPECT_EQ(read,
            "300 2: NULL NULL NULL NULL NULL;150 3: NULL NULL NULL NULL NULL;"
            "50 2: NULL NULL NULL NULL NULL;");
  GDALClose(dataset);
}

// The output of a shell command: its exit status, stdout and stderr.
CommandRun Shell(const std::string& dir, const std::string& command) {
  const int raw = std::system(("cd '" + dir + "' && (" + command + ") >stdout.txt 2>stderr.txt")
                                  .c_str());
  CommandRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadFile(dir + "/stdout.txt");
  run.err = ReadFile(dir + "/stderr.txt");
  return run;
}

// A named pipe as EXPORT, without a writer yet: the wait is said on stderr
// (not silent, as when it blocked in open), and the run goes on once the
// writer comes.
TEST(LayersCommand, ANamedPipeIsWaitedForAndSaidSo) {
  std::string dir = MakeTestFolder("fifo");
  ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
  const std::string waiting =
      "vadrel-map: waiting for a writer on the named pipe 'pipe' (Ctrl-C stops)\n";
  const struct {
    std::string command, export_file, err;
    int status;
  } cases[] = {
      {"layers pipe river.gpkg -q", kData + "/river_small.sdf", waiting, 0},
      // inundation reads its export the same way: this one has nothing to map.
      {"inundation pipe dem.tif out -q", kData + "/model_import.sdf",
       waiting + "vadrel-map: the export lists no profiles, so there is no water surface to map\n",
       1},
  };
  WriteDem(dir + "/dem.tif", NorthUpGrid(1000, 2000, 1400, 2400, 10), "EPSG:2272",
           [](XY) { return 100.0; });
  for (const auto& c : cases) {
    // The writer gives up after a while, should the run not read the pipe.
    CommandRun run = Shell(dir, "'" VADREL_MAP_EXE "' " + c.command + " 2>err.txt & " +
                                    "for i in $(seq 400); do grep -q waiting err.txt && break; "
                                    "sleep 0.05; done; timeout 60 sh -c \"cat '" + c.export_file +
                                    "' >pipe\"; wait $!; status=$?; cat err.txt >&2; exit $status");
    EXPECT_EQ(run.status, c.status) << c.command;
    EXPECT_EQ(run.err, c.err) << c.command;
  }
  EXPECT_EQ(ReadBack(dir + "/river.gpkg").at("cross_sections"), 4);
}

}  // namespace
