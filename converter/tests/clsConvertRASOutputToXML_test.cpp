/*
 * Checks the RAS export to XML converter from outside, through its three ways out: a stream in
 * memory, an output file and a DocumentSink. Each test makes its inputs in a temporary folder or
 * takes a fixture, runs a converter and compares whole documents, error numbers and full error
 * texts. The file tests also count the entries left in the folder, so that a stray temporary or
 * partial file shows up. Converters share no state between tests, but some tests run one converter
 * again after a failure on purpose. The last test compares the strict and the open handling of
 * missing vertex fields.
 */
#include "converter/clsConvertRASOutputToXML.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "common/ProgramName.h"
#include "common/RunTimeError.h"
#include "converter/tests/ConverterTestAccess.h"
#include "converter/tests/DocumentChecks.h"

namespace {

// The bare frame, which is what an export gives when its only section writes nothing, as BRIDGES
// does.
const std::string kEmptyDocument = Lines({"<?xml version=\"1.0\"?>", "<RIZ2ARO>", "</RIZ2ARO>"});
// An output of an earlier run, which a run may replace.
const std::string kOlderOutput = Lines({"<?xml version=\"1.0\"?>", "<RIZ2ARO>", "older output"});

// The four characters go wherever they stand, not just at the ends, while letter case, colons,
// dots and underscores stay. "End Cross-Sections:" loses one blank and one hyphen and keeps its
// colon; a text of tabs and blanks alone gives an empty key and no error.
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

// The limit is on where a tab stands, not on how long the text is: 40001 characters pass when the
// tab comes first.
TEST(NormalizeKey, SixteenBitLimitOfTabs) {
  std::string text(40000, 'x');
  EXPECT_EQ(ConverterTestAccess::NormalizeKey("\t" + text), text);
  // The text keeps its 40000 characters, but its last one is now a tab. That position lies past
  // 32767, the largest signed 16-bit value, so the call must throw and not wrap round or return a
  // key.
  text[39999] = '\t';
  EXPECT_THROW(ConverterTestAccess::NormalizeKey(text), RunTimeError);
}

// A file in which no section start line is found gives no document at all;
// a bridges section is a section, though it writes nothing.
TEST(ConvertToXMLFormat, FilesWithoutSectionsAreErrors) {
  // Near misses as well as plain text: "BEGIN HEADER: 1" has text after the colon, and an END line
  // or an inner CROSS-SECTION: line opens no section by itself.
  const char* inputs[] = {
      "",
      "just text\nmore text\n",
      "BEGIN HEADER: 1\n",
      "\n\n   \n",
      "END HEADER:\nCROSS-SECTION:\nEND:\n",
  };
  for (const char* input : inputs) {
    clsConvertRASOutputToXML converter;
    std::string document;
    auto reader = LineReader::FromMemory(input, "notes.txt");
    auto writer = LineWriter::ToMemory(&document);
    try {
      converter.ConvertStream(*reader, *writer);
      ADD_FAILURE() << "no error for: " << input;
    } catch (const RunTimeError& e) {
      // The number and the text are checked apart, since a caller may act on the number alone. The
      // name in the text is the one given to FromMemory, as no file is opened here.
      EXPECT_EQ(e.Number(), RunTimeError::kInputPastEndOfFile) << input;
      EXPECT_EQ(e.Description(), "Input past end of file: no export section found in 'notes.txt'");
    }
    // Closed before the comparison, so that the check sees the document as the writer ends it. Not
    // even the XML declaration may have been written.
    writer->Close();
    EXPECT_EQ(document, "") << input;
  }
  clsConvertRASOutputToXML converter;
  // The bridge's own lines, coordinates included, are passed over: only the frame comes out, and
  // no error.
  EXPECT_EQ(Convert(converter, "BEGIN BRIDGES:\nBRIDGE: 1\n  10, 20\nEND:\nEND BRIDGES:\n"),
            kEmptyDocument);
}

// Through files: nothing is written, an older output stays, and nothing is
// left beside it.
TEST(ConvertToXMLFormat, FixturesWithoutSectionsWriteNothing) {
  std::string dir = MakeTempFolder("nosection");
  for (const char* name : {"empty.sdf", "not_an_export.txt"}) {
    // Written anew for each fixture, so that damage done by the first run cannot hide or cause a
    // failure in the second.
    WriteFileBytes(dir + "/out.xml", kOlderOutput);
    const std::string input = std::string(TEST_DATA_DIR) + "/" + name;
    clsConvertRASOutputToXML converter;
    try {
      converter.ConvertToXMLFormat(input, dir + "/out.xml");
      ADD_FAILURE() << name;
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.Description(), "Input past end of file: no export section found in '" + input + "'");
    }
    EXPECT_EQ(ReadFileBytes(dir + "/out.xml"), kOlderOutput) << name;
    // Only out.xml is counted, as the inputs lie in the data folder. No OUTPUT.partial is kept
    // either, because the run failed before it wrote a line.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << name;
  }
}

