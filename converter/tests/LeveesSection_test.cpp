#include <gtest/gtest.h>

#include "common/RunTimeError.h"
#include "converter/tests/ConverterTestAccess.h"
#include "converter/tests/DocumentChecks.h"

namespace {

TEST(LeveesSection, WorkedExampleThroughFiles) {
  clsConvertRASOutputToXML converter;
  EXPECT_EQ(ConvertDataFile(converter, "levees.sdf"), ReadFileBytes(TEST_DATA_DIR "/levees.xml"));
}

// The lines of one levee element.
std::vector<std::string_view> Levee(std::string_view id_line,
                                    std::initializer_list<std::string_view> points) {
  std::vector<std::string_view> lines = {"<Levee>", id_line, "<SurfaceLine>", "<Part>"};
  lines.insert(lines.end(), points);
  lines.insert(lines.end(), {"</Part>", "</SurfaceLine>", "</Levee>"});
  return lines;
}

std::string LeveesDocument(std::initializer_list<std::vector<std::string_view>> levees) {
  std::string body = Lines({"<Levees>"});
  for (const auto& levee : levees) {
    for (std::string_view line : levee) body += std::string(line) + "\r\n";
  }
  return Lines({"<?xml version=\"1.0\"?>", "<RIZ2ARO>"}) + body +
         Lines({"</Levees>", "</RIZ2ARO>"});
}

TEST(LeveesSection, SectionLines) {
  ExpectConversions({
      {"start line directly followed by end line", "BEGIN LEVEES:\nEND LEVEES:\n",
       Document({"<Levees>", "</Levees>"})},
      {"end line spellings, END LEVEES without colon among them",
       "BEGIN LEVEES:\nEnd Levees:\nBEGIN LEVEES:\nEND-LEVEES:\nBEGIN LEVEES:\nEND LEVEES: 3\n"
       "BEGIN LEVEES:\nEND LEVEES\n",
       Document({"<Levees>", "</Levees>", "<Levees>", "</Levees>", "<Levees>", "</Levees>",
                 "<Levees>", "</Levees>"})},
      {"an empty first line ends the element; the driver skips the section's lines",
       "BEGIN LEVEES:\n\nLEVEE ID: L1\nSURFACE LINE:\n1, 2, 3\nEND:\nEND LEVEES:\n",
       Document({"<Levees>", "</Levees>"})},
      {"a first line of one tab is not empty",
       "BEGIN LEVEES:\n\t\nSURFACE LINE:\n1, 2, 3\nEND:\nEND LEVEES:\n",
       LeveesDocument({Levee("<LeveeID></LeveeID>", {"<Point X=\"1\" Y=\"2\" Z=\"3\"/>"})})},
      {"the identifier carries across levees until replaced; END: at section level is ignored",
       "BEGIN LEVEES:\nSURFACE LINE: 12\nEND:\nLevee ID: L1:B\nSURFACE LINE:\nEND:\nEND:\n"
       "SURFACE LINE\nEND:\nLEVEE-ID:  L2  \nSURFACE LINE:\nEND:\nEND LEVEES:\n",
       LeveesDocument({Levee("<LeveeID></LeveeID>", {}), Levee("<LeveeID>L1</LeveeID>", {}),
                       Levee("<LeveeID>L1</LeveeID>", {}), Levee("<LeveeID>L2</LeveeID>", {})})},
      {"points: only X, Y and Z; lines with a colon are ignored; END: 1 too; E N D : ends",
       "BEGIN LEVEES:\nSURFACE LINE:\n1, 2, 3, 4\nPOINTS: 12\nEND: 1\n5,6,7\nE N D :\n"
       "END LEVEES:\n",
       LeveesDocument({Levee("<LeveeID></LeveeID>", {"<Point X=\"1\" Y=\"2\" Z=\"3\"/>",
                                                     "<Point X=\"5\" Y=\"6\" Z=\"7\"/>"})})},
      {"a second section starts with the empty identifier; values are escaped",
       "BEGIN LEVEES:\nLEVEE ID: a<&b\nSURFACE LINE:\n\"1\", 2, 3\nEND:\nEND LEVEES:\n"
       "BEGIN LEVEES:\nSURFACE LINE:\nEND:\nEND LEVEES:\n",
       Document({"<Levees>", "<Levee>", "<LeveeID>a&lt;&amp;b</LeveeID>", "<SurfaceLine>", "<Part>",
                 "<Point X=\"&quot;1&quot;\" Y=\"2\" Z=\"3\"/>", "</Part>", "</SurfaceLine>",
                 "</Levee>", "</Levees>", "<Levees>", "<Levee>", "<LeveeID></LeveeID>",
                 "<SurfaceLine>", "<Part>", "</Part>", "</SurfaceLine>", "</Levee>", "</Levees>"})},
  });
}

TEST(LeveesSection, Errors) {
  ExpectConversionErrors({
      {"BEGIN LEVEES:\nLEVEE ID: L1\n\nEND LEVEES:\n", 9, 3},
      {"BEGIN LEVEES:\nLEVEE ID\nEND LEVEES:\n", 9, 2},
      {"BEGIN LEVEES:\nSURFACE LINE:\n1, 2\nEND:\nEND LEVEES:\n", 9, 3},
      {"BEGIN LEVEES:\nSURFACE LINE:\n\nEND:\nEND LEVEES:\n", 9, 3},
      {"BEGIN LEVEES:\nSURFACE LINE:\n1, 2, 3\n", 62, 3},
      {"BEGIN LEVEES:\nLEVEE ID: L1\n", 62, 2},
  });
}

TEST(LeveesSection, ErrorThroughFileNamesFileAndLine) {
  Failure failure =
      ConvertFailing("BEGIN LEVEES:\r\nLEVEE ID: L1\r\nSURFACE LINE:\r\n1, 2, 3\r\n");
  EXPECT_EQ(failure.number, 62);
  EXPECT_TRUE(failure.description.ends_with(LineContext(4, failure.file_name)))
      << failure.description;
  EXPECT_EQ(
      failure.output,
      Lines({"<?xml version=\"1.0\"?>", "<RIZ2ARO>", "<Levees>", "<Levee>", "<LeveeID>L1</LeveeID>",
             "<SurfaceLine>", "<Part>", "<Point X=\"1\" Y=\"2\" Z=\"3\"/>"}));
}

}  // namespace
