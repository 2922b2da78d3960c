#include <gtest/gtest.h>

#include "common/RunTimeError.h"
#include "converter/tests/ConverterTestAccess.h"

namespace {

TEST(IneffectiveAreasSection, WorkedExampleThroughFiles) {
  clsConvertRASOutputToXML converter;
  EXPECT_EQ(ConvertDataFile(converter, "ineffective_areas.sdf"),
            ReadFileBytes(TEST_DATA_DIR "/ineffective_areas.xml"));
}

TEST(IneffectiveAreasSection, SectionLines) {
  ExpectConversions({
      {"start line directly followed by end line, end line spellings",
       "BEGIN INEFFECTIVE AREAS:\nEnd Ineffective Areas:\nBEGIN INEFFECTIVE AREAS:\n"
       "END-INEFFECTIVE-AREAS:\nBEGIN INEFFECTIVE AREAS:\nEND INEFFECTIVE AREAS: 2\n"
       "BEGIN INEFFECTIVE AREAS:\nEND INEFFECTIVE AREAS\n",
       Document({"<IneffectiveAreas>", "</IneffectiveAreas>", "<IneffectiveAreas>",
                 "</IneffectiveAreas>", "<IneffectiveAreas>", "</IneffectiveAreas>",
                 "<IneffectiveAreas>", "</IneffectiveAreas>"})},
      {"identifier empty at first, then carried across polygons; END: at section level ignored",
       "BEGIN INEFFECTIVE AREAS:\nPOLYGON: 3\nEND:\nEND:\nINEFFECTIVE ID: 4:B\nPOLYGON:\n"
       "1, 2, 3\nPOINTS: 12\nEND:\nPolygon\n5,6\nEND:\nEND INEFFECTIVE AREAS:\n",
       Document({"<IneffectiveAreas>",
                 "<IneffectiveArea>",
                 "<IneffectiveID></IneffectiveID>",
                 "<Polygon>",
                 "<Part>",
                 "</Part>",
                 "</Polygon>",
                 "</IneffectiveArea>",
                 "<IneffectiveArea>",
                 "<IneffectiveID>4</IneffectiveID>",
                 "<Polygon>",
                 "<Part>",
                 "<Point X=\"1\" Y=\"2\"/>",
                 "</Part>",
                 "</Polygon>",
                 "</IneffectiveArea>",
                 "<IneffectiveArea>",
                 "<IneffectiveID>4</IneffectiveID>",
                 "<Polygon>",
                 "<Part>",
                 "<Point X=\"5\" Y=\"6\"/>",
                 "</Part>",
                 "</Polygon>",
                 "</IneffectiveArea>",
                 "</IneffectiveAreas>"})},
      {"values are escaped",
       "BEGIN INEFFECTIVE AREAS:\nINEFFECTIVE ID: <&>\nPOLYGON:\n\"a\", <b>\nEND:\n"
       "END INEFFECTIVE AREAS:\n",
       Document({"<IneffectiveAreas>", "<IneffectiveArea>",
                 "<IneffectiveID>&lt;&amp;></IneffectiveID>", "<Polygon>", "<Part>",
                 "<Point X=\"&quot;a&quot;\" Y=\"&lt;b>\"/>", "</Part>", "</Polygon>",
                 "</IneffectiveArea>", "</IneffectiveAreas>"})},
  });
}

TEST(IneffectiveAreasSection, Errors) {
  ExpectConversionErrors({
      {"BEGIN INEFFECTIVE AREAS:\n\nEND INEFFECTIVE AREAS:\n", 9, 2},
      {"BEGIN INEFFECTIVE AREAS:\nINEFFECTIVE ID: 1\n\nEND INEFFECTIVE AREAS:\n", 9, 3},
      {"BEGIN INEFFECTIVE AREAS:\nINEFFECTIVE ID\nEND INEFFECTIVE AREAS:\n", 9, 2},
      {"BEGIN INEFFECTIVE AREAS:\nPOLYGON:\n1\nEND:\nEND INEFFECTIVE AREAS:\n", 9, 3},
      {"BEGIN INEFFECTIVE AREAS:\nPOLYGON:\n\nEND:\nEND INEFFECTIVE AREAS:\n", 9, 3},
      {"BEGIN INEFFECTIVE AREAS:\nPOLYGON:\n1, 2\n", 62, 3},
      {"BEGIN INEFFECTIVE AREAS:\nINEFFECTIVE ID: 1\n", 62, 2},
  });
}

TEST(IneffectiveAreasSection, EmptyFirstLineFailsAfterTheOpeningLine) {
  clsConvertRASOutputToXML converter;
  RunTimeError error(0, "");
  EXPECT_EQ(Convert(converter, "BEGIN INEFFECTIVE AREAS:\n\nPOLYGON:\n", &error),
            Lines({"<?xml version=\"1.0\"?>", "<RIZ2ARO>", "<IneffectiveAreas>"}));
  EXPECT_EQ(error.Number(), 9);
}

}  // namespace
