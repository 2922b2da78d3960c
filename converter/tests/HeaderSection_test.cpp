/*
 * Checks what a header section turns into, from single item lines to conversions that break off.
 * Item tests wrap a body in the header's begin and end lines and expect its items first, then five
 * lines in a fixed order. Profile names get numbered IDs that the converter keeps between runs, so
 * the last test uses one converter with and without a reset, while the table tests use a new one
 * for each row.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/RunTimeError.h"
#include "converter/clsConvertRASOutputToXML.h"
#include "converter/tests/ConverterTestAccess.h"
#include "converter/tests/DocumentChecks.h"

namespace {

// Expected in this order, and even when the input sets none of them.
const char* const kEmptyDeferred[] = {"<MapProjection></MapProjection>",
                                      "<ProjectionZone></ProjectionZone>", "<Datum></Datum>",
                                      "<MapUnits></MapUnits>", "<VerticalDatum></VerticalDatum>"};

// The document of a header whose items write `items` and whose five deferred
// lines are empty.
std::string HeaderDocument(std::initializer_list<std::string_view> items) {
  std::string doc = Lines({"<?xml version=\"1.0\"?>", "<RIZ2ARO>", "<Header>"});
  for (std::string_view item : items) doc += Lines({item});
  for (const char* line : kEmptyDeferred) doc += Lines({line});
  return doc + Lines({"</Header>", "</RIZ2ARO>"});
}

std::string HeaderInput(std::string_view body) {
  return "BEGIN HEADER:\n" + std::string(body) + "END HEADER:\n";
}

TEST(ConvertHeader, WorkedExample) {
  std::string document = ConvertFixture("header_example");
  EXPECT_EQ(document, FixtureBytes("header_example.xml"));
  EXPECT_EQ(XmlParseError(document), "");
}

// A path is split at its last backslash, or at its last slash in `/data/gis/xs`; `river` has
// neither and leaves both attributes empty. The DTM TYPE line after a DTM line does not fill its
// Type and writes nothing itself. A value ends at the next colon, but the one after a drive letter
// does not count, so `C:\a\b:dropped` is read as `C:\a\b`.
TEST(ConvertHeader, ItemLines) {
  struct {
    // Keys without a rule of their own become element names: spaces go, words are capitalised and
    // brackets turn into underscores, so `Flow (cfs)` gives Flow_cfs_. An empty key, or one that
    // starts with a digit, gets a leading underscore. Quotes are escaped in attributes but left
    // alone in element text.
    std::string_view body;
    // Profile name lines are taken whole, colons included, and only the alias changes spaces to
    // underscores. The later of two counts applies, so `03` followed by `1` reads one name.
    std::initializer_list<std::string_view> items;
  } cases[] = {
      {"DTM: C:\\dem\nDTM TYPE: TIN\n", {R"(<DTM Type="" Layer="dem" Workspace="C:"/>)"}},
      {"STREAM LAYER: river\n", {R"(<StreamLayer Layer="" Workspace=""/>)"}},
      {"STREAM LAYER: \\\\server\\gis\\river.shp\n",
       {R"(<StreamLayer Layer="river.shp" Workspace="\\server\gis"/>)"}},
      {"CROSS-SECTION LAYER: C:\\A&B\\gis\\x&y\n",
       {R"(<CrossSectionLayer Layer="x&amp;y" Workspace="C:\AB\gis"/>)"}},
      {"CROSS-SECTION LAYER: /data/gis/xs\n",
       {R"(<CrossSectionLayer Layer="xs" Workspace="/data/gis"/>)"}},
      {"DTM: C:/Data/dem\n", {R"(<DTM Type="" Layer="" Workspace=""/>)"}},
      {"DTM: C:\\a\\b:dropped\n", {R"(<DTM Type="" Layer="b" Workspace="C:\a"/>)"}},
      {"Number of Reaches: 3\n", {"<NumberOfReaches>3</NumberOfReaches>"}},
      {"Flood Plain: Left: Bank\n", {"<FloodPlain>Left</FloodPlain>"}},
      {"Flow (cfs): 120\n", {"<Flow_cfs_>120</Flow_cfs_>"}},
      {"1st Item: x\n", {"<_1stItem>x</_1stItem>"}},
      {": anonymous\n", {"<_>anonymous</_>"}},
      {"Note: A & B <c> \"q\"\n", {"<Note>A &amp; B &lt;c> \"q\"</Note>"}},
      // A repeated extent key gives its attribute once, with the later value.
      {"BEGIN SPATIAL EXTENT:\nXMIN: 1\nYMAX: 4\nZMIN: 3\nxmin: 2\nEND SPATIAL EXTENT:\n",
       {R"(<SpatialExtent XMin="2" YMax="4"/>)"}},
      // Three extent lines: the end line is the fourth, the next line is dropped.
      {"BEGIN SPATIAL EXTENT:\nXMIN: 1\nXMAX: 2\nYMIN: 3\nEND SPATIAL EXTENT:\nDROPPED\n",
       {R"(<SpatialExtent XMin="1" XMax="2" YMin="3"/>)"}},
      {"NUMBER OF PROFILES: 0\nPROFILE NAMES:\n", {R"(<Profiles NumberOf="0">)", "</Profiles>"}},
      {"NUMBER OF PROFILES:  03\nNUMBER OF PROFILES: 1\nPROFILE NAMES: ignored\nA&B: \"x\"\n",
       {R"(<Profiles NumberOf="1">)",
        R"(<Profile ID="P001" Alias="A&amp;B:_&quot;x&quot;" Description="A&amp;B: &quot;x&quot;"/>)",
        "</Profiles>"}},
  };
  for (const auto& c : cases) {
    clsConvertRASOutputToXML converter;
    std::string document = Convert(converter, HeaderInput(c.body));
    EXPECT_EQ(document, HeaderDocument(c.items)) << c.body;
    EXPECT_EQ(XmlParseError(document), "") << c.body;
  }
}

// These values are held back until the header ends, so the second DATUM line replaces NAD27 with
// NAD83 and the order of the input lines does not show in the output.
TEST(ConvertHeader, DeferredLinesComeLastWithTheLatestValues) {
  clsConvertRASOutputToXML converter;
  EXPECT_EQ(Convert(converter, HeaderInput("Datum: NAD27\nVERTICAL DATUM: NGVD29\n"
                                           "Projection Zone: 3\nMap Projection: UTM\n"
                                           "Units: SI Units\nDATUM: NAD83\n")),
            Lines({"<?xml version=\"1.0\"?>", "<RIZ2ARO>", "<Header>",
                   "<MapProjection>UTM</MapProjection>", "<ProjectionZone>3</ProjectionZone>",
                   "<Datum>NAD83</Datum>", "<MapUnits>SI Units</MapUnits>",
                   "<VerticalDatum>NGVD29</VerticalDatum>", "</Header>", "</RIZ2ARO>"}));
}

TEST(ConvertHeader, NumberOfProfilesTexts) {
  struct {
    std::string_view text;
    // The text expected in NumberOf. A sign, leading zeros and a zero fraction are accepted, so
    // `2.0` gives 2 and `- 0` gives 0, while `2.5`, `2e0`, `0x2` and `1,000` are refused.
    std::string_view held;  // empty: type mismatch
  } cases[] = {
      {"2", "2"},  {"+2", "2"},  {"002", "2"}, {"- 0", "0"}, {"-3", "-3"},  {"2.0", "2"},
      {"2.", "2"}, {"\t2", "2"}, {"", ""},     {"two", ""},  {"2.5", ""},   {"2e0", ""},
      {"0x2", ""}, {"2 3", ""},  {"+", ""},    {".", ""},    {"1,000", ""},
  };
  for (const auto& c : cases) {
    clsConvertRASOutputToXML converter;
    std::string input = HeaderInput("NUMBER OF PROFILES: " + std::string(c.text) + "\n");
    if (c.held.empty()) {
      try {
        Convert(converter, input);
        ADD_FAILURE() << c.text;
      } catch (const RunTimeError& e) {
        EXPECT_EQ(e.Number(), RunTimeError::kTypeMismatch) << c.text;
      }
      continue;
    }
    // Names that are ordinary header lines when fewer profiles are read.
    input = HeaderInput("NUMBER OF PROFILES: " + std::string(c.text) +
                        "\nPROFILE NAMES:\nA: 1\nB: 2\n");
    std::string document = Convert(converter, input);
    EXPECT_NE(document.find("<Profiles NumberOf=\"" + std::string(c.held) + "\">"),
              std::string::npos)
        << c.text;
  }
}

TEST(ConvertHeader, ErrorsNameTheirLine) {
  const std::string big_path = "C:\\" + std::string(32770, 'x') + "\\layer";
  struct {
    std::string input;
    int number;
    long line;
  } cases[] = {
      {"BEGIN HEADER:\nUNITS: SI\n\nEND HEADER:\n", 9, 3},
      {"BEGIN HEADER:\nUNITS SI\nEND HEADER:\n", 9, 2},
      {"BEGIN HEADER:\nC:\\Data\nEND HEADER:\n", 9, 2},
      {"BEGIN HEADER:\nBEGIN SPATIAL EXTENT:\nXMIN: 1\nXMAX 2\n", 9, 4},
      {"BEGIN HEADER:\nNUMBER OF PROFILES: three\nEND HEADER:\n", 13, 2},
      {"BEGIN HEADER:\nPROFILE NAMES:\nEND HEADER:\n", 13, 2},
      {"BEGIN HEADER:\nNUMBER OF PROFILES: 99999999999\nEND HEADER:\n", 6, 2},
      {"BEGIN HEADER:\nDTM: " + big_path + "\nEND HEADER:\n", 6, 2},
      {"BEGIN HEADER:\nUNITS: SI\n", 62, 2},
      {"BEGIN HEADER:\nBEGIN SPATIAL EXTENT:\nXMIN: 1\nXMAX: 2\nYMIN: 3\nYMAX: 4\n", 62, 6},
      {"BEGIN HEADER:\nNUMBER OF PROFILES: 3\nPROFILE NAMES:\nA\nB\n", 62, 5},
  };
  for (const auto& c : cases) {
    Failure failure = ConvertFailing(c.input);
    // One row has a path of more than 32,000 characters, so the texts shown on failure are cut to
    // 200.
    EXPECT_EQ(failure.number, c.number) << c.input.substr(0, 200);
    EXPECT_TRUE(failure.description.ends_with(LineContext(c.line, failure.file_name)))
        << failure.description.substr(0, 200);
    EXPECT_TRUE(failure.description.starts_with(RunTimeError::KindText(c.number)))
        << failure.description.substr(0, 200);
  }
}

TEST(ConvertHeader, FailureKeepsEveryLineWrittenBefore) {
  Failure failure = ConvertFailing(
      "BEGIN HEADER:\r\nDTM: D:\\t\\dem\r\nNUMBER OF PROFILES: 3\r\nPROFILE NAMES:\r\nA\r\nB\r\n");
  EXPECT_EQ(failure.number, RunTimeError::kInputPastEndOfFile);
  // Three names are declared and two given, so both profiles are kept, with neither the closing
  // Profiles line nor the deferred lines after them.
  EXPECT_EQ(failure.output,
            Lines({"<?xml version=\"1.0\"?>", "<RIZ2ARO>", "<Header>",
                   R"(<DTM Type="" Layer="dem" Workspace="D:\t"/>)", R"(<Profiles NumberOf="3">)",
                   R"(<Profile ID="P001" Alias="A" Description="A"/>)",
                   R"(<Profile ID="P002" Alias="B" Description="B"/>)"}));

  // The type mismatch comes after the Profiles start line was written.
  failure = ConvertFailing("BEGIN HEADER:\nPROFILE NAMES:\nA\nEND HEADER:\n");
  EXPECT_EQ(failure.number, RunTimeError::kTypeMismatch);
  EXPECT_EQ(failure.output, Lines({"<?xml version=\"1.0\"?>", "<RIZ2ARO>", "<Header>",
                                   "<Profiles NumberOf=\"\">"}));
}

// After a reset the second run numbers its profiles from P001 again and equals the first. The
// third run has no reset before it, so the two names already registered stay and its own become
// P003 and P004.
TEST(ConvertHeader, ResetRestartsNumberingAndWithoutItNumbersContinue) {
  const std::string input =
      "BEGIN HEADER:\nNUMBER OF PROFILES: 2\nPROFILE NAMES:\nPF 1\n"
      "PF 2\nEND HEADER:\n";
  clsConvertRASOutputToXML converter;
  std::string first = Convert(converter, input);
  converter.Reset();
  EXPECT_EQ(Convert(converter, input), first);
  EXPECT_NE(first.find(R"(<Profile ID="P002" Alias="PF_2" Description="PF 2"/>)"),
            std::string::npos);

  std::string third = Convert(converter, input);
  EXPECT_NE(third.find(R"(<Profile ID="P003" Alias="PF_1" Description="PF 1"/>)"),
            std::string::npos);
  EXPECT_NE(third.find(R"(<Profile ID="P004" Alias="PF_2" Description="PF 2"/>)"),
            std::string::npos);
  ASSERT_EQ(converter.Profiles().Count(), 4u);
  // Item counts from 0, so index 3 is the fourth name, the second `PF 2`.
  EXPECT_EQ(converter.Profiles().Item(3), "PF 2");
  // The first registration of a name wins its look-up.
  EXPECT_EQ(ConverterTestAccess::LookupProfileID(converter, "PF 2"), "P002");
}

}  // namespace