// Lines may end with CR LF, LF or a lone CR: each gives the same document.
TEST(ConvertToXMLFormat, AnyLineEndsGiveTheSameDocument) {
  // The cr_only fixture is held against the document of header_example, so both exports must
  // convert to the same bytes.
  EXPECT_EQ(ConvertFixture("cr_only"), FixtureBytes("header_example.xml"));
  std::string dir = MakeTempFolder("lineends");
  for (const char* name : {"header_example", "profile_data_example", "stream_network", "levees",
                           "ineffective_areas", "storage_areas", "cross_section_example"}) {
    const std::string crlf = FixtureBytes(std::string(name) + ".sdf");
    const std::string expected = FixtureBytes(std::string(name) + ".xml");
    for (const char* line_end : {"\n", "\r"}) {
      std::string input;
      // Turns CR LF into the line end under test: the CR is dropped and the LF replaced, so
      // "A\r\nB" becomes "A\nB" or "A\rB". If the CR were kept, the second form would hold "\r\r",
      // which reads as an extra empty line.
      for (char c : crlf) {
        if (c == '\n') input += line_end;
        else if (c != '\r') input += c;
      }
      WriteFileBytes(dir + "/in.sdf", input);
      clsConvertRASOutputToXML converter;
      // From the second pass on, out.xml exists already. It may be replaced because it is a
      // document the converter wrote itself.
      converter.ConvertToXMLFormat(dir + "/in.sdf", dir + "/out.xml");
      // The line end is printed as its code, 10 or 13, because the character itself would garble
      // the message.
      EXPECT_EQ(ReadFileBytes(dir + "/out.xml"), expected) << name << " with " << int(*line_end);
    }
  }
}

// A successful run replaces an older output; a failed one leaves it as it was
// and keeps the lines it wrote as OUTPUT.partial, which the error names.
TEST(ConvertToXMLFormat, FailedRunsLeaveTheOlderOutput) {
  std::string dir = MakeTempFolder("older");
  const std::string out = dir + "/out.xml";
  // The third line has no colon, so the field after the key is missing. The header section is open
  // by then, which means that some lines have been written when the error comes.
  WriteFileBytes(dir + "/bad.sdf", "BEGIN HEADER:\nUNITS: SI\nUNITS SI\nEND HEADER:\n");
  WriteFileBytes(dir + "/good.sdf", "BEGIN BRIDGES:\n");
  WriteFileBytes(out, kOlderOutput);
  clsConvertRASOutputToXML converter;
  try {
    converter.ConvertToXMLFormat(dir + "/bad.sdf", out);
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Description(), "Subscript out of range: missing field (line 3 of " + dir +
                                   "/bad.sdf); the lines written before the error are kept in '" +
                                   out + ".partial'");
  }
  EXPECT_EQ(ReadFileBytes(out), kOlderOutput);
  EXPECT_EQ(ReadFileBytes(out + ".partial"),
            Lines({"<?xml version=\"1.0\"?>", "<RIZ2ARO>", "<Header>"}));

  // The same converter runs again, so nothing of the failed run, such as its open header or its
  // line count, may carry over into this document.
  converter.ConvertToXMLFormat(dir + "/good.sdf", out);
  EXPECT_EQ(ReadFileBytes(out), kEmptyDocument);
  // The four are bad.sdf, good.sdf, out.xml and out.xml.partial: a later successful run does not
  // remove the partial file of the failed one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 4);  // no temporary file
}

