/*
 * Checks how an output format is picked from a --format name and an output path, using the GDAL
 * drivers of the build the tests run with. The first test feeds the listed drivers back into the
 * lookup by name, then looks up drivers that must be absent from the list and refused. The second
 * drives the choice through a table of driver and path pairs. Both turn a thrown MapError into its
 * text and compare only the beginning, so one table can hold successes and refusals, and long
 * messages may be cut short.
 */
#include "mapping/gdal/GdalFormats.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "mapping/core/MapError.h"

namespace {

// Every format --formats lists is one --format takes; drivers that cannot
// write the layers are left out, and --format refuses them saying why.
TEST(GdalFormats, FormatsAreTheOnesFormatTakes) {
  std::vector<std::string> names;
  for (const std::string& line : WritableVectorFormats()) {
    // Each line reads "NAME: description", so "GPKG: GeoPackage" gives the name "GPKG". The check
    // is fatal because with npos the next substr would take the whole line as a name.
    const size_t colon = line.find(": ");
    ASSERT_NE(colon, std::string::npos) << line;
    const std::string name = line.substr(0, colon);
    EXPECT_NO_THROW(FindOutputFormat(name)) << line;
    names.push_back(name);
  }
  // Only these six must be present. The list is not compared as a whole, so a GDAL build with
  // further drivers still passes.
  for (const char* name : {"GPKG", "GeoJSON", "FlatGeobuf", "ESRI Shapefile", "KML", "CSV"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  const std::vector<std::string> lines = WritableVectorFormats();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "GPKG: GeoPackage"), lines.end());
  // Ends inside an open quote; each row below continues with the driver's name and the closing
  // quote.
  const std::string cannot = "--format: GDAL's driver '";
  const struct {
    const char* driver;
    // The start of the expected message, not all of it: the Selafin row stops right after "a layer
    // of ".
    std::string error;
  } refused[] = {
      {"GTiff", "--format: GDAL has no vector driver named 'GTiff' (ogrinfo --formats lists them)"},
      {"Memory", cannot + "Memory' cannot write the layers: it writes to a database or a service, "
                          "not to files (--formats lists those that can)"},
      {"PostgreSQL", cannot + "PostgreSQL' cannot write the layers: it writes to a database or a "
                              "service, not to files (--formats lists those that can)"},
      {"MBTiles", cannot + "MBTiles' cannot write the layers: it cannot create layers (--formats "
                           "lists those that can)"},
      {"PDF", cannot + "PDF' cannot write the layers: it cannot create fields (--formats lists "
                       "those that can)"},
      {"GPX", cannot + "GPX' cannot write the layers: it cannot create a layer of Points with "
                       "fields (Field of name 'number' is not supported in GPX schema."},
      {"Selafin", cannot + "Selafin' cannot write the layers: it cannot create a layer of "},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(std::find(names.begin(), names.end(), r.driver), names.end()) << r.driver;
    // Stays empty when nothing is thrown. An empty text never equals the non-empty expected start,
    // so a driver that is wrongly accepted fails the comparison below without a separate check.
    std::string error;
    try {
      FindOutputFormat(r.driver);
    } catch (const MapError& e) {
      error = e.what();
    }
    EXPECT_EQ(error.substr(0, r.error.size()), r.error);
  }
}

// The output's extension tells the format as it tells ogr2ogr, unless
// --format names one; a name of one file for a format of one layer per file
// is refused with the reason.
TEST(GdalFormats, TheExtensionTellsTheFormat) {
  // Pieces of messages shared by several rows. They are joined with an extension or a driver name,
  // so their leading and trailing spaces and the final dot of no_driver count.
  const std::string several = "several GDAL drivers write ";
  const std::string one_file = " driver holds one layer per file, and ";
  const std::string no_driver = "GDAL has no vector driver whose files end in .";
  // An empty driver leaves the choice to the path. The dot in "a.b/out" belongs to the folder, so
  // that path has no extension and becomes GPKG, and the trailing slash of "maps/OUT.SHP/" does
  // not hide its extension. Naming KML for out.kml drops the warning about several drivers, and
  // "layers.v2" passes without a warning because no driver is tied to that ending. The .kml and
  // .xml rows need a GDAL build with both of the drivers they name.
  const struct {
    const char* driver;  // --format
    const char* output;
    std::string chosen;   // "DRIVER file|folder", or the start of the error
    std::string warning;  // the start of the one warning, if any
  } cases[] = {
      {"", "out.gpkg", "GPKG file", ""},
      {"", "river.GPKG", "GPKG file", ""},
      {"", "out", "GPKG file", ""},
      {"", "a.b/out", "GPKG file", ""},
      {"", "-", "GPKG file", ""},
      {"", "out.shp", "ESRI Shapefile folder", ""},
      {"", "maps/OUT.SHP/", "ESRI Shapefile folder", ""},
      {"", "out.sqlite", "SQLite file", ""},
      {"", "out.gml", "GML file", ""},
      {"", "out.kml", "LIBKML file", several + ".kml files (LIBKML, KML): LIBKML is used"},
      // The first of the drivers that holds the layers under such a name.
      {"", "out.xml", "GML file", several + ".xml files (PDS4, GML): GML is used"},
      {"", "out.geojson", "out.geojson: GDAL's GeoJSON" + one_file + ".geojson names one file", ""},
      {"", "out.fgb", "out.fgb: GDAL's FlatGeobuf" + one_file + ".fgb names one file", ""},
      {"", "out.csv", "out.csv: GDAL's CSV" + one_file, ""},
      {"", "out.shp.zip", "out.shp.zip: GDAL's ESRI Shapefile" + one_file + ".shp.zip", ""},
      {"", "out.data", "out.data: " + no_driver + "data: name a GeoPackage (.gpkg)", ""},
      {"", "dem.tif", "dem.tif: " + no_driver + "tif", ""},
      {"", "out.pdf",
       "out.pdf: GDAL's driver of .pdf files cannot write the layers (PDF cannot create fields)",
       ""},
      {"GeoJSON", "out", "GeoJSON folder", ""},
      {"FlatGeobuf", "layers.v2", "FlatGeobuf folder", ""},
      {"KML", "out.kml", "KML file", ""},
      {"ESRI Shapefile", "out.shp", "ESRI Shapefile folder", ""},
      {"GPKG", "out.shp", "GPKG file",
       ".shp is the extension of ESRI Shapefile files, but --format names GPKG: the layers are "
       "written as GPKG under this name, as --format says"},
      {"GeoJSON", "out.gpkg", "GeoJSON folder", ".gpkg is the extension of GPKG files"},
      {"GeoJSON", "out.json", "out.json: GDAL's GeoJSON" + one_file + ".json names one file", ""},
      {"NoSuchDriver", "out.gpkg", "--format: GDAL has no vector driver named 'NoSuchDriver'", ""},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.driver) + " " + c.output;
    std::string chosen;
    // Filled only when the choice succeeds. A refusal leaves it empty, so rows that expect an
    // error must also have an empty warning.
    std::vector<std::string> warnings;
    try {
      FormatChoice choice = ChooseOutputFormat(c.driver, c.output);
      // Builds the same text form as the table, for example "GeoJSON folder", so that a result and
      // an error message can share one comparison.
      chosen = choice.format.driver + (choice.format.folder ? " folder" : " file");
      warnings = choice.warnings;
    } catch (const MapError& e) {
      chosen = e.what();
    }
    // Cuts the result to the length of the expected text; the whole result is printed on failure,
    // since the part that was cut off may explain it.
    EXPECT_EQ(chosen.substr(0, c.chosen.size()), c.chosen) << what << ": " << chosen;
    // Fatal, because the check below reads warnings[0], which does not exist when the count is
    // wrong.
    ASSERT_EQ(warnings.size(), c.warning.empty() ? 0u : 1u) << what;
    if (!c.warning.empty()) {
      EXPECT_EQ(warnings[0].substr(0, c.warning.size()), c.warning) << what << ": " << warnings[0];
    }
  }
}

}  // namespace
