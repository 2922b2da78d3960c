/*
 * Checks that a file is replaced whole or not at all. Write collects the new content away from the
 * target, Commit puts it in place, KeepPartial saves it beside the target, and destruction without
 * either drops it. The fixture gives each test its own folder and removes it afterwards. Devices
 * and links are handled differently, and NamesSameFile is tested on several names of one file.
 */
#include "common/ReplacingFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/RunTimeError.h"

namespace {

namespace fs = std::filesystem;

class ReplacingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep parallel processes and the tests of one process in
    // separate folders.
    dir_ = fs::temp_directory_path() / ("replacing_file_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // A missing file reads as an empty string, just as an empty one does.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The names in the folder: no temporary file may be left behind.
  std::string Listing() const {
    std::string names;
    // The iteration order is unspecified, so a comparison is stable only while one name is
    // expected.
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names += entry.path().filename().string() + ";";
    }
    return names;
  }

  fs::path dir_;
};

TEST_F(ReplacingFileTest, CommitReplacesTheTargetWhole) {
  Put(Path("out.xml"), "old");
  ::chmod(Path("out.xml").c_str(), 0640);
  {
    ReplacingFile file(Path("out.xml"));
    file.Write("new ");
    EXPECT_EQ(Read(Path("out.xml")), "old");  // untouched until the commit
    file.Write("content");
    file.Commit();
  }
  EXPECT_EQ(Read(Path("out.xml")), "new content");
  EXPECT_EQ(Listing(), "out.xml;");
  struct stat info {};
  ASSERT_EQ(::stat(Path("out.xml").c_str(), &info), 0);
  // The mask drops the file type bits that stat puts in the same field.
  EXPECT_EQ(info.st_mode & 0777, 0640u);  // the old file's mode is kept
}

TEST_F(ReplacingFileTest, AFailedRunLeavesThePreviousFile) {
  Put(Path("out.xml"), "good");
  {
    ReplacingFile file(Path("out.xml"));
    file.Write("half");
  }  // neither committed nor kept
  EXPECT_EQ(Read(Path("out.xml")), "good");
  EXPECT_EQ(Listing(), "out.xml;");

  {
    ReplacingFile file(Path("out.xml"));
    file.Write("half");
    EXPECT_EQ(file.KeepPartial(), Path("out.xml") + ".partial");
  }
  EXPECT_EQ(Read(Path("out.xml")), "good");
  EXPECT_EQ(Read(Path("out.xml.partial")), "half");
}

TEST_F(ReplacingFileTest, ALinkStaysAndItsFileIsReplaced) {
  Put(Path("real.xml"), "old");
  // The link's target is relative to the link's own folder, not to the working directory.
  fs::create_symlink("real.xml", Path("link.xml"));
  ReplacingFile file(Path("link.xml"));
  file.Write("new");
  file.Commit();
  // Renaming over the link itself would have turned it into a plain file.
  EXPECT_TRUE(fs::is_symlink(Path("link.xml")));
  EXPECT_EQ(Read(Path("real.xml")), "new");
}

TEST_F(ReplacingFileTest, DevicesAreWrittenDirectly) {
  ReplacingFile null_device("/dev/null");
  null_device.Write("gone");
  null_device.Commit();
  // A device has no temporary file, so there is nothing to keep and no name to return.
  EXPECT_EQ(null_device.KeepPartial(), "");

  ReplacingFile full_device("/dev/full");
  try {
    // The error must come from Write itself; no Commit follows that could report it.
    full_device.Write("x");
    ADD_FAILURE() << "no error writing /dev/full";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Description(), "Disk full: '/dev/full'");
  }
}

TEST_F(ReplacingFileTest, OpenErrorsNameTheTarget) {
  fs::create_directories(Path("folder"));
  struct {
    std::string target;
    std::string description;
  } cases[] = {
      {"", "Bad file name or number: the name is empty"},
      {Path("folder"), "Bad file name or number: '" + Path("folder") + "' is a folder"},
      {Path("no/such/out.xml"), "Path not found: '" + Path("no/such/out.xml") + "'"},
  };
  for (const auto& c : cases) {
    try {
      ReplacingFile file(c.target);
      ADD_FAILURE() << c.target;
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.Description(), c.description);
    }
  }
}

TEST_F(ReplacingFileTest, SameFileWhateverThePath) {
  Put(Path("a.xml"), "a");
  Put(Path("b.xml"), "b");
  fs::create_symlink("a.xml", Path("link.xml"));
  fs::create_hard_link(Path("a.xml"), Path("hard.xml"));
  EXPECT_TRUE(NamesSameFile(Path("a.xml"), Path("a.xml")));
  EXPECT_TRUE(NamesSameFile(Path("a.xml"), (dir_ / "." / "a.xml").string()));
  EXPECT_TRUE(NamesSameFile(Path("a.xml"), Path("link.xml")));
  // A hard link resolves to its own path, so comparing resolved paths would not pass this; the
  // files themselves must be compared.
  EXPECT_TRUE(NamesSameFile(Path("a.xml"), Path("hard.xml")));
  EXPECT_FALSE(NamesSameFile(Path("a.xml"), Path("b.xml")));
  // A missing file gives false, not an error.
  EXPECT_FALSE(NamesSameFile(Path("a.xml"), Path("missing.xml")));
}

}  // namespace
