/*
 * Checks how FileDescriptor reports a failed open and how it gives up its descriptor. The first
 * test builds a scratch folder, opens a table of names through OpenForReading or CreateForWriting,
 * and compares the thrown description with the row. The second moves an open descriptor and closes
 * it twice.
 */
#include "common/FileDescriptor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/RunTimeError.h"

namespace {

// One rule for both directions: each name gives the same error whether it is
// opened for reading or created for writing, unless the row says otherwise.
TEST(FileDescriptor, OpenErrorsFollowOneRule) {
  namespace fs = std::filesystem;
  // The process id keeps parallel test processes apart; the remove_all below clears what an
  // earlier run with the same id may have left.
  const fs::path dir = fs::temp_directory_path() / ("file_descriptor_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "plain.txt") << "x";
  const std::string d = dir.string();

  // Order matters: the read row for missing.txt comes before its write row, which creates the
  // file.
  struct {
    std::string name;
    bool reading;
    std::string description;  // empty: the open succeeds
  } cases[] = {
      {"", true, "Bad file name or number: the name is empty"},
      {"", false, "Bad file name or number: the name is empty"},
      {d + "/folder", true, "Bad file name or number: '" + d + "/folder' is a folder"},
      {d + "/folder", false, "Bad file name or number: '" + d + "/folder' is a folder"},
      {d + "/missing.txt", true, "File not found: '" + d + "/missing.txt'"},
      {d + "/missing.txt", false, ""},
      {d + "/no/such/a.txt", true, "Path not found: '" + d + "/no/such/a.txt'"},
      {d + "/no/such/a.txt", false, "Path not found: '" + d + "/no/such/a.txt'"},
      {d + "/plain.txt/a.txt", true, "Path not found: '" + d + "/plain.txt/a.txt'"},
      {d + "/plain.txt/a.txt", false, "Path not found: '" + d + "/plain.txt/a.txt'"},
  };
  for (const auto& c : cases) {
    const std::string row = (c.reading ? "read " : "write ") + c.name;
    try {
      FileDescriptor file = c.reading ? FileDescriptor::OpenForReading(c.name)
                                      : FileDescriptor::CreateForWriting(c.name);
      EXPECT_TRUE(file.IsOpen()) << row;
      // Reached only when nothing was thrown, so a row that expects an error fails here.
      EXPECT_EQ(c.description, "") << row;
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.Description(), c.description) << row;
    }
  }
  fs::remove_all(dir);
}

TEST(FileDescriptor, ClosesOnceAndHandsOver) {
  FileDescriptor file = FileDescriptor::OpenForReading("/dev/null");
  FileDescriptor moved = std::move(file);
  // The moved-from object must be empty, or both destructors would close the same descriptor.
  EXPECT_FALSE(file.IsOpen());
  ASSERT_TRUE(moved.IsOpen());
  EXPECT_EQ(moved.Close(), 0);
  EXPECT_EQ(moved.Close(), 0);  // nothing left to close
  EXPECT_FALSE(moved.IsOpen());
}

}  // namespace
