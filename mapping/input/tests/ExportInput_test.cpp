#include "mapping/input/ExportInput.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/ProgramName.h"
#include "common/RunTimeError.h"
#include "mapping/core/MapError.h"
#include "mapping/core/Warnings.h"
#include "mapping/tests/TestFolder.h"

namespace {

// Counts what the reader hands on, and keeps nothing.
struct CountingSink : RiverModelSink {
  void OnSection(Section, long) override { ++sections; }
  void OnHeader(const Header&) override {}
  void OnEndPoint(const EndPoint&) override { ++end_points; }
  void OnReach(const Reach&) override {}
  void OnCrossSection(const CrossSection&) override {}
  void OnProfileLimits(const ProfileLimits&) override {}
  void OnLevee(const Levee&) override {}
  void OnIneffectiveArea(const IneffectiveArea&) override {}
  void OnStorageBlock(const StorageBlock&) override {}

  int sections = 0;
  int end_points = 0;
};

// The message ReadExport fails with for `path`, "" when it succeeds.
std::string ErrorOf(const std::string& path) {
  CountingSink sink;
  try {
    ReadExport(path, sink);
  } catch (const MapError& error) {
    return error.what();
  } catch (const RunTimeError& error) {
    return error.Description();
  }
  return "";
}

// `text` with each "FILE" replaced by `path`.
std::string Named(std::string text, const std::string& path) {
  for (size_t at = text.find("FILE"); at != std::string::npos; at = text.find("FILE", at)) {
    text.replace(at, 4, path);
    at += path.size();
  }
  return text;
}

TEST(ExportInput, ErrorsNameTheFileAndTheExportLine) {
  const std::string folder = MakeTestFolder("export-input");
  const struct {
    const char* content;
    const char* error;
  } cases[] = {
      // The converter's errors about the content: the export's line, as data.
      {"BEGIN CROSS-SECTIONS:\r\n  CROSS-SECTION:\r\n    REACH LENGTHS: 80.5, 100.0\r\n  END:\r\n"
       "END CROSS-SECTIONS:\r\n",
       "FILE:3: Subscript out of range: missing field"},
      {"BEGIN STREAM NETWORK:\r\n    ENDPOINT: 10.5, 20.5, 0, 1\r\n",
       "FILE:2: Input past end of file: the file ends inside a section"},
  };
  int index = 0;
  for (const auto& c : cases) {
    const std::string path = folder + "/case" + std::to_string(index++) + ".sdf";
    WriteFile(path, c.content);
    EXPECT_EQ(ErrorOf(path), Named(c.error, path)) << c.content;
  }
}

TEST(ExportInput, AnythingElseIsToldWhatExportMustBe) {
  const std::string folder = MakeTestFolder("export-input-kind");
  const std::string must_be =
      ": EXPORT must be a GIS export file of the river model (.sdf) or the RIZ2ARO document "
      "that Vadrel writes of one (.xml)";
  const struct {
    std::string content;
    std::string error;
  } cases[] = {
      {std::string("SQLite format 3\0\x10\0\x01\x01", 20),
       "FILE: is an SQLite database (a GeoPackage?), not an export file" + must_be},
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
       "FILE: holds binary data, not an export file" + must_be},
      {"hello\r\nworld\r\n", "FILE: holds no export section" + must_be},
      {"", "FILE: holds no export section" + must_be},
      // A document of another kind says what it is.
      {"<?xml version=\"1.0\"?>\n<XSLTControl/>\n",
       "FILE:2: not a RIZ2ARO document: its root element is <XSLTControl>"},
  };
  int index = 0;
  for (const auto& c : cases) {
    const std::string path = folder + "/input" + std::to_string(index++);
    WriteFile(path, c.content);
    EXPECT_EQ(ErrorOf(path), Named(c.error, path)) << c.content;
  }
}

