#include "converter/LineGrammar.h"

#include <gtest/gtest.h>

#include "common/RunTimeError.h"

namespace {

ExportLine LineOf(std::string_view text) {
  ExportLine line;
  line.Set(text);
  return line;
}

TEST(LineGrammar, TrimsBlanksOnly) {
  struct {
    std::string_view in, out;
  } cases[] = {{"  a b  ", "a b"}, {"\tx\t", "\tx\t"}, {"   ", ""}, {"", ""}, {" \t ", "\t"}};
  for (const auto& c : cases) EXPECT_EQ(TrimBlanks(c.in), c.out) << c.in;
}

TEST(LineGrammar, LineKeys) {
  struct {
    std::string_view line, key;
  } cases[] = {
      {"Begin Header:", "BEGINHEADER:"},
      {"BEGIN HEADER:", "BEGINHEADER:"},
      {"begin-header:", "BEGINHEADER:"},
      {"BEGIN\tHEADER:", "BEGINHEADER:"},
      {"BEGIN HEADER: 1", "BEGINHEADER:1"},
      {"  End Cross-Sections:  ", "ENDCROSSSECTIONS:"},
      {"REACH: 3", "REACH:3"},
      {"E N D :", "END:"},
      {"# of Profiles", "OFPROFILES"},
      {"\t - # ", ""},
      {"a.b_c:\xC3\xBC", "A.B_C:\xC3\xBC"},
  };
  for (const auto& c : cases) EXPECT_EQ(LineOf(c.line).Key(), c.key) << c.line;
}

TEST(LineGrammar, KeyIsAnswersAsKeyDoes) {
  const std::string_view lines[] = {"End:", "E N D :", "END: 5", "END", "end:\t", "ENDX:",
                                    "10.5, 20.5", "", "#-\t", "End Cross-Sections:"};
  const std::string_view markers[] = {"END:", "ENDCROSSSECTIONS:", "END", "END:5", ""};
  for (std::string_view text : lines) {
    const std::string key(LineOf(text).Key());
    for (std::string_view marker : markers) {
      EXPECT_EQ(LineOf(text).KeyIs(marker), key == marker) << text << " / " << marker;
    }
  }
}

TEST(LineGrammar, KeyAndPointLines) {
  EXPECT_TRUE(LineOf("STATION: 1").IsKeyLine());
  EXPECT_TRUE(LineOf("10.5, 20.5").IsPointLine());
  EXPECT_TRUE(LineOf("   ").IsPointLine());
}

TEST(LineGrammar, FieldNamesValuesAndSectionKeys) {
  struct {
    std::string_view line, name, value, section_key;
  } cases[] = {
      {"Stream ID: 7", "STREAMID", "7", "STREAMID:"},
      {"STREAM-ID:North Fork", "STREAMID", "North Fork", "STREAMID:"},
      {"STREAM ID: A:B", "STREAMID", "A", "STREAMID:"},
      {"STREAM ID:", "STREAMID", "", "STREAMID:"},
      {"Surface Line: 7", "SURFACELINE", "7", "SURFACELINE:"},
      {":x", "", "x", ":"},
      {"DTM: C:\\Data\\dem", "DTM", "C", "DTM:"},
  };
  for (const auto& c : cases) {
    ExportLine line = LineOf(c.line);
    EXPECT_EQ(line.FieldName(), c.name) << c.line;
    EXPECT_EQ(line.FieldValue(), c.value) << c.line;
    EXPECT_EQ(line.SectionKey(), c.section_key) << c.line;
  }
}

TEST(LineGrammar, LinesWithoutColonOrText) {
  ExportLine no_colon = LineOf("SURFACE LINE");
  EXPECT_EQ(no_colon.SectionKey(), "SURFACELINE:");
  EXPECT_THROW(no_colon.FieldValue(), RunTimeError);

  ExportLine tab_only = LineOf("\t");
  EXPECT_EQ(tab_only.SectionKey(), ":");

  ExportLine empty = LineOf("   ");
  try {
    empty.FieldName();
    ADD_FAILURE() << "an empty line has no field name";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Number(), 9);
  }
  EXPECT_THROW(empty.SectionKey(), RunTimeError);
}

TEST(LineGrammar, CommaFields) {
  struct {
    std::string_view text;
    bool trim;
    std::vector<std::string_view> fields;
  } cases[] = {
      {"80.5, 100.0, 120.0", false, {"80.5", " 100.0", " 120.0"}},
      {"80.5, 100.0, 120.0", true, {"80.5", "100.0", "120.0"}},
      {"1, 2, , 4", true, {"1", "2", "", "4"}},
      {"a,", true, {"a", ""}},
      {"", true, {}},
      {" ", false, {" "}},
      {"A: 1, 2", true, {"A: 1", "2"}},
  };
  CommaFields fields;
  for (const auto& c : cases) {
    fields.Split(c.text, c.trim);
    ASSERT_EQ(fields.Count(), c.fields.size()) << c.text;
    for (size_t i = 0; i < c.fields.size(); ++i) EXPECT_EQ(fields[i + 1], c.fields[i]) << c.text;
    EXPECT_THROW(fields[c.fields.size() + 1], RunTimeError) << c.text;
  }
}

// Commas are found sixteen bytes at a time: one or two commas at every place
// of texts up to three blocks long, each block edge and overlap among them.
TEST(LineGrammar, CommaFieldsWhereverTheCommasFall) {
  CommaFields fields;
  for (size_t size = 1; size <= 40; ++size) {
    for (size_t first = 0; first < size; ++first) {
      for (size_t second = first; second < size; ++second) {
        std::string text(size, 'x');
        for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
        text[first] = text[second] = ',';
        std::vector<std::string_view> expected;
        std::string_view view(text);
        expected.push_back(view.substr(0, first));
        if (second != first) expected.push_back(view.substr(first + 1, second - first - 1));
        expected.push_back(view.substr(second + 1));
        fields.Split(text, false);
        ASSERT_EQ(fields.Count(), expected.size()) << text;
        for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(fields[i + 1], expected[i]) << text;
      }
    }
  }
}

TEST(LineGrammar, KeyOfLongTextWithTabOverflows) {
  std::string text(40000, 'A');
  EXPECT_EQ(LineOf(text).Key().size(), 40000u);
  text[100] = '\t';
  EXPECT_THROW(LineOf(text).Key(), RunTimeError);
  EXPECT_THROW(LineOf(text).KeyIs("END:"), RunTimeError);
}

TEST(LineGrammar, KeyOfTabsAtTheSixteenBitLimit) {
  // 32767 tabs are the shortest text whose tab removal passes the limits.
  std::string out;
  EXPECT_THROW(AppendNormalizedKey(std::string(32767, '\t'), true, out), RunTimeError);
  out.clear();
  AppendNormalizedKey(std::string(32766, '\t') + "a-b", true, out);
  EXPECT_EQ(out, "AB");
  out.clear();
  AppendNormalizedKey(std::string(32765, '\t') + "a", false, out);
  EXPECT_EQ(out, "a");
}

}  // namespace