// The output never replaces the input, however it is named.
TEST(ConvertToXMLFormat, RefusesToOverwriteItsInput) {
  std::string dir = MakeTempFolder("same");
  const std::string content = "BEGIN HEADER:\n";
  WriteFileBytes(dir + "/river.xml", content);
  std::filesystem::create_symlink(dir + "/river.xml", dir + "/link.xml");
  // A hard link has no path that leads back to river.xml, so resolving names is not enough to find
  // this case; the files themselves must be compared. The "/./" spelling and the symbolic links,
  // in either direction, defeat a plain comparison of the names.
  std::filesystem::create_hard_link(dir + "/river.xml", dir + "/hard.xml");
  struct {
    std::string in, out;
  } cases[] = {
      {dir + "/river.xml", dir + "/river.xml"},
      {dir + "/river.xml", dir + "/./river.xml"},
      {dir + "/river.xml", dir + "/link.xml"},
      {dir + "/link.xml", dir + "/river.xml"},
      {dir + "/river.xml", dir + "/hard.xml"},
  };
  for (const auto& c : cases) {
    clsConvertRASOutputToXML converter;
    try {
      converter.ConvertToXMLFormat(c.in, c.out);
      ADD_FAILURE() << c.out;
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.Description(),
                "Bad file name or number: '" + c.out + "' is the input file itself");
    }
    EXPECT_EQ(ReadFileBytes(dir + "/river.xml"), content) << c.out;
  }
  // The link must still be a link: a run that renamed a finished file over it would leave
  // river.xml whole and yet destroy the link.
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.xml"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 3);
}

// An existing output is replaced only when it is one of the converter's own
// documents (or empty, or no regular file): "Vadrel a.sdf b.sdf" must not
// destroy the export b.sdf.
TEST(ConvertToXMLFormat, ReplacesOnlyItsOwnDocuments) {
  // The refusal text names the program, so the name is fixed here and cleared again at the end of
  // the test.
  SetProgramName("Vadrel");
  std::string dir = MakeTempFolder("foreign");
  const std::string export_text = "BEGIN BRIDGES:\n";
  WriteFileBytes(dir + "/a.sdf", export_text);
  // The start of the existing file decides, up to and including <RIZ2ARO>. The declaration must
  // match exactly, so one with an encoding is refused, and so is a root tag cut off at "<RIZ2".
  // Line ends may be LF or CR LF, and the document need not be complete: kOlderOutput has no
  // closing tag and is replaced. The zero bytes are given with their length, because a string made
  // from the literal alone would end at the first of them and be the empty case.
  struct {
    std::string existing;
    bool replaced;
  } cases[] = {
      {export_text, false},
      {"BEGIN HEADER:\r\nUNITS: SI\r\n", false},
      {"<?xml version=\"1.0\"?>\r\n<other/>\r\n", false},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RIZ2ARO>\n", false},
      {"<RIZ2ARO>\r\n", false},
      {"<?xml version=\"1.0\"?>\r\n<RIZ2", false},
      {std::string("\0\0\0\0", 4), false},
      {"", true},
      {kOlderOutput, true},
      {"<?xml version=\"1.0\"?>\n<RIZ2ARO>\n</RIZ2ARO>\n", true},
      {"<?xml version=\"1.0\"?>\r\n<RIZ2ARO>", true},
  };
  for (const auto& c : cases) {
    WriteFileBytes(dir + "/b.sdf", c.existing);
    clsConvertRASOutputToXML converter;
    try {
      converter.ConvertToXMLFormat(dir + "/a.sdf", dir + "/b.sdf");
      // Reached only when the conversion did not throw, and the handler only when it did, so every
      // case checks its flag on exactly one of the two paths.
      EXPECT_TRUE(c.replaced) << c.existing;
      EXPECT_EQ(ReadFileBytes(dir + "/b.sdf"), kEmptyDocument);
    } catch (const RunTimeError& e) {
      EXPECT_FALSE(c.replaced) << c.existing;
      EXPECT_EQ(e.Number(), 58);
      EXPECT_EQ(e.Description(),
                "File already exists: '" + dir +
                    "/b.sdf' is not a RIZ2ARO document written by Vadrel and is not replaced "
                    "(the second name is the output); to convert several files: for f in *.sdf; "
                    "do Vadrel \"$f\"; done");
      EXPECT_EQ(ReadFileBytes(dir + "/b.sdf"), c.existing);
    }
    // Just a.sdf and b.sdf, after a refusal as after a replacement.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2) << c.existing;
  }
  // A link to an export is refused as the export is; a device is written.
  std::filesystem::create_symlink(dir + "/a.sdf", dir + "/link.xml");
  clsConvertRASOutputToXML converter;
  EXPECT_THROW(converter.ConvertToXMLFormat(dir + "/b.sdf", dir + "/link.xml"), RunTimeError);
  EXPECT_EQ(ReadFileBytes(dir + "/a.sdf"), export_text);
  EXPECT_NO_THROW(converter.ConvertToXMLFormat(dir + "/a.sdf", "/dev/null"));
  // Cleared so that later tests in this process do not find the name in their messages.
  SetProgramName("");
}

