#include "converter/clsConvertRASOutputToXML.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "common/RunTimeError.h"
#include "converter/tests/ConverterTestAccess.h"

namespace {

const std::string kEmptyDocument = Lines({"<?xml version=\"1.0\"?>", "<RIZ2ARO>", "</RIZ2ARO>"});

TEST(NormalizeKey, RemovesTabsBlanksHyphensAndHashes) {
  struct {
    std::string_view text, key;
  } cases[] = {
      {"End Cross-Sections:", "EndCrossSections:"},
      {"# of Profiles", "ofProfiles"},
      {"\t \t  ", ""},
      {"A:B C", "A:BC"},
      {"keep_case.and:digits 1", "keep_case.and:digits1"},
      {"\t\ttabs\tinside", "tabsinside"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConverterTestAccess::NormalizeKey(c.text), c.key);
}

TEST(NormalizeKey, SixteenBitLimitOfTabs) {
  std::string text(40000, 'x');
  EXPECT_EQ(ConverterTestAccess::NormalizeKey("\t" + text), text);
  text[39999] = '\t';
  EXPECT_THROW(ConverterTestAccess::NormalizeKey(text), RunTimeError);
}

TEST(ConvertToXMLFormat, DocumentsWithoutSections) {
  const char* inputs[] = {
      "",
      "just text\nmore text\n",
      "BEGIN HEADER: 1\n",
      "\n\n   \n",
      "BEGIN BRIDGES:\nBRIDGE: 1\n  10, 20\nEND:\nEND BRIDGES:\n",
  };
  for (const char* input : inputs) {
    clsConvertRASOutputToXML converter;
    EXPECT_EQ(Convert(converter, input), kEmptyDocument) << input;
  }
}

TEST(ConvertToXMLFormat, WritesFilesAndKeepsPartialOutput) {
  std::string dir = MakeTempFolder("driver");
  WriteFileBytes(dir + "/empty.sdf", "");
  clsConvertRASOutputToXML converter;
  converter.ConvertToXMLFormat(dir + "/empty.sdf", dir + "/empty.xml");
  EXPECT_EQ(ReadFileBytes(dir + "/empty.xml"), kEmptyDocument);

  // An existing output is emptied first.
  WriteFileBytes(dir + "/old.xml", std::string(100000, 'z'));
  converter.ConvertToXMLFormat(dir + "/empty.sdf", dir + "/old.xml");
  EXPECT_EQ(ReadFileBytes(dir + "/old.xml"), kEmptyDocument);
}

TEST(ConvertToXMLFormat, RefusesToOverwriteItsInput) {
  std::string dir = MakeTempFolder("same");
  const std::string content = "BEGIN HEADER:\n";
  WriteFileBytes(dir + "/river.xml", content);
  std::filesystem::create_symlink(dir + "/river.xml", dir + "/link.xml");
  clsConvertRASOutputToXML converter;
  for (std::string out : {dir + "/river.xml", dir + "/./river.xml", dir + "/link.xml"}) {
    try {
      converter.ConvertToXMLFormat(dir + "/river.xml", out);
      ADD_FAILURE() << out;
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.Number(), 52) << out;
    }
    EXPECT_EQ(ReadFileBytes(dir + "/river.xml"), content);
  }
}

TEST(ConvertToXMLFormat, FileErrors) {
  std::string dir = MakeTempFolder("errors");
  WriteFileBytes(dir + "/in.sdf", "");
  struct {
    std::string in, out;
    int number;
  } cases[] = {
      {dir + "/missing.sdf", dir + "/out.xml", 53},
      {dir + "/in.sdf", "", 52},
      {dir + "/in.sdf", dir + "/nowhere/out.xml", 76},
      {dir + "/in.sdf", "/dev/full", 61},
  };
  for (const auto& c : cases) {
    clsConvertRASOutputToXML converter;
    try {
      converter.ConvertToXMLFormat(c.in, c.out);
      ADD_FAILURE() << c.in << " -> " << c.out;
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.Number(), c.number) << e.Description();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/out.xml"));
}

// Collects what the converter hands to a sink; can fail on a chosen piece.
class CollectingSink : public DocumentSink {
 public:
  void Write(std::string_view bytes, std::span<const long> export_lines) override {
    if (pieces == fail_at_piece) throw std::runtime_error("sink failed");
    ++pieces;
    document.append(bytes);
    lines.insert(lines.end(), export_lines.begin(), export_lines.end());
  }
  std::string document;
  std::vector<long> lines;
  int pieces = 0;
  int fail_at_piece = -1;
};

TEST(ConvertToXMLSink, SameBytesAsTheFileWithTheExportLineOfEveryLine) {
  clsConvertRASOutputToXML to_file;
  std::string file_document = ConvertDataFile(to_file, "stream_network.sdf");
  clsConvertRASOutputToXML to_sink;
  CollectingSink sink;
  to_sink.ConvertToXMLSink(std::string(TEST_DATA_DIR) + "/stream_network.sdf", sink);
  EXPECT_EQ(sink.document, file_document);
  // The frame before any line is read; each element with the export line
  // that caused it; the closing tag after the last line (13).
  EXPECT_EQ(sink.lines, (std::vector<long>{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 10, 11, 12, 12,
                                           12, 13, 13}));
}

TEST(ConvertToXMLSink, LargeDocumentsComeInPiecesWithOneLineNumberPerLine) {
  // Enough lines for several pieces of the writer's buffer.
  std::string dir = MakeTempFolder("sink");
  std::string big = ReadFileBytes(SAMPLE_EXPORT_FILE);
  std::string sections = big.substr(big.find("BEGIN CROSS-SECTIONS:"));
  for (int i = 0; i < 4; ++i) big += sections;
  WriteFileBytes(dir + "/big.sdf", big);
  clsConvertRASOutputToXML to_file;
  to_file.ConvertToXMLFormat(dir + "/big.sdf", dir + "/big.xml");
  clsConvertRASOutputToXML converter;
  CollectingSink sink;
  converter.ConvertToXMLSink(dir + "/big.sdf", sink);
  EXPECT_GT(sink.pieces, 2);
  EXPECT_EQ(sink.document, ReadFileBytes(dir + "/big.xml"));
  size_t line_ends = 0;
  for (size_t at = sink.document.find("\r\n"); at != std::string::npos;
       at = sink.document.find("\r\n", at + 2)) {
    ++line_ends;
  }
  EXPECT_EQ(sink.lines.size(), line_ends);
  EXPECT_TRUE(std::is_sorted(sink.lines.begin(), sink.lines.end()));
}

TEST(ConvertToXMLSink, FailuresCarryTheirLineAndEndTheStream) {
  std::string dir = MakeTempFolder("sinkfail");
  WriteFileBytes(dir + "/cut.sdf", "BEGIN STREAM NETWORK:\n  ENDPOINT: 1, 2\n");
  clsConvertRASOutputToXML converter;
  CollectingSink sink;
  try {
    converter.ConvertToXMLSink(dir + "/cut.sdf", sink);
    ADD_FAILURE() << "a short end point was converted";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Number(), 9);
    EXPECT_EQ(e.Description(), "Subscript out of range: missing field (line 2 of " + dir +
                                   "/cut.sdf)");
  }
  // What was buffered before the failure is dropped, not handed on.
  EXPECT_EQ(sink.document, "");

  // What the sink throws reaches the caller unchanged.
  CollectingSink failing;
  failing.fail_at_piece = 0;
  EXPECT_THROW(converter.ConvertToXMLSink(std::string(TEST_DATA_DIR) + "/levees.sdf", failing),
               std::runtime_error);
  CollectingSink missing;
  EXPECT_THROW(converter.ConvertToXMLSink(dir + "/missing.sdf", missing), RunTimeError);
}

}  // namespace
