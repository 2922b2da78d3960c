#include "converter/LineReader.h"

#include <gtest/gtest.h>

#include "common/RunTimeError.h"
#include "converter/tests/ConverterTestAccess.h"

namespace {

std::vector<std::string> AllLines(std::string_view content) {
  auto reader = LineReader::FromMemory(content);
  std::vector<std::string> lines;
  while (!reader->AtEnd()) lines.emplace_back(reader->ReadLine());
  return lines;
}

TEST(LineReader, SplitsAtLfAndCrLf) {
  struct {
    std::string_view content;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\rb\n", {"a\rb"}},
      {"\xEF\xBB\xBFstart\n", {"start"}},
      {"\xEF\xBB\xBF", {}},
      {"x\xEF\xBB\xBF\n", {"x\xEF\xBB\xBF"}},
  };
  for (const auto& c : cases) EXPECT_EQ(AllLines(c.content), c.lines) << c.content;
}

TEST(LineReader, DecodesLinesThatAreNotUtf8FromWindows1252) {
  struct {
    std::string_view content;
    std::string line;
  } cases[] = {
      {"Stra\xC3\x9F" "e", "Stra\xC3\x9F" "e"},                 // valid UTF-8 stays
      {"Stra\xDF" "e", "Stra\xC3\x9F" "e"},                     // 1252 sharp s
      {"\x80 \x93q\x94", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},  // euro, quotes
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                         // overlong: not UTF-8
      {"Ufer der Rh\xF4ne, km 12", "Ufer der Rh\xC3\xB4ne, km 12"},  // past eight bytes
      {"PF 1, 2, 3, 4, 5, 6, 7 \xB0", "PF 1, 2, 3, 4, 5, 6, 7 \xC2\xB0"},  // in the tail
  };
  for (const auto& c : cases) {
    auto lines = AllLines(c.content);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.line) << c.content;
  }
}

TEST(LineReader, ReadingPastTheEndFails) {
  auto reader = LineReader::FromMemory("only\n");
  EXPECT_EQ(reader->ReadLine(), "only");
  EXPECT_EQ(reader->LineNumber(), 1);
  try {
    reader->ReadLine();
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Number(), 62);
  }
}

TEST(LineReader, FileLinesLongerThanTheBuffer) {
  std::string dir = MakeTempFolder("reader");
  std::string long_line(700000, 'x');
  std::string content = "first\r\n" + long_line + "\r\n";
  for (int i = 0; i < 50000; ++i) content += "line " + std::to_string(i) + "\n";
  content += "last";
  WriteFileBytes(dir + "/in.sdf", content);
  auto reader = LineReader::OpenFile(dir + "/in.sdf");
  EXPECT_EQ(reader->ReadLine(), "first");
  EXPECT_EQ(reader->ReadLine(), long_line);
  for (int i = 0; i < 50000; ++i) ASSERT_EQ(reader->ReadLine(), "line " + std::to_string(i));
  EXPECT_EQ(reader->ReadLine(), "last");
  EXPECT_TRUE(reader->AtEnd());
  EXPECT_EQ(reader->LineNumber(), 50003);
}

TEST(LineReader, OpenErrorsNameTheFile) {
  std::string dir = MakeTempFolder("open");
  struct {
    std::string name;
    int number;
  } cases[] = {
      {dir + "/missing.sdf", 53},
      {dir + "/no/such/folder/a.sdf", 76},
      {dir, 52},
  };
  for (const auto& c : cases) {
    try {
      LineReader::OpenFile(c.name);
      ADD_FAILURE() << c.name;
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.Number(), c.number) << c.name;
      EXPECT_NE(e.Description().find("'" + c.name + "'"), std::string::npos) << e.Description();
    }
  }
}

}  // namespace