TEST(ExportInput, FilesAreOpenedByTheHouseRule) {
  const std::string folder = MakeTestFolder("export-input-open");
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {folder + "/missing.sdf", "File not found: '" + folder + "/missing.sdf'"},
      {folder + "/no/such/river.sdf", "Path not found: '" + folder + "/no/such/river.sdf'"},
      {folder, "Bad file name or number: '" + folder + "' is a folder"},
      {"", "Bad file name or number: the name is empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.path), c.error) << c.path;
}

// Reads `path` and returns what was warned, the program's name as PROGRAM.
std::string WarningsOf(const std::string& path) {
  std::ostringstream out;
  Warnings warnings(out);
  CountingSink sink;
  ReadExport(path, sink, &warnings);
  std::string text = out.str();
  if (text.starts_with(ProgramName() + ":")) text.replace(0, ProgramName().size(), "PROGRAM");
  return text;
}

TEST(ExportInput, CoordinatesBeyondAnyMapAreWarnedAboutOnce) {
  const std::string folder = MakeTestFolder("export-input-far");
  const struct {
    const char* name;
    const char* content;
    const char* warnings;
  } cases[] = {
      {"near.sdf",
       "BEGIN STREAM NETWORK:\r\n    ENDPOINT: -1e15, 1e15, 0, 1\r\nEND STREAM NETWORK:\r\n", ""},
      // The export's lines: the first far value is on line 3.
      {"far.sdf",
       "BEGIN STREAM NETWORK:\r\n    ENDPOINT: 10.5, 20.5, 0, 1\r\n"
       "    ENDPOINT: 1e300, 20.5, -2e15, 2\r\n    ENDPOINT: 1, -1.5e16, 0, 3\r\n"
       "END STREAM NETWORK:\r\n",
       "PROGRAM: warning: FILE:3: 3 coordinates are beyond \u00b11e15 (the first on this line), "
       "farther than any map reaches: written as they are; is the export corrupt?\n"},
      {"far.xml",
       "<RIZ2ARO>\n<Levees><Levee><SurfaceLine>\n<Point X=\"1\" Y=\"2\" Z=\"3\"/>\n"
       "<Point X=\"1\" Y=\"2\" Z=\"3e15\"/>\n</SurfaceLine></Levee></Levees></RIZ2ARO>\n",
       "PROGRAM: warning: FILE:4: 1 coordinate is beyond \u00b11e15 (the first on this line), "
       "farther than any map reaches: written as they are; is the export corrupt?\n"},
  };
  for (const auto& c : cases) {
    const std::string path = folder + "/" + c.name;
    WriteFile(path, c.content);
    EXPECT_EQ(WarningsOf(path), Named(c.warnings, path)) << c.name;
  }
}

// Runs `body` with standard input reading `content` from a pipe, which cannot
// be read twice.
template <typename Body>
void WithStandardInput(const std::string& content, Body body) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_LT(content.size(), 60000u);  // fits the pipe's buffer: no writer thread needed
  ASSERT_EQ(::write(ends[1], content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::close(ends[1]);
  const int saved = ::dup(STDIN_FILENO);
  ::dup2(ends[0], STDIN_FILENO);
  ::close(ends[0]);
  body();
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
}

TEST(ExportInput, DashReadsStandardInputAsAFileIsRead) {
  const std::string data = TEST_DATA_DIR;
  for (const char* name : {"river_small.sdf", "river_small.xml"}) {
    CountingSink from_file;
    ReadExport(data + "/" + name, from_file);
    CountingSink from_input;
    WithStandardInput(ReadFile(data + "/" + name), [&] { ReadExport("-", from_input); });
    EXPECT_GT(from_file.end_points, 0) << name;
    EXPECT_EQ(from_input.sections, from_file.sections) << name;
    EXPECT_EQ(from_input.end_points, from_file.end_points) << name;
  }
  const struct {
    const char* content;
    const char* error;
  } cases[] = {
      {"BEGIN CROSS-SECTIONS:\r\n  CROSS-SECTION:\r\n    REACH LENGTHS: 80.5\r\n",
       "standard input:3: Subscript out of range: missing field"},
      {"<RIZ2ARO><Levees>",
       "standard input:1: the document ends inside <Levees>, opened on line "
       "1: it was cut short (a failed conversion leaves such a document)"},
  };
  for (const auto& c : cases) {
    WithStandardInput(c.content, [&] { EXPECT_EQ(ErrorOf("-"), c.error) << c.content; });
  }
}

// The share read, as ReadExport tells it over a file of many pieces: rising,
// within 0..1, ending at 1; through the converter and as a document, and for
// standard input redirected from the file. A pipe has no size: not measured.
TEST(ExportInput, ProgressRisesToOneOverAFile) {
  const std::string folder = MakeTestFolder("export-progress");
  std::string text = "BEGIN STREAM NETWORK:\r\n";
  std::string xml = "<RIZ2ARO>\n<StreamNetwork>\n";
  for (int i = 0; i < 60000; ++i) {
    text += "  ENDPOINT: 1200.5, 2400.5, 0, " + std::to_string(i) + "\r\n";
    xml += "<EndPoint X=\"1200.5\" Y=\"2400.5\" Z=\"0\" ID=\"" + std::to_string(i) + "\"/>\n";
  }
  text += "END STREAM NETWORK:\r\n";
  xml += "</StreamNetwork>\n</RIZ2ARO>\n";
  WriteFile(folder + "/big.sdf", text);
  WriteFile(folder + "/big.xml", xml);
  for (const char* name : {"big.sdf", "big.xml"}) {
    const std::string path = folder + "/" + name;
    for (bool redirected : {false, true}) {
      std::vector<double> shares;
      CountingSink sink;
      const auto read = [&](const std::string& as) {
        ReadExport(as, sink, nullptr, [&](double share) { shares.push_back(share); });
      };
      if (redirected) {
        const int saved = ::dup(STDIN_FILENO);
        FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        ::dup2(::fileno(file), STDIN_FILENO);
        std::fclose(file);
        read("-");
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
      } else {
        read(path);
      }
      EXPECT_EQ(sink.end_points, 60000) << name;
      ASSERT_GE(shares.size(), 3u) << name;
      EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end())) << name;
      EXPECT_GE(shares.front(), 0.0) << name;
      EXPECT_LT(shares.front(), 0.5) << name;
      EXPECT_EQ(shares.back(), 1.0) << name;
    }
  }
  std::vector<double> shares;
  CountingSink sink;
  WithStandardInput(ReadFile(std::string(TEST_DATA_DIR) + "/river_small.sdf"), [&] {
    ReadExport("-", sink, nullptr, [&](double share) { shares.push_back(share); });
  });
  EXPECT_GT(sink.end_points, 0);
  EXPECT_TRUE(shares.empty());
}

}  // namespace
