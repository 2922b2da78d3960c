/*
 * Checks how stream network exports become XML, from a whole data file down to single lines, and
 * what remains of the document when a conversion fails. The rules depend on where a line stands:
 * directly in the section, in a reach, or in the center line of a reach. The same text can
 * therefore be skipped, written as a value, or fail as a point with missing fields. The last two
 * tests follow one failure each, in memory and through a file, and compare both the message and
 * the lines already written.
 */
#include <gtest/gtest.h>

#include "common/RunTimeError.h"
#include "converter/tests/ConverterTestAccess.h"
#include "converter/tests/DocumentChecks.h"

namespace {

TEST(StreamNetworkSection, WorkedExampleThroughFiles) {
  clsConvertRASOutputToXML converter;
  EXPECT_EQ(ConvertDataFile(converter, "stream_network.sdf"),
            ReadFileBytes(TEST_DATA_DIR "/stream_network.xml"));
}

TEST(StreamNetworkSection, SectionLevelLines) {
  // Only the exact text ENDPOINT counts, so Endpoint: and END POINT: write nothing while
  // XENDPOINT: writes a point. An end point needs four fields: a fifth is dropped, and an empty
  // one still counts, giving Z="" for 1, 2, , 4. A skipped REACH: 3 opens no reach, so the key,
  // center line and END: after it write nothing either.
  ExpectConversions({
      {"start line directly followed by end line", "BEGIN STREAM NETWORK:\nEND STREAM NETWORK:\n",
       Document({"<StreamNetwork>", "</StreamNetwork>"})},
      {"end line spellings; text after the colon is no end",
       "Begin Stream Network:\nENDSTREAMNETWORK: x\nEnd Stream Network:\n"
       "BEGIN-STREAM-NETWORK:\n\n   \nEND-STREAM-NETWORK:\n",
       Document({"<StreamNetwork>", "</StreamNetwork>", "<StreamNetwork>", "</StreamNetwork>"})},
      {"REACH: 3 is skipped with its lines at section level",
       "BEGIN STREAM NETWORK:\nREACH: 3\n STREAM ID: A\n CENTERLINE:\n  1, 2, 3, 4\nEND:\n"
       "END STREAM NETWORK:\n",
       Document({"<StreamNetwork>", "</StreamNetwork>"})},
      {"end point marker only in exact capitals, anywhere in the line",
       "BEGIN STREAM NETWORK:\nEndpoint: 1, 2, 3, 4\nEND POINT: 1, 2, 3, 4\n"
       "XENDPOINT: 1, 2, 3, 4\nENDPOINT: 1, 2, 3, 4, 5\nENDPOINT: 1, 2, , 4\n"
       "END STREAM NETWORK:\n",
       Document({"<StreamNetwork>", "<EndPoint X=\"1\" Y=\"2\" Z=\"3\" ID=\"4\"/>",
                 "<EndPoint X=\"1\" Y=\"2\" Z=\"3\" ID=\"4\"/>",
                 "<EndPoint X=\"1\" Y=\"2\" Z=\"\" ID=\"4\"/>", "</StreamNetwork>"})},
      {"end points and reaches interleaved as in the input",
       "BEGIN STREAM NETWORK:\nENDPOINT: 1, 2, 3, A\nReach:\nEnd:\nENDPOINT: 5, 6, 7, B\n"
       "END STREAM NETWORK:\n",
       Document({"<StreamNetwork>", "<EndPoint X=\"1\" Y=\"2\" Z=\"3\" ID=\"A\"/>", "<Reach>",
                 "</Reach>", "<EndPoint X=\"5\" Y=\"6\" Z=\"7\" ID=\"B\"/>", "</StreamNetwork>"})},
  });
}

// Wraps the body in a section with one reach. The body must end with a line end, or END: would run
// into its last line and no longer close the reach.
std::string Reach(std::string_view body) {
  return "BEGIN STREAM NETWORK:\nREACH:\n" + std::string(body) + "END:\nEND STREAM NETWORK:\n";
}

TEST(StreamNetworkSection, ReachBlocks) {
  // A center line has no end line of its own: the next line with a key closes it, even a key that
  // writes nothing, such as LENGTH: 12 or END: now. Blanks inside a key do not matter, so E N D :
  // still ends the reach. A value runs from the first colon to the second, which turns A:B into A.
  // STREAM ID North Fork has no colon and is ignored here because no center line is open.
  ExpectConversions({
      {"points before CENTERLINE and blank lines are ignored; a key line closes the center line",
       Reach("10, 20, 0, 5\n\nCENTERLINE: 2\n1, 2, 3, 4\nSTREAM ID: North Fork\n"),
       Document({"<StreamNetwork>", "<Reach>", "<CenterLine>", "<Part>",
                 "<Point X=\"1\" Y=\"2\" Z=\"3\" Station=\"4\"/>", "</Part>", "</CenterLine>",
                 "<StreamID>North Fork</StreamID>", "</Reach>", "</StreamNetwork>"})},
      {"a center line without points; an unknown key closes it and writes nothing",
       Reach("CenterLine:\nLENGTH: 12\n"),
       Document({"<StreamNetwork>", "<Reach>", "<CenterLine>", "<Part>", "</Part>", "</CenterLine>",
                 "</Reach>", "</StreamNetwork>"})},
      {"two center lines give two elements of one part each",
       Reach("CENTERLINE:\n1, 2, 3, 4\nCENTERLINE:\n5, 6, 7, 8, 9\n"),
       Document({"<StreamNetwork>", "<Reach>", "<CenterLine>", "<Part>",
                 "<Point X=\"1\" Y=\"2\" Z=\"3\" Station=\"4\"/>", "</Part>", "</CenterLine>",
                 "<CenterLine>", "<Part>", "<Point X=\"5\" Y=\"6\" Z=\"7\" Station=\"8\"/>",
                 "</Part>", "</CenterLine>", "</Reach>", "</StreamNetwork>"})},
      {"values: empty, cut at a second colon, keys in input order and repeated",
       Reach("TO POINT: 2\nStream-ID:\nSTREAM ID: A:B\nreach id: R\nFROM POINT: 1\nTO POINT: 3\n"
             "STREAM ID North Fork\n"),
       Document({"<StreamNetwork>", "<Reach>", "<ToPoint>2</ToPoint>", "<StreamID></StreamID>",
                 "<StreamID>A</StreamID>", "<ReachID>R</ReachID>", "<FromPoint>1</FromPoint>",
                 "<ToPoint>3</ToPoint>", "</Reach>", "</StreamNetwork>"})},
      {"END: now is an unknown key line; E N D : ends the reach",
       "BEGIN STREAM NETWORK:\nREACH:\nCENTERLINE:\n1, 2, 3, 4\nEND: now\nE N D :\n"
       "END STREAM NETWORK:\n",
       Document({"<StreamNetwork>", "<Reach>", "<CenterLine>", "<Part>",
                 "<Point X=\"1\" Y=\"2\" Z=\"3\" Station=\"4\"/>", "</Part>", "</CenterLine>",
                 "</Reach>", "</StreamNetwork>"})},
      {"values are escaped",
       "BEGIN STREAM NETWORK:\nENDPOINT: 1, 2, 3, \"A&B\"<\nREACH:\nREACH ID: a<b & c\nEND:\n"
       "END STREAM NETWORK:\n",
       Document({"<StreamNetwork>",
                 "<EndPoint X=\"1\" Y=\"2\" Z=\"3\" ID=\"&quot;A&amp;B&quot;&lt;\"/>", "<Reach>",
                 "<ReachID>a&lt;b &amp; c</ReachID>", "</Reach>", "</StreamNetwork>"})},
  });
}

TEST(StreamNetworkSection, Errors) {
  ExpectConversionErrors({
      {"BEGIN STREAM NETWORK:\nENDPOINT: 1, 2, 3\nEND STREAM NETWORK:\n", 9, 2},
      {"BEGIN STREAM NETWORK:\nENDPOINT:\nEND STREAM NETWORK:\n", 9, 2},
      {"BEGIN STREAM NETWORK:\nREACH:\nCENTERLINE:\n1, 2, 3\nEND:\n", 9, 4},
      {"BEGIN STREAM NETWORK:\nREACH:\nCENTERLINE:\n1, 2, 3, 4\n\nEND:\n", 9, 5},
      {"BEGIN STREAM NETWORK:\nREACH:\nCENTERLINE:\nSTREAM ID North Fork\nEND:\n", 9, 4},
      {"BEGIN STREAM NETWORK:\nREACH:\nEND:\n", 62, 3},
      {"BEGIN STREAM NETWORK:\nREACH:\nSTREAM ID: A\n", 62, 3},
  });
}

TEST(StreamNetworkSection, ErrorKeepsLinesWrittenBeforeIt) {
  clsConvertRASOutputToXML converter;
  // Starts as number 0 without text, so the description checked below can only come from the
  // failed conversion.
  RunTimeError error(0, "");
  // The fifth input line has two of the four fields a center line point needs, and it comes after
  // one good point.
  std::string written =
      Convert(converter, "BEGIN STREAM NETWORK:\nREACH:\nCENTERLINE:\n1, 2, 3, 4\n1, 2\n", &error);
  // The four good input lines give seven lines of output. Part, CenterLine, Reach and the outer
  // elements stay open, since a failure adds no closing tags.
  EXPECT_EQ(written,
            Lines({"<?xml version=\"1.0\"?>", "<RIZ2ARO>", "<StreamNetwork>", "<Reach>",
                   "<CenterLine>", "<Part>", "<Point X=\"1\" Y=\"2\" Z=\"3\" Station=\"4\"/>"}));
  EXPECT_EQ(error.Description(), "Subscript out of range: missing field (line 5 of test.sdf)");
}

TEST(StreamNetworkSection, ErrorThroughFileNamesFileAndLine) {
  Failure failure = ConvertFailing("BEGIN STREAM NETWORK:\r\nENDPOINT: 1, 2\r\n");
  EXPECT_EQ(failure.number, 9);
  // The file name is taken from the failure itself, because the expected text has to name the file
  // that was really converted.
  EXPECT_EQ(failure.description,
            "Subscript out of range: missing field" + LineContext(2, failure.file_name));
  // No EndPoint line appears, not even a partial one: the missing fields are noticed before any of
  // that element reaches the output.
  EXPECT_EQ(failure.output, Lines({"<?xml version=\"1.0\"?>", "<RIZ2ARO>", "<StreamNetwork>"}));
}

}  // namespace