TEST(ConvertToXMLFormat, FileErrors) {
  std::string dir = MakeTempFolder("errors");
  WriteFileBytes(dir + "/in.sdf", "BEGIN BRIDGES:\n");
  // One case for each place where a run can fail on its files: no input, no output name, no folder
  // for the output, and a device that refuses the data. /dev/full fails every write with "no space
  // left". The document here is only a few lines long, so a failure that shows only when the
  // buffer is flushed must be reported too.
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
  // Only the case with the missing input names this output, so a failed open of the input must not
  // have created it.
  EXPECT_FALSE(std::filesystem::exists(dir + "/out.xml"));
}

// A tmpfs of 64 KiB, mounted where the machine allows it (root, or a user
// namespace); the test is skipped elsewhere.
class SmallFileSystem : public ::testing::Test {
 protected:
  void Mount(unsigned long flags) {
    dir_ = MakeTempFolder("tmpfs");
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", flags, "size=64k") != 0) {
      // GTEST_SKIP returns from the function it stands in, which is Mount and not the test.
      // Without the check of mounted_ after the call, the test would go on in an ordinary folder.
      GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                   << "): the full and read-only file systems are not tested";
    }
    mounted_ = true;
  }
  void TearDown() override {
    // TearDown also runs after a skip, when there is nothing to unmount. MNT_DETACH takes the
    // mount out of the tree at once, even if a file on it is still open.
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  std::string dir_;
  bool mounted_ = false;
};

// The disk fills up while the document is written: the older output stays,
// and neither the cut-off document nor a temporary file is left behind.
TEST_F(SmallFileSystem, FullDiskLeavesTheOlderOutput) {
  Mount(0);
  if (!mounted_) return;
  const std::string out = dir_ + "/river.xml";
  // Lies on the small file system itself, so it is the file at risk when the space runs out.
  WriteFileBytes(out, kOlderOutput);
  clsConvertRASOutputToXML converter;
  try {
    converter.ConvertToXMLFormat(SAMPLE_EXPORT_FILE, out);
    ADD_FAILURE() << "the sample fits into 64 KiB";
  } catch (const RunTimeError& e) {
    // The whole text is compared: unlike an error in the export, a full disk is reported with no
    // export line and no mention of a partial file.
    EXPECT_EQ(e.Description(), "Disk full: '" + out + "'");
  }
  EXPECT_EQ(ReadFileBytes(out), kOlderOutput);
  // Only river.xml is left, so there is no OUTPUT.partial here, in contrast to a run that fails on
  // a bad line.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(SmallFileSystem, ReadOnlyFileSystemIsSaidSo) {
  Mount(MS_RDONLY);
  if (!mounted_) return;
  clsConvertRASOutputToXML converter;
  try {
    converter.ConvertToXMLFormat(SAMPLE_EXPORT_FILE, dir_ + "/river.xml");
    ADD_FAILURE() << "written to a read-only file system";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Description(),
              "Device I/O error: '" + dir_ + "/river.xml' is on a read-only file system");
  }
}

