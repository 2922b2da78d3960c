/*
 * Checks how a bounds section becomes a Boundaries element, from profile names and polygons down
 * to the errors for broken input. Profiles are registered by hand, in the role a header section
 * has in a full export file. One test compares a whole file with a stored document, while the
 * others run tables of short inputs against the expected lines or the expected error.
 */
#include <gtest/gtest.h>

#include "common/RunTimeError.h"
#include "converter/tests/ConverterTestAccess.h"

namespace {

TEST(BoundsSection, WorkedExampleThroughFiles) {
  clsConvertRASOutputToXML converter;
  ConverterTestAccess::Register(converter, "PF 1");
  EXPECT_EQ(ConvertDataFile(converter, "bounds.sdf"), ReadFileBytes(TEST_DATA_DIR "/bounds.xml"));
  EXPECT_EQ(converter.Profiles().Count(), 1u);  // the registry is only read
}

// Wraps `body` in a section with a single profile block. A body that is not empty has to end with
// a line break, or its last line would run into "END:".
std::string Block(std::string_view body) {
  return "BEGIN BOUNDS:\nPROFILE LIMITS:\n" + std::string(body) + "END:\nEND BOUNDS:\n";
}

// The aliases follow from MakeAlias. In "Max WS - 100yr" blanks and "-" become "_", giving
// "Max_WS___100yr", which is cut to ten characters: "Max_WS___1". The cut comes before escaping:
// the alias of the name with "&" and quotes has nine characters, though its escaped form is far
// longer.
TEST(BoundsSection, SectionAndBlocks) {
  // Each case gives a description, the input and the expected document. A profile line opens
  // Polygons, and the next profile line or the end of the block closes it, so a polygon read
  // earlier stands directly in ProfileLimits. The names at the end are registered in order, "PF 1"
  // as P001 and "PF 2" as P002; a name outside this list gets an empty ID but still an alias.
  ExpectConversions({
      {"start line directly followed by end line", "BEGIN BOUNDS:\nEnd Bounds:\n",
       Document({"<Boundaries>", "</Boundaries>"})},
      {"PROFILE LIMITS: 1 is skipped with its lines; section-level END: lines are ignored",
       "BEGIN BOUNDS:\nPROFILE LIMITS: 1\nPROFILE ID: PF 1\nPOLYGON:\n1, 2\nEND:\nEND:\n"
       "Profile-Limits:\nEND:\nEND BOUNDS:\n",
       Document({"<Boundaries>", "<ProfileLimits>", "</ProfileLimits>", "</Boundaries>"})},
      {"registered and unregistered names; only X and Y; two polygons; keys close polygons",
       Block("1, 2\n\nPROFILE ID: PF 1\nPOLYGON:\n1, 2, 3\nPOLYGON: 7\n3, 4\nAREA: 5\n"),
       Document({"<Boundaries>", "<ProfileLimits>",
                 "<Profile ID=\"P001\" Alias=\"PF_1\" Description=\"PF 1\"/>", "<Polygons>",
                 "<Polygon>", "<Part>", "<Point X=\"1\" Y=\"2\"/>", "</Part>", "</Polygon>",
                 "<Polygon>", "<Part>", "<Point X=\"3\" Y=\"4\"/>", "</Part>", "</Polygon>",
                 "</Polygons>", "</ProfileLimits>", "</Boundaries>"})},
      {"a name differing in case is not registered; END: 1 is an unknown key",
       Block("PROFILE ID: pf 1\nPOLYGON:\n1, 2\nEND: 1\n"),
       Document({"<Boundaries>", "<ProfileLimits>",
                 "<Profile ID=\"\" Alias=\"pf_1\" Description=\"pf 1\"/>", "<Polygons>",
                 "<Polygon>", "<Part>", "<Point X=\"1\" Y=\"2\"/>", "</Part>", "</Polygon>",
                 "</Polygons>", "</ProfileLimits>", "</Boundaries>"})},
      {"a polygon before the profile line is written ahead of it, outside Polygons",
       Block("POLYGON:\n1, 2\nPROFILE ID: Max WS - 100yr\n"),
       Document({"<Boundaries>", "<ProfileLimits>", "<Polygon>", "<Part>",
                 "<Point X=\"1\" Y=\"2\"/>", "</Part>", "</Polygon>",
                 "<Profile ID=\"\" Alias=\"Max_WS___1\" Description=\"Max WS - 100yr\"/>",
                 "<Polygons>", "</Polygons>", "</ProfileLimits>", "</Boundaries>"})},
      {"a block without a profile line has no Polygons element", Block("POLYGON:\n1, 2\n"),
       Document({"<Boundaries>", "<ProfileLimits>", "<Polygon>", "<Part>",
                 "<Point X=\"1\" Y=\"2\"/>", "</Part>", "</Polygon>", "</ProfileLimits>",
                 "</Boundaries>"})},
      {"a second profile line closes the Polygons of the first",
       Block("PROFILE ID: PF 1\nPOLYGON:\n1, 2\nPROFILE ID: PF 2\nPOLYGON:\n3, 4\n"),
       Document({"<Boundaries>",
                 "<ProfileLimits>",
                 "<Profile ID=\"P001\" Alias=\"PF_1\" Description=\"PF 1\"/>",
                 "<Polygons>",
                 "<Polygon>",
                 "<Part>",
                 "<Point X=\"1\" Y=\"2\"/>",
                 "</Part>",
                 "</Polygon>",
                 "</Polygons>",
                 "<Profile ID=\"P002\" Alias=\"PF_2\" Description=\"PF 2\"/>",
                 "<Polygons>",
                 "<Polygon>",
                 "<Part>",
                 "<Point X=\"3\" Y=\"4\"/>",
                 "</Part>",
                 "</Polygon>",
                 "</Polygons>",
                 "</ProfileLimits>",
                 "</Boundaries>"})},
      {"values are escaped", Block("PROFILE ID: A&B \"<1>\"\n"),
       Document({"<Boundaries>", "<ProfileLimits>",
                 "<Profile ID=\"\" Alias=\"A&amp;B_&quot;&lt;1>&quot;\" "
                 "Description=\"A&amp;B &quot;&lt;1>&quot;\"/>",
                 "<Polygons>", "</Polygons>", "</ProfileLimits>", "</Boundaries>"})},
      },
      /*profiles=*/{"PF 1", "PF 2"});
}

TEST(BoundsSection, Errors) {
  ExpectConversionErrors({
      {"BEGIN BOUNDS:\nPROFILE LIMITS:\nPOLYGON:\n1\nEND:\nEND BOUNDS:\n", 9, 4},
      {"BEGIN BOUNDS:\nPROFILE LIMITS:\nPOLYGON:\n\nEND:\nEND BOUNDS:\n", 9, 4},
      {"BEGIN BOUNDS:\nPROFILE LIMITS:\nPOLYGON:\n1, 2\n", 62, 4},
      {"BEGIN BOUNDS:\nPROFILE LIMITS:\nEND:\n", 62, 3},
  });
}

}  // namespace
