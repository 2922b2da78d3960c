/*
 * Feeds small cross-section blocks to the converter and compares what it writes, byte for byte. In
 * the table tests a row's body is wrapped in the section and block lines, converted after a chosen
 * number of profile names has been registered, and matched with a document built from the expected
 * item lines. Inputs that must fail go through real files instead, to check the error's number,
 * its line and the last line kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/RunTimeError.h"
#include "converter/clsConvertRASOutputToXML.h"
#include "converter/tests/ConverterTestAccess.h"
#include "converter/tests/DocumentChecks.h"

namespace {

// These lines end a block that has had no BANK POSITIONS line; a block that has one gets only the
// element written for that line.
const std::vector<std::string_view> kDefaultBanks = {
    "<BankPositions>", "<LeftBank Value=\"0\" />", "<RightBank Value=\"0\" />", "</BankPositions>"};

// The body must be empty or end with a line break, otherwise its last line runs into `END:`.
std::string BlockInput(std::string_view body) {
  return "BEGIN CROSS-SECTIONS:\nCROSS-SECTION:\n" + std::string(body) +
         "END:\nEND CROSS-SECTIONS:\n";
}

// The document of one block writing `items`, then the default bank lines
// when `default_banks` is set.
std::string BlockDocument(std::initializer_list<std::string_view> items, bool default_banks) {
  std::string doc =
      Lines({"<?xml version=\"1.0\"?>", "<RIZ2ARO>", "<CrossSections>", "<CrossSection>"});
  for (std::string_view item : items) doc += Lines({item});
  if (default_banks) {
    for (std::string_view line : kDefaultBanks) doc += Lines({line});
  }
  return doc + Lines({"</CrossSection>", "</CrossSections>", "</RIZ2ARO>"});
}

// Registers the first `profiles` names, so Low flow is P001, High flow P002 and Flood P003. The
// count must be from 0 to 3, the size of `names`.
std::string ConvertWithProfiles(std::string_view input, int profiles) {
  clsConvertRASOutputToXML converter;
  const char* names[] = {"Low flow", "High flow", "Flood"};
  for (int i = 0; i < profiles; ++i) ConverterTestAccess::Register(converter, names[i]);
  return Convert(converter, input);
}

TEST(ConvertCrossSections, WorkedExamples) {
  for (std::string name : {"cross_section_example", "profile_data_example"}) {
    std::string document = ConvertFixture(name);
    EXPECT_EQ(document, FixtureBytes(name + ".xml")) << name;
    EXPECT_EQ(XmlParseError(document), "") << name;
  }
}

size_t CountOf(const std::string& text, std::string_view what) {
  size_t count = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) {
    ++count;
  }
  return count;
}

TEST(ConvertCrossSections, BundledSample) {
  std::string dir = MakeTempFolder("sample");
  clsConvertRASOutputToXML converter;
  converter.ConvertToXMLFormat(SAMPLE_EXPORT_FILE, dir + "/river.xml");
  std::string document = ReadFileBytes(dir + "/river.xml");
  EXPECT_EQ(XmlParseError(document), "");
  ASSERT_EQ(converter.Profiles().Count(), 3u);
  // Item counts from 0, so this is the second of the three names.
  EXPECT_EQ(converter.Profiles().Item(1), "Max WS - 100yr");
  EXPECT_NE(document.find("<NumberOfCrossSections>42</NumberOfCrossSections>"), std::string::npos);
  // The bracket right after the name keeps the surrounding CrossSections element out of the count.
  EXPECT_EQ(CountOf(document, "<CrossSection>"), 42u);
  // Every cross section has one elevation and one surface extent per profile.
  EXPECT_EQ(CountOf(document, "<WaterElevation ProfileID="), 3u * 42u);
  EXPECT_EQ(CountOf(document, "<WaterSurfaceExtent ProfileID="), 3u * 42u);
  EXPECT_EQ(CountOf(document, "<VelocityValues ProfileID=\"P003\">"), 42u);
}

// Section and block lines are recognised whatever their case, and with a space in place of the
// hyphen. In the second input the value 12 keeps the first block start from counting, so its
// STREAM ID line is lost and only the later `Cross Section:` opens a block.
TEST(ConvertCrossSections, SectionLevelLines) {
  const std::string frame_start =
      Lines({"<?xml version=\"1.0\"?>", "<RIZ2ARO>", "<CrossSections>"});
  const std::string frame_end = Lines({"</CrossSections>", "</RIZ2ARO>"});
  clsConvertRASOutputToXML converter;
  EXPECT_EQ(Convert(converter, "BEGIN CROSS-SECTIONS:\nEND CROSS-SECTIONS:\n"),
            frame_start + frame_end);
  // Stray lines are ignored, and so is a block whose start line has a value.
  EXPECT_EQ(Convert(converter,
                    "Begin Cross-Sections:\n\nEND:\nnoise: 1\nCROSS-SECTION: 12\n"
                    "STREAM ID: lost\nEND:\nCross Section:\nEND:\nend cross sections:\n"),
            frame_start +
                Lines({"<CrossSection>", "<BankPositions>", "<LeftBank Value=\"0\" />",
                       "<RightBank Value=\"0\" />", "</BankPositions>", "</CrossSection>"}) +
                frame_end);
}

// Values are cut differently from line to line. In `15*20.5*` the stars are removed and set Interp
// to Y, while a space before a star stays in Station. An ID ends at the next colon, so `A:B` gives
// A. Points are trimmed and surplus numbers dropped, so ` 1 , 2 , 3 , 4` gives X 1, Y 2 and Z 3,
// but reach lengths and bank positions keep the space after a comma.
TEST(ConvertCrossSection, IdentityAndGeometryLines) {
  struct {
    // A CUT LINE list ends at a line with a colon: `OTHER: x` closes the first one, so `5, 6`
    // belongs to no list and is dropped. A second CUT LINE gives a second element instead of
    // adding a part to the first.
    std::string_view body;
    std::initializer_list<std::string_view> items;
    // False for the rows with a BANK POSITIONS line, even an empty one, which writes zeros as
    // attributes and suppresses the default lines.
    bool default_banks;
  } cases[] = {
      {"", {}, true},
      {"STATION: 1520.5\n", {"<Interp>N</Interp>", "<Station>1520.5</Station>"}, true},
      {"STATION: 15*20.5*\n", {"<Interp>Y</Interp>", "<Station>1520.5</Station>"}, true},
      {"STATION: 1520.5 *\n", {"<Interp>Y</Interp>", "<Station>1520.5 </Station>"}, true},
      {"Stream-Id: X\nSTREAM ID: A:B\nSTREAM ID:\nReach ID: R&D <1>\n",
       {"<StreamID>X</StreamID>", "<StreamID>A</StreamID>", "<StreamID></StreamID>",
        "<ReachID>R&amp;D &lt;1></ReachID>"},
       true},
      {"CUT LINE:\n1, 2, 3\nOTHER: x\n5, 6\n",
       {"<CutLine>", "<Part>", R"(<Point X="1" Y="2"/>)", "</Part>", "</CutLine>"},
       true},
      {"CUT LINE: ignored\n1,2\n",
       {"<CutLine>", "<Part>", R"(<Point X="1" Y="2"/>)", "</Part>", "</CutLine>"},
       true},
      {"CUT LINE:\n1,2\nCUT LINE:\n3,4\n",
       {"<CutLine>", "<Part>", R"(<Point X="1" Y="2"/>)", "</Part>", "</CutLine>", "<CutLine>",
        "<Part>", R"(<Point X="3" Y="4"/>)", "</Part>", "</CutLine>"},
       true},
      {"1, 2\nSURFACE LINE:\n 1 , 2 , 3 , 4\n",
       {"<SurfaceLine>", "<Part>", R"(<Point X="1" Y="2" Z="3"/>)", "</Part>", "</SurfaceLine>"},
       true},
      {"REACH LENGTHS: 80.5, 100.0, 120.0, 7\n",
       {R"(<ReachLengths Left="80.5" Center=" 100.0" Right=" 120.0"/>)"},
       true},
      {"BANK POSITIONS:\n", {R"(<BankPositions LeftBank="0" RightBank="0" />)"}, false},
      {"BANK POSITIONS: 0.1, 0.9\nSTATION: 7\n",
       {R"(<BankPositions LeftBank="0.1" RightBank=" 0.9" />)", "<Interp>N</Interp>",
        "<Station>7</Station>"},
       false},
      {"BANK POSITIONS: \"a\",<b>&\n",
       {R"(<BankPositions LeftBank="&quot;a&quot;" RightBank="&lt;b>&amp;" />)"},
       false},
      {"END: now\nE N D :\n", {}, true},
  };
  for (const auto& c : cases) {
    std::string document = ConvertWithProfiles(BlockInput(c.body), 0);
    EXPECT_EQ(document, BlockDocument(c.items, c.default_banks)) << c.body;
    EXPECT_EQ(XmlParseError(document), "") << c.body;
  }
}

// The current profile is looked up by the name on the PROFILE ID line; an unknown name, or no such
// line, gives an empty ProfileID. Lists that follow one another share one Velocities element, as
// the two P002 lists do. A PROFILE ID line that no list follows still gives an empty Velocities
// pair, but one that ends a list, as in the second row, opens nothing.
TEST(ConvertCrossSection, ProfileDataLines) {
  struct {
    std::string_view body;
    // Elevations and extents are matched to profiles by position, up to this count. With 2
    // profiles the third elevation, 5342.00, is dropped, and so is the extent line `9`, although
    // it has too few numbers. With 0 profiles the elevation list is an empty pair.
    int profiles;
    // An ineffective area line gives its attributes only when it has exactly four fields; a blank
    // line and lines with three or five give an empty IneffectivePoint. Levee and N value lines
    // drop a surplus field instead.
    std::initializer_list<std::string_view> items;
  } cases[] = {
      {"PROFILE ID: Unknown\nVELOCITIES:\n1,2\n",
       2,
       {"<Velocities>", R"(<VelocityValues ProfileID="">)", R"(<Velocity AlongF="1" V="2"/>)",
        "</VelocityValues>", "</Velocities>"}},
      {"VELOCITIES:\nPROFILE ID: High flow\nX: 1\n",
       2,
       {"<Velocities>", R"(<VelocityValues ProfileID="">)", "</VelocityValues>", "</Velocities>"}},
      {"PROFILE ID: Low flow\nSTATION: 1\n",
       2,
       {"<Velocities>", "</Velocities>", "<Interp>N</Interp>", "<Station>1</Station>"}},
      {"PROFILE ID: High flow\nVELOCITIES:\n1,2\nVELOCITIES:\n3,4\nA: 1\nB: 2\n"
       "PROFILE ID: Low flow\nVELOCITIES:\n5,6\n",
       2,
       {"<Velocities>", R"(<VelocityValues ProfileID="P002">)", R"(<Velocity AlongF="1" V="2"/>)",
        "</VelocityValues>", R"(<VelocityValues ProfileID="P002">)",
        R"(<Velocity AlongF="3" V="4"/>)", "</VelocityValues>", "</Velocities>", "<Velocities>",
        R"(<VelocityValues ProfileID="P001">)", R"(<Velocity AlongF="5" V="6"/>)",
        "</VelocityValues>", "</Velocities>"}},
      {"WATER ELEVATION: 5340.77, 5341.20, 5342.00\n",
       2,
       {"<WaterElevations>", R"(<WaterElevation ProfileID="P001" Value="5340.77" />)",
        R"(<WaterElevation ProfileID="P002" Value=" 5341.20" />)", "</WaterElevations>"}},
      {"WATER ELEVATION: 5340.77\n",
       1,
       {"<WaterElevations>", R"(<WaterElevation ProfileID="P001" Value="5340.77" />)",
        "</WaterElevations>"}},
      {"WATER ELEVATION: 5340.77\nWATER ELEVATION:\n",
       0,
       {"<WaterElevations>", "</WaterElevations>", "<WaterElevations>", "</WaterElevations>"}},
      {"WATER SURFACE EXTENTS:\n\n1,2,3,4\n5,6,7,8\n9\nWATER SURFACE EXTENTS:\n",
       2,
       {"<WaterSurfaceExtents>", R"(<WaterSurfaceExtent ProfileID="P001" >)",
        R"(<Point X="1" Y="2"/>)", R"(<Point X="3" Y="4"/>)", "</WaterSurfaceExtent>",
        R"(<WaterSurfaceExtent ProfileID="P002" >)", R"(<Point X="5" Y="6"/>)",
        R"(<Point X="7" Y="8"/>)", "</WaterSurfaceExtent>", "</WaterSurfaceExtents>",
        "<WaterSurfaceExtents>", "</WaterSurfaceExtents>"}},
      // Two lists share one counter through the block.
      {"WATER SURFACE EXTENTS:\n1,2,3,4\nWATER SURFACE EXTENTS:\n5,6,7,8\n",
       2,
       {"<WaterSurfaceExtents>", R"(<WaterSurfaceExtent ProfileID="P001" >)",
        R"(<Point X="1" Y="2"/>)", R"(<Point X="3" Y="4"/>)", "</WaterSurfaceExtent>",
        "</WaterSurfaceExtents>", "<WaterSurfaceExtents>",
        R"(<WaterSurfaceExtent ProfileID="P002" >)", R"(<Point X="5" Y="6"/>)",
        R"(<Point X="7" Y="8"/>)", "</WaterSurfaceExtent>", "</WaterSurfaceExtents>"}},
      {"INEFFECTIVE POSITIONS:\nI1,0,1\n\nI1,0,1,5,9\nI2, 0 ,1 ,5\n",
       0,
       {"<IneffectivePositions>", "<IneffectivePoint/>", "<IneffectivePoint/>",
        "<IneffectivePoint/>",
        R"(<IneffectivePoint IneffectiveAreaID="I2" BegFrac="0" EndFrac="1" Elevation="5"/>)",
        "</IneffectivePositions>"}},
      {"LEVEE POSITIONS:\nL1, 0.15, 5352.0, 9\nN VALUES:\n0.0, 0.035, 1\n",
       0,
       {"<LeveePositions>", R"(<Levee LeveeID="L1" AlongF="0.15" Elevation="5352.0"/>)",
        "</LeveePositions>", "<NValues>", R"(<NValue Fraction="0.0" NValue="0.035"/>)",
        "</NValues>"}},
  };
  for (const auto& c : cases) {
    std::string document = ConvertWithProfiles(BlockInput(c.body), c.profiles);
    EXPECT_EQ(document, BlockDocument(c.items, true)) << c.body;
  }
}

// The first block uses up the only profile in its extent list, names a current profile and sets
// its banks. The second must still start at P001, write its velocities with an empty ProfileID and
// end with the default bank lines, so none of the three may outlive its block.
TEST(ConvertCrossSection, EachBlockStartsAfresh) {
  std::string input =
      "BEGIN CROSS-SECTIONS:\nCROSS-SECTION:\nBANK POSITIONS:\nWATER SURFACE EXTENTS:\n1,2,3,4\n"
      "PROFILE ID: Low flow\nEND:\nCROSS-SECTION:\nWATER SURFACE EXTENTS:\n5,6,7,8\n"
      "VELOCITIES:\nEND:\nEND CROSS-SECTIONS:\n";
  std::string document = ConvertWithProfiles(input, 1);
  std::string second = document.substr(document.rfind("<CrossSection>"));
  EXPECT_EQ(
      second,
      Lines({"<CrossSection>", "<WaterSurfaceExtents>", R"(<WaterSurfaceExtent ProfileID="P001" >)",
             R"(<Point X="5" Y="6"/>)", R"(<Point X="7" Y="8"/>)", "</WaterSurfaceExtent>",
             "</WaterSurfaceExtents>", "<Velocities>", R"(<VelocityValues ProfileID="">)",
             "</VelocityValues>", "</Velocities>", "<BankPositions>", "<LeftBank Value=\"0\" />",
             "<RightBank Value=\"0\" />", "</BankPositions>", "</CrossSection>", "</CrossSections>",
             "</RIZ2ARO>"}));
}

TEST(ConvertCrossSection, ErrorsNameTheirLineAndKeepTheOutput) {
  const std::string header =
      "BEGIN HEADER:\nNUMBER OF PROFILES: 2\nPROFILE NAMES:\nLow flow\nHigh flow\nEND HEADER:\n"
      "BEGIN CROSS-SECTIONS:\nCROSS-SECTION:\n";  // 8 lines
  struct {
    std::string body;
    int number;
    long line;
    // The last line kept shows how far a step got: REACH LENGTHS and BANK POSITIONS write nothing
    // when they fail, whereas `1,2,3` in an extent list writes its first point before the second
    // lacks a number.
    std::string_view last_written;
  } cases[] = {
      {"SURFACE LINE:\n1,2\n", 9, 10, "<Part>"},
      {"CUT LINE:\n\n", 9, 10, "<Part>"},
      {"REACH LENGTHS: 1, 2\n", 9, 9, "<CrossSection>"},
      {"REACH LENGTHS:\n", 9, 9, "<CrossSection>"},
      {"BANK POSITIONS: 0.1\n", 9, 9, "<CrossSection>"},
      {"WATER ELEVATION: 5340.77\n", 9, 9,
       R"(<WaterElevation ProfileID="P001" Value="5340.77" />)"},
      {"WATER SURFACE EXTENTS:\n1,2,3\n", 9, 10, R"(<Point X="1" Y="2"/>)"},
      {"VELOCITIES:\n1\n", 9, 10, R"(<VelocityValues ProfileID="">)"},
      {"N VALUES:\n\n", 9, 10, "<NValues>"},
      {"LEVEE POSITIONS:\nL1, 2\n", 9, 10, "<LeveePositions>"},
      {"STATION: 1\nCUT LINE:\n1,2\n", 62, 11, R"(<Point X="1" Y="2"/>)"},
  };
  for (const auto& c : cases) {
    std::string input = header + c.body;
    // Closing lines are present only for the cases that are not at the end.
    if (c.number != 62) input += "END:\nEND CROSS-SECTIONS:\n";
    Failure failure = ConvertFailing(input);
    EXPECT_EQ(failure.number, c.number) << c.body;
    EXPECT_TRUE(failure.description.ends_with(LineContext(c.line, failure.file_name)))
        << c.body << failure.description;
    // With CR LF appended, the kept output must end in this whole line, so no closing tags may
    // follow it.
    EXPECT_TRUE(failure.output.ends_with(std::string(c.last_written) + "\r\n"))
        << c.body << failure.output;
  }
}

TEST(ConvertCrossSection, FileEndingInsideABlockKeepsEveryLine) {
  Failure failure = ConvertFailing(
      "BEGIN CROSS-SECTIONS:\r\nCROSS-SECTION:\r\nSTREAM ID: A\r\n"
      "CUT LINE:\r\n1, 2\r\n");
  EXPECT_EQ(failure.number, RunTimeError::kInputPastEndOfFile);
  EXPECT_EQ(failure.output,
            Lines({"<?xml version=\"1.0\"?>", "<RIZ2ARO>", "<CrossSections>", "<CrossSection>",
                   "<StreamID>A</StreamID>", "<CutLine>", "<Part>", R"(<Point X="1" Y="2"/>)"}));
  // A section whose end line is missing fails the same way.
  failure = ConvertFailing("BEGIN CROSS-SECTIONS:\nCROSS-SECTION:\nEND:\n");
  EXPECT_EQ(failure.number, RunTimeError::kInputPastEndOfFile);
  // The block itself is complete, default bank lines included; only the closing lines of the
  // section and the document are absent.
  EXPECT_TRUE(failure.output.ends_with(Lines({"</BankPositions>", "</CrossSection>"})));
}

}  // namespace
