/*
 * Runs FileDescriptor's factories and SyncToDisk against real files and checks the exact error
 * text or errno value that comes back. The file system tests build their own scratch entries under
 * the system's temporary folder, with the process id in the name, and remove them at the end.
 * Expected failures are held in tables whose loops catch RunTimeError and compare its description.
 * The last test needs no scratch file and follows one descriptor through a move and two closes.
 */
#include "common/FileDescriptor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/RunTimeError.h"

namespace {

// One rule for both directions: each name gives the same error whether it is
// opened for reading or created for writing, unless the row says otherwise.
TEST(FileDescriptor, OpenErrorsFollowOneRule) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time apart; clearing the folder first
  // drops what an aborted run with the same id may have left.
  const fs::path dir = fs::temp_directory_path() / ("file_descriptor_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "plain.txt") << "x";
  const std::string d = dir.string();

  // Row order matters: the write row for missing.txt creates that file, so the read row expecting
  // "File not found" has to come before it.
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
      // Reached only when the open succeeded, so a row that expects an error fails here instead of
      // passing silently.
      EXPECT_EQ(c.description, "") << row;
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.Description(), c.description) << row;
    }
  }
  fs::remove_all(dir);
}

// A scratch file has no name in its folder from the start, reads back what
// was written, and a folder that cannot hold one is named with the reason.
TEST(FileDescriptor, TemporaryFilesLeaveNoName) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("file_descriptor_tmp_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "plain.txt") << "x";
  {
    FileDescriptor file = FileDescriptor::OpenTemporaryIn(dir.string());
    ASSERT_TRUE(file.IsOpen());
    WriteAll(file.get(), "scratch", 7, "scratch");
    // Eight zeroed bytes for seven read: the last one stays zero and ends the string for
    // EXPECT_STREQ.
    char back[8] = {};
    // The write left the file offset at 7, so a plain read would find nothing; pread names offset
    // 0 itself.
    ASSERT_EQ(::pread(file.get(), back, 7, 0), 7);
    EXPECT_STREQ(back, "scratch");
    EXPECT_EQ(file.Sync(), 0);
    // Counted while the descriptor is still open, so a name that vanished only on closing would
    // show up as a second entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "only plain.txt";
  }
  const struct {
    std::string folder;
    std::string description;
  } refusals[] = {
      {(dir / "missing").string(), "Path not found: '" + (dir / "missing").string() + "'"},
      {(dir / "plain.txt").string(), "Path not found: '" + (dir / "plain.txt").string() + "'"},
      {"", "Bad file name or number: the name is empty"},
  };
  for (const auto& c : refusals) {
    for (const bool temporary : {true, false}) {
      try {
        temporary ? FileDescriptor::OpenTemporaryIn(c.folder)
                  : FileDescriptor::OpenFolder(c.folder);
        ADD_FAILURE() << c.folder << " opened";
      } catch (const RunTimeError& e) {
        EXPECT_EQ(e.Description(), c.description) << c.folder;
        EXPECT_EQ(e.File(), c.folder);
      }
    }
  }
  EXPECT_TRUE(FileDescriptor::OpenFolder(dir.string()).IsOpen());
  fs::remove_all(dir);
}

// Syncing a file answers 0; a name that cannot be opened, the reason.
TEST(FileDescriptor, SyncToDiskSaysWhy) {
  const std::string file =
      (std::filesystem::temp_directory_path() / ("sync_" + std::to_string(getpid()))).string();
  std::ofstream(file) << "x";
  EXPECT_EQ(SyncToDisk(file), 0);
  std::filesystem::remove(file);
  EXPECT_EQ(SyncToDisk(file), ENOENT);
  // The file is already gone here, so its missing name gives ENOENT; were it still a plain file,
  // the path below it would give ENOTDIR.
  EXPECT_EQ(SyncToDisk(file + "/below"), ENOENT);
}

TEST(FileDescriptor, ClosesOnceAndHandsOver) {
  FileDescriptor file = FileDescriptor::OpenForReading("/dev/null");
  FileDescriptor moved = std::move(file);
  EXPECT_FALSE(file.IsOpen());
  ASSERT_TRUE(moved.IsOpen());
  EXPECT_EQ(moved.Close(), 0);
  EXPECT_EQ(moved.Close(), 0);  // nothing left to close
  EXPECT_FALSE(moved.IsOpen());
}

}  // namespace