// Collects what the converter hands to a sink; can fail on a chosen piece.
class CollectingSink : public DocumentSink {
 public:
  // The check comes before the count, so fail_at_piece is counted from 0: 0 fails on the first
  // piece, and the default of -1 matches none. Bytes and line numbers are both copied into
  // members, so the record does not depend on buffers of the converter.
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
  // The frame with the first section's start line; each element with the
  // export line that caused it; the closing tag after the last line (13).
  EXPECT_EQ(sink.lines, (std::vector<long>{1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 10, 11, 12, 12,
                                           12, 13, 13}));
}

TEST(ConvertToXMLSink, LargeDocumentsComeInPiecesWithOneLineNumberPerLine) {
  // Enough lines for several pieces of the writer's buffer.
  std::string dir = MakeTempFolder("sink");
  std::string big = ReadFileBytes(SAMPLE_EXPORT_FILE);
  // Everything from the cross sections to the end of the sample. Appended four times, it gives an
  // export with five copies of that part and one of what comes before it. If the marker were not
  // found, substr would throw and the test would fail.
  std::string sections = big.substr(big.find("BEGIN CROSS-SECTIONS:"));
  for (int i = 0; i < 4; ++i) big += sections;
  WriteFileBytes(dir + "/big.sdf", big);
  clsConvertRASOutputToXML to_file;
  to_file.ConvertToXMLFormat(dir + "/big.sdf", dir + "/big.xml");
  clsConvertRASOutputToXML converter;
  CollectingSink sink;
  converter.ConvertToXMLSink(dir + "/big.sdf", sink);
  // At least three pieces, so that the checks below cover the joins between pieces and not just a
  // first and a last one.
  EXPECT_GT(sink.pieces, 2);
  EXPECT_EQ(sink.document, ReadFileBytes(dir + "/big.xml"));
  size_t line_ends = 0;
  // Counts CR LF pairs, going on two characters after each. This count is made from the bytes
  // alone, so it checks the line numbers independently.
  for (size_t at = sink.document.find("\r\n"); at != std::string::npos;
       at = sink.document.find("\r\n", at + 2)) {
    ++line_ends;
  }
  EXPECT_EQ(sink.lines.size(), line_ends);
  // The export is read once from front to back, so the numbers may repeat but never go down, also
  // across pieces.
  EXPECT_TRUE(std::is_sorted(sink.lines.begin(), sink.lines.end()));
}

TEST(ConvertToXMLSink, FailuresCarryTheirLineAndEndTheStream) {
  std::string dir = MakeTempFolder("sinkfail");
  // The end point has two fields where the strict form needs four: X, Y, Z and the ID. The frame
  // and the section's opening tag are due before that line, so there is something to drop.
  WriteFileBytes(dir + "/cut.sdf", "BEGIN STREAM NETWORK:\n  ENDPOINT: 1, 2\n");
  clsConvertRASOutputToXML converter;
  CollectingSink sink;
  try {
    converter.ConvertToXMLSink(dir + "/cut.sdf", sink);
    ADD_FAILURE() << "a short end point was converted";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Number(), 9);
    // The text ends after the line and the file name: a sink has no partial file that could be
    // named.
    EXPECT_EQ(e.Description(), "Subscript out of range: missing field (line 2 of " + dir +
                                   "/cut.sdf)");
  }
  // What was buffered before the failure is dropped, not handed on.
  EXPECT_EQ(sink.document, "");

  // What the sink throws reaches the caller unchanged.
  CollectingSink failing;
  // Fails on the very first piece. The converter is the one that has just failed on cut.sdf, so
  // this also shows that it can be used again.
  failing.fail_at_piece = 0;
  EXPECT_THROW(converter.ConvertToXMLSink(std::string(TEST_DATA_DIR) + "/levees.sdf", failing),
               std::runtime_error);
  CollectingSink missing;
  EXPECT_THROW(converter.ConvertToXMLSink(dir + "/missing.sdf", missing), RunTimeError);
}

}  // namespace

