#include "converter/LineReader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "common/FileDescriptor.h"
#include "common/RunTimeError.h"
#include "converter/tests/ConverterTestAccess.h"

namespace {

std::vector<std::string> AllLines(std::string_view content) {
  auto reader = LineReader::FromMemory(content);
  std::vector<std::string> lines;
  while (!reader->AtEnd()) lines.emplace_back(reader->ReadLine());
  return lines;
}

TEST(LineReader, SplitsAtLfCrLfAndLoneCr) {
  struct {
    std::string_view content;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\rb\n", {"a", "b"}},
      {"a\rb\rc", {"a", "b", "c"}},
      {"a\r", {"a"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\r\n\r\n", {"", ""}},
      {"\xEF\xBB\xBF\rx", {"", "x"}},
      {"\xEF\xBB\xBFstart\n", {"start"}},
      {"\xEF\xBB\xBF", {}},
      {"x\xEF\xBB\xBF\n", {"x\xEF\xBB\xBF"}},
  };
  for (const auto& c : cases) EXPECT_EQ(AllLines(c.content), c.lines) << c.content;
}

// Line ends found eight bytes at a time, wherever they fall: every split of
// short texts over a small alphabet agrees with the rule read byte by byte.
TEST(LineReader, SplitsLikeTheRuleReadByteByByte) {
  std::mt19937 random(14);
  const char alphabet[] = {'a', '\r', '\n', ' ', '\t'};
  for (int round = 0; round < 3000; ++round) {
    std::string content(random() % 40, 'a');
    for (char& c : content) c = alphabet[random() % std::size(alphabet)];
    std::vector<std::string> expected;
    std::string line;
    for (size_t i = 0; i < content.size(); ++i) {
      if (content[i] != '\r' && content[i] != '\n') {
        line += content[i];
        continue;
      }
      if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
      expected.push_back(line);
      line.clear();
    }
    if (!line.empty()) expected.push_back(line);
    ASSERT_EQ(AllLines(content), expected) << content;
  }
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

// The line end and the bytes above 0x7F are found in one pass, sixteen bytes
// at a time: a Windows-1252 byte at every place of a line, and a plain line
// beside it sharing its blocks, are each decoded as their own.
TEST(LineReader, DecodesWhereverTheHighByteFalls) {
  for (size_t size = 1; size <= 40; ++size) {
    for (size_t at = 0; at < size; ++at) {
      std::string plain(size, 'p');
      std::string high = plain;
      high[at] = '\xB0';
      std::string decoded = plain;
      decoded.replace(at, 1, "\xC2\xB0");
      const std::vector<std::string> expected = {plain, decoded, plain};
      ASSERT_EQ(AllLines(plain + "\r\n" + high + "\n" + plain), expected) << size << " " << at;
    }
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

// Reads of a file take kBufferBytes at a time: a CR as the last byte of one
// read and the LF as the first of the next are still one line end, whether the
// line fills the buffer (which then grows) or the next read tops it up.
TEST(LineReader, CrLfSplitBetweenTwoReads) {
  const size_t edge = LineReader::kBufferBytes;
  struct {
    const char* name;
    std::vector<std::string> lines;
    std::string separator;
  } cases[] = {
      {"CR LF across the edge, full buffer", {std::string(edge - 1, 'a'), "next"}, "\r\n"},
      {"CR LF across the edge, after a line", {"x", std::string(edge - 3, 'b'), "next"}, "\r\n"},
      {"lone CR at the edge", {std::string(edge - 1, 'c'), "next"}, "\r"},
      {"CR LF just inside", {std::string(edge - 2, 'd'), "next"}, "\r\n"},
      {"CR LF just past", {std::string(edge, 'e'), "next"}, "\r\n"},
  };
  std::string dir = MakeTempFolder("split");
  for (const auto& c : cases) {
    std::string content;
    for (const std::string& line : c.lines) content += line + c.separator;
    WriteFileBytes(dir + "/in.sdf", content);
    auto reader = LineReader::OpenFile(dir + "/in.sdf");
    std::vector<std::string> lines;
    while (!reader->AtEnd()) lines.emplace_back(reader->ReadLine());
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

// A reader over a descriptor whose first bytes the caller already read reads
// what a reader of the whole input reads, wherever those bytes end.
TEST(LineReader, FirstBytesReadByTheCallerComeFirst) {
  const std::string content =
      "\xEF\xBB\xBF"
      "BEGIN HEADER:\r\nTITLE: Caf\xE9\r\n\r\nEND HEADER:\r\n";
  const std::vector<std::string> expected = {"BEGIN HEADER:", "TITLE: Caf\xC3\xA9", "",
                                             "END HEADER:"};
  std::string dir = MakeTempFolder("first-bytes");
  WriteFileBytes(dir + "/in.sdf", content);
  // Inside the byte-order mark, inside a CR LF, in a line, at the end.
  for (size_t split : {0ul, 2ul, 17ul, 20ul, content.size()}) {
    FileDescriptor file = FileDescriptor::OpenForReading(dir + "/in.sdf");
    ASSERT_EQ(::lseek(file.get(), static_cast<off_t>(split), SEEK_SET),
              static_cast<off_t>(split));
    auto reader = LineReader::FromDescriptor(std::move(file), "in.sdf", content.substr(0, split));
    std::vector<std::string> lines;
    while (!reader->AtEnd()) lines.emplace_back(reader->ReadLine());
    EXPECT_EQ(lines, expected) << split;
  }
}

// A line of at most kMaxLineBytes is read; one byte more is an Overflow that
// names the line and the file, from a file as from memory.
TEST(LineReader, LinesAreBounded) {
  const size_t limit = LineReader::kMaxLineBytes;
  const std::string at_limit(limit, 'x');
  const std::string past_limit(limit + 1, 'x');
  struct {
    const char* name;
    std::string content;
    long lines_read;  // before the error, or all lines when there is none
    bool fails;
  } cases[] = {
      {"at the limit, LF", "first\n" + at_limit + "\nlast\n", 3, false},
      {"at the limit, CR LF", "first\r\n" + at_limit + "\r\nlast", 3, false},
      {"at the limit, no line end", "first\n" + at_limit, 2, false},
      {"past the limit, LF", "first\n" + past_limit + "\nlast\n", 1, true},
      {"past the limit, CR", "first\r" + past_limit + "\r", 1, true},
      {"past the limit, no line end", "first\n" + past_limit, 1, true},
      {"no line end at all", std::string(2 * limit, '\0'), 0, true},
      // Windows-1252 text takes up to three bytes a byte in UTF-8.
      {"decoded at the limit", "first\n" + std::string(limit / 3, '\x80') + "x\n", 2, false},
      {"decoded past the limit", "first\n" + std::string(limit / 2 + 1, '\xE9') + "\n", 1, true},
  };
  std::string dir = MakeTempFolder("bounded");
  for (const auto& c : cases) {
    WriteFileBytes(dir + "/in.bin", c.content);
    std::unique_ptr<LineReader> readers[] = {LineReader::OpenFile(dir + "/in.bin"),
                                             LineReader::FromMemory(c.content, dir + "/in.bin")};
    for (auto& reader : readers) {
      try {
        while (!reader->AtEnd()) reader->ReadLine();
        EXPECT_FALSE(c.fails) << c.name;
      } catch (const RunTimeError& e) {
        EXPECT_TRUE(c.fails) << c.name << ": " << e.Description();
        EXPECT_EQ(e.Number(), RunTimeError::kOverflow) << c.name;
        EXPECT_EQ(e.Description(), "Overflow: line " + std::to_string(c.lines_read + 1) + " of '" +
                                       dir + "/in.bin' is longer than 16 MiB: not a text export file?")
            << c.name;
      }
      EXPECT_EQ(reader->LineNumber(), c.lines_read) << c.name;
    }
  }
}

TEST(LineReader, ADeviceWithoutLineEndsStopsAtTheLimit) {
  auto reader = LineReader::OpenFile("/dev/zero");
  try {
    reader->ReadLine();
    ADD_FAILURE() << "a line was read from /dev/zero";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Description(),
              "Overflow: line 1 of '/dev/zero' is longer than 16 MiB: not a text export file?");
  }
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
