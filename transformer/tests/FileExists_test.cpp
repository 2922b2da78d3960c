/*
 * Checks FileExists in a temporary folder with a table of plain names and wildcard patterns, where
 * ordinary files and links to them count, but folders and hidden files do not.
 */
#include "quillcore/FileExists.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "transformer/tests/TestFiles.h"

namespace {

using FileExistsTest = InTempFolder;

TEST_F(FileExistsTest, MatchesOrdinaryFilesByPattern) {
  WriteFile("river.xml", "");
  WriteFile(".hidden.xml", "");
  // Brackets stand for themselves and are no character set: "data[1].csv" is found, while
  // "data1.csv" is not.
  WriteFile("data[1].csv", "");
  WriteFile("back\\slash.txt", "");
  std::filesystem::create_directory("folder.xml");
  std::filesystem::create_symlink("river.xml", "link.xml");
  // A link counts by what it leads to, so this one, without a target, does not exist.
  std::filesystem::create_symlink("nowhere.xml", "dangling.xml");
  struct {
    const char* name;
    bool exists;
  } cases[] = {
      {"river.xml", true},      {"./river.xml", true},      {"link.xml", true},
      {"r*.xml", true},         {"river.x?l", true},        {"*", true},
      {"data[1].csv", true},    {"data[1]*", true},         {"back\\slash.txt", true},
      {"", false},              {"missing.xml", false},     {"folder.xml", false},
      {".hidden.xml", false},   {".h*", false},             {"dangling.xml", false},
      {"data1.csv", false},     {"folder*", false},         {"river.xml ", false},
      {"nofolder/*.xml", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(c.name), c.exists) << c.name;
}

}  // namespace
