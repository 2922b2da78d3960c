#include "mapping/input/ExportInput.h"

#include <gtest/gtest.h>

#include <string>

#include "common/RunTimeError.h"
#include "mapping/core/MapError.h"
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
      {"BEGIN STREAM NETWORK:\r\n    ENDPOINT: 10.5, 20.5, 0, 1\r\n    ENDPOINT: 30.5, 40.5\r\n"
       "END STREAM NETWORK:\r\n",
       "FILE:3: Subscript out of range: missing field"},
      {"BEGIN STREAM NETWORK:\r\n    ENDPOINT: 10.5, 20.5, 0, 1\r\n",
       "FILE:2: Input past end of file: the file ends inside a section"},
      // Errors that name the file themselves pass unchanged.
      {"hello\r\nworld\r\n", "Input past end of file: no export section found in 'FILE'"},
      // An empty file holds no section either.
      {"", "Input past end of file: no export section found in 'FILE'"},
  };
  int index = 0;
  for (const auto& c : cases) {
    const std::string path = folder + "/case" + std::to_string(index++) + ".sdf";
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

}  // namespace