namespace {

// Vertices short of fields, or with fields that say NULL: a missing field in
// the export's own form; written empty (and empty lines among them skipped)
// with VertexFields::kMissingAsEmpty. Lists that are no vertices stay strict.
TEST(VertexFields, MissingAndNullFieldsAreWrittenEmptyWhenAsked) {
  using Mode = clsConvertRASOutputToXML::VertexFields;
  // Fields are filled by position and each list has its own count. In a center line "10, 20, NULL"
  // gives an empty Z because of the NULL and an empty Station because the field is missing; in a
  // cut line the third field of "1, NULL, NULL" is ignored. NULL counts in any letter case, but
  // only as the whole field, so NULLS stays text. strict_document is left empty where strict_error
  // is set, as it is not looked at then.
  struct {
    const char* name;
    std::string input;
    int strict_error;       // 0: the default form converts too, to strict_document
    std::string strict_document;
    std::string document;  // with kMissingAsEmpty
  } cases[] = {
      {"center line of x, y, NULL; an end point of three fields",
       "BEGIN STREAM NETWORK:\nENDPOINT: 1, 2, 3\nREACH:\nCENTERLINE:\n10, 20, NULL\n\n"
       "30, 40, null\nEND:\nEND STREAM NETWORK:\n",
       RunTimeError::kSubscriptOutOfRange, "",
       Document({"<StreamNetwork>", "<EndPoint X=\"1\" Y=\"2\" Z=\"3\" ID=\"\"/>", "<Reach>",
                 "<CenterLine>", "<Part>", "<Point X=\"10\" Y=\"20\" Z=\"\" Station=\"\"/>",
                 "<Point X=\"30\" Y=\"40\" Z=\"\" Station=\"\"/>", "</Part>", "</CenterLine>",
                 "</Reach>", "</StreamNetwork>"})},
      {"cut line and surface line: NULL fields and a short surface point",
       "BEGIN CROSS-SECTIONS:\nCROSS-SECTION:\nCUT LINE:\n1, NULL, NULL\n\n3, 4\n"
       "SURFACE LINE:\n1, 2\n3, 4, Null\nEND:\nEND CROSS-SECTIONS:\n",
       RunTimeError::kSubscriptOutOfRange, "",
       Document({"<CrossSections>", "<CrossSection>", "<CutLine>", "<Part>",
                 "<Point X=\"1\" Y=\"\"/>", "<Point X=\"3\" Y=\"4\"/>", "</Part>", "</CutLine>",
                 "<SurfaceLine>", "<Part>", "<Point X=\"1\" Y=\"2\" Z=\"\"/>",
                 "<Point X=\"3\" Y=\"4\" Z=\"\"/>", "</Part>", "</SurfaceLine>", "<BankPositions>",
                 "<LeftBank Value=\"0\" />", "<RightBank Value=\"0\" />", "</BankPositions>",
                 "</CrossSection>", "</CrossSections>"})},
      {"NULL is written as it stands in the export's own form; NULLS is no NULL",
       "BEGIN CROSS-SECTIONS:\nCROSS-SECTION:\nSURFACE LINE:\n1, NULLS, NULL\nEND:\n"
       "END CROSS-SECTIONS:\n",
       0,
       Document({"<CrossSections>", "<CrossSection>", "<SurfaceLine>", "<Part>",
                 "<Point X=\"1\" Y=\"NULLS\" Z=\"NULL\"/>", "</Part>", "</SurfaceLine>",
                 "<BankPositions>", "<LeftBank Value=\"0\" />", "<RightBank Value=\"0\" />",
                 "</BankPositions>", "</CrossSection>", "</CrossSections>"}),
       Document({"<CrossSections>", "<CrossSection>", "<SurfaceLine>", "<Part>",
                 "<Point X=\"1\" Y=\"NULLS\" Z=\"\"/>", "</Part>", "</SurfaceLine>",
                 "<BankPositions>", "<LeftBank Value=\"0\" />", "<RightBank Value=\"0\" />",
                 "</BankPositions>", "</CrossSection>", "</CrossSections>"})},
      {"levee, ineffective area, bounds and storage polygons",
       "BEGIN LEVEES:\nLEVEE ID: L\nSURFACE LINE:\n1, 2\n\nEND:\nEND LEVEES:\n"
       "BEGIN INEFFECTIVE AREAS:\nINEFFECTIVE ID: I\nPOLYGON:\n5\nEND:\nEND INEFFECTIVE AREAS:\n"
       "BEGIN BOUNDS:\nPROFILE LIMITS:\nPOLYGON:\nNULL, 7\nEND:\nEND BOUNDS:\n"
       "BEGIN STORAGE AREAS:\nTERRAIN:\n8, 9\nEND:\nEND STORAGE AREAS:\n",
       RunTimeError::kSubscriptOutOfRange, "",
       Document({"<Levees>", "<Levee>", "<LeveeID>L</LeveeID>", "<SurfaceLine>", "<Part>",
                 "<Point X=\"1\" Y=\"2\" Z=\"\"/>", "</Part>", "</SurfaceLine>", "</Levee>",
                 "</Levees>", "<IneffectiveAreas>", "<IneffectiveArea>",
                 "<IneffectiveID>I</IneffectiveID>", "<Polygon>", "<Part>",
                 "<Point X=\"5\" Y=\"\"/>", "</Part>", "</Polygon>", "</IneffectiveArea>",
                 "</IneffectiveAreas>", "<Boundaries>", "<ProfileLimits>", "<Polygon>", "<Part>",
                 "<Point X=\"\" Y=\"7\"/>", "</Part>", "</Polygon>", "</ProfileLimits>",
                 "</Boundaries>", "<StorageAreas>", "<Terrain>", "<Point X=\"8\" Y=\"9\" Z=\"\"/>",
                 "</Terrain>", "</StorageAreas>"})},
  };
  for (const auto& c : cases) {
    // SetVertexFields is not called, so this also pins down the default mode.
    clsConvertRASOutputToXML strict;
    if (c.strict_error != 0) {
      // Starts with the number 0, so that the check below fails unless Convert puts an error into
      // it.
      RunTimeError error(0, "");
      Convert(strict, c.input, &error);
      EXPECT_EQ(error.Number(), c.strict_error) << c.name;
    } else {
      EXPECT_EQ(Convert(strict, c.input), c.strict_document) << c.name;
    }
    // A converter of its own, so that the mode set here cannot reach the strict run, nor the
    // strict run's failure this one.
    clsConvertRASOutputToXML open;
    open.SetVertexFields(Mode::kMissingAsEmpty);
    EXPECT_EQ(Convert(open, c.input), c.document) << c.name;
  }
  // What is no vertex needs all its fields in either mode: an elevation-volume
  // row, a velocity, a reach-lengths value.
  for (const char* input :
       {"BEGIN STORAGE AREAS:\nELEVATION VOLUME:\n101.5\nEND:\nEND STORAGE AREAS:\n",
        "BEGIN CROSS-SECTIONS:\nCROSS-SECTION:\nVELOCITIES:\n0.5\nEND:\nEND CROSS-SECTIONS:\n",
        "BEGIN CROSS-SECTIONS:\nCROSS-SECTION:\nREACH LENGTHS: 1, 2\nEND:\n"
        "END CROSS-SECTIONS:\n"}) {
    // Each input has a row that stops early: "101.5" has no second field and "1, 2" no third. The
    // open mode is set all the same, so the error shows that it applies to vertices and not to
    // every list of numbers.
    clsConvertRASOutputToXML open;
    open.SetVertexFields(Mode::kMissingAsEmpty);
    RunTimeError error(0, "");
    Convert(open, input, &error);
    EXPECT_EQ(error.Number(), RunTimeError::kSubscriptOutOfRange) << input;
  }
}

}  // namespace
