/*
 * Runs storage area exports through the converter and compares the XML, or the error number and
 * input line, with what is expected. One test goes through data files on disk, while the tables
 * give short exports inline, so that each rule of the section stands beside its result. The
 * section is read at two levels: between blocks a line is matched as a keyword or passed over, but
 * inside a block each line up to END: is split at commas into a point.
 */
#include <gtest/gtest.h>

#include "common/RunTimeError.h"
#include "converter/tests/ConverterTestAccess.h"

namespace {

TEST(StorageAreasSection, WorkedExampleThroughFiles) {
  clsConvertRASOutputToXML converter;
  EXPECT_EQ(ConvertDataFile(converter, "storage_areas.sdf"),
            ReadFileBytes(TEST_DATA_DIR "/storage_areas.xml"));
}

TEST(StorageAreasSection, SectionLines) {
  // The blank first line matters only together with text after the colon: bare POLYGON: still
  // opens a block there, while POLYGON: 2 does not, so its point and END: are passed over too. The
  // same POLYGON: 2 after a later blank line does open one. Only the commas split a point, which
  // is why A: 1, 2 gives X as "A: 1" and Y as "2".
  ExpectConversions({
      {"start line directly followed by end line", "BEGIN STORAGE AREAS:\nEnd Storage Areas:\n",
       Document({"<StorageAreas>", "</StorageAreas>"})},
      {"empty lines are skipped; a block start right after an empty first line is recognised",
       "BEGIN STORAGE AREAS:\n\nPOLYGON:\n1, 2\nEND:\n\n\nEND STORAGE AREAS\n",
       Document({"<StorageAreas>", "<Polygon>", "<Part>", "<Point X=\"1\" Y=\"2\"/>", "</Part>",
                 "</Polygon>", "</StorageAreas>"})},
      {"POLYGON: 2 right after an empty first line is ignored with its lines",
       "BEGIN STORAGE AREAS:\n\nPOLYGON: 2\n1, 2\nEND:\nEND STORAGE AREAS:\n",
       Document({"<StorageAreas>", "</StorageAreas>"})},
      {"POLYGON: 2 elsewhere starts a polygon",
       "BEGIN STORAGE AREAS:\nPOLYGON: 2\n1, 2\nEND:\n\nPOLYGON: 2\nEND:\nEND STORAGE AREAS:\n",
       Document({"<StorageAreas>", "<Polygon>", "<Part>", "<Point X=\"1\" Y=\"2\"/>", "</Part>",
                 "</Polygon>", "<Polygon>", "<Part>", "</Part>", "</Polygon>", "</StorageAreas>"})},
      {"block start spellings; empty blocks; surplus fields are dropped",
       "BEGIN STORAGE AREAS:\nElevation-Volume:\nEND:\nELEVATION VOLUME: 12\n1, 2, 3\nEND:\n"
       "Terrain\n1, 2, 3, 4\nEND:\nEND STORAGE AREAS:\n",
       Document({"<StorageAreas>", "<ElevationVolume>", "</ElevationVolume>", "<ElevationVolume>",
                 "<Point Elevation=\"1\" Vol=\"2\"/>", "</ElevationVolume>", "<Terrain>",
                 "<Point X=\"1\" Y=\"2\" Z=\"3\"/>", "</Terrain>", "</StorageAreas>"})},
      {"inside a block a line with a colon is a point; SA ID lines write nothing",
       "BEGIN STORAGE AREAS:\nSA ID: 1\nPOLYGON:\nA: 1, 2\nEND:\nSA ID: 2\nSA ID\nTERRAIN:\n"
       "1,2,3\nEND:\nEND STORAGE AREAS:\n",
       Document({"<StorageAreas>", "<Polygon>", "<Part>", "<Point X=\"A: 1\" Y=\"2\"/>", "</Part>",
                 "</Polygon>", "<Terrain>", "<Point X=\"1\" Y=\"2\" Z=\"3\"/>", "</Terrain>",
                 "</StorageAreas>"})},
      {"values are escaped",
       "BEGIN STORAGE AREAS:\nPOLYGON:\n<1>, \"&\"\nEND:\nEND STORAGE AREAS:\n",
       Document({"<StorageAreas>", "<Polygon>", "<Part>",
                 "<Point X=\"&lt;1>\" Y=\"&quot;&amp;&quot;\"/>", "</Part>", "</Polygon>",
                 "</StorageAreas>"})},
  });
}

TEST(StorageAreasSection, Errors) {
  ExpectConversionErrors({
      {"BEGIN STORAGE AREAS:\nPOLYGON:\n\nEND:\nEND STORAGE AREAS:\n", 9, 3},
      {"BEGIN STORAGE AREAS:\nPOLYGON:\nPOINTS: 12\nEND:\nEND STORAGE AREAS:\n", 9, 3},
      {"BEGIN STORAGE AREAS:\nELEVATION VOLUME:\n101.5\nEND:\nEND STORAGE AREAS:\n", 9, 3},
      {"BEGIN STORAGE AREAS:\nTERRAIN:\n1, 2, 3\n1, 2\nEND:\nEND STORAGE AREAS:\n", 9, 4},
      {"BEGIN STORAGE AREAS:\nTERRAIN:\n1, 2, 3\n", 62, 3},
      {"BEGIN STORAGE AREAS:\n\n", 62, 2},
  });
}

}  // namespace
