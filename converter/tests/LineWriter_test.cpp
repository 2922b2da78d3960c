#include "converter/LineWriter.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/RunTimeError.h"

namespace {

std::string Written(const std::function<void(LineWriter&)>& write) {
  std::string out;
  auto writer = LineWriter::ToMemory(&out);
  write(*writer);
  writer->Close();
  return out;
}

TEST(LineWriter, EndsEveryLineWithCrLf) {
  EXPECT_EQ(Written([](LineWriter& w) {
              w.WriteLine("<?xml version=\"1.0\"?>\r\n<RIZ2ARO>");
              w.Line("<A X=\"", XmlAttr{"1"}, "\"/>");
              w.WriteLine("");
            }),
            "<?xml version=\"1.0\"?>\r\n<RIZ2ARO>\r\n<A X=\"1\"/>\r\n\r\n");
}

TEST(LineWriter, EscapesWhatWouldBreakTheDocument) {
  struct {
    std::string_view value;
    std::string text, attr;
  } cases[] = {
      {"plain", "plain", "plain"},
      {"A&B", "A&amp;B", "A&amp;B"},
      {"a<b>c", "a&lt;b>c", "a&lt;b>c"},
      {"say \"hi\"", "say \"hi\"", "say &quot;hi&quot;"},
      {"x]]>y", "x]]&gt;y", "x]]>y"},
      {"it's", "it's", "it's"},
      {"tab\there", "tab\there", "tab\there"},
      {"bell\x07", "bell\xEF\xBF\xBD", "bell\xEF\xBF\xBD"},
      {"\xEF\xBF\xBF", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"\xC3\xBC\xE2\x82\xAC", "\xC3\xBC\xE2\x82\xAC", "\xC3\xBC\xE2\x82\xAC"},
      // Values are scanned eight bytes at a time: specials in a later word,
      // at a word's last byte and in the short tail, beside plain long values.
      {"2040125.75 13460098.40", "2040125.75 13460098.40", "2040125.75 13460098.40"},
      {"12345678&9", "12345678&amp;9", "12345678&amp;9"},
      {"1234567\x0B"
       "89",
       "1234567\xEF\xBF\xBD"
       "89",
       "1234567\xEF\xBF\xBD"
       "89"},
      {"left bank \"A\"", "left bank \"A\"", "left bank &quot;A&quot;"},
      {"abcdefghijklmnop]]>", "abcdefghijklmnop]]&gt;", "abcdefghijklmnop]]>"},
      {"0123456789\xEF\xBF\xBE", "0123456789\xEF\xBF\xBD", "0123456789\xEF\xBF\xBD"},
      {"Stra\xC3\x9F"
       "e\tand\r\nline",
       "Stra\xC3\x9F"
       "e\tand\r\nline",
       "Stra\xC3\x9F"
       "e\tand\r\nline"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written([&](LineWriter& w) { w.Line(XmlText{c.value}); }), c.text + "\r\n")
        << c.value;
    EXPECT_EQ(Written([&](LineWriter& w) { w.Line(XmlAttr{c.value}); }), c.attr + "\r\n")
        << c.value;
  }
}

// Short values are tested and copied as two words that overlap: a character
// to escape at every place of values of 1 to 20 bytes.
TEST(LineWriter, EscapesWhereverTheCharacterFalls) {
  for (size_t size = 1; size <= 20; ++size) {
    for (size_t at = 0; at < size; ++at) {
      std::string value(size, '7');
      value[at] = '&';
      std::string escaped = value;
      escaped.replace(at, 1, "&amp;");
      ASSERT_EQ(Written([&](LineWriter& w) { w.Line("<", XmlAttr{value}, ">"); }),
                "<" + escaped + ">\r\n");
      value[at] = '\x01';
      escaped = value;
      escaped.replace(at, 1, "\xEF\xBF\xBD");
      ASSERT_EQ(Written([&](LineWriter& w) { w.Line("<", XmlText{value}, ">"); }),
                "<" + escaped + ">\r\n");
    }
  }
}

TEST(LineWriter, ElementNames) {
  struct {
    std::string_view in, out;
  } cases[] = {
      {"FloodPlain", "FloodPlain"},
      {"Flow(cfs)", "Flow_cfs_"},
      {"1st", "_1st"},
      {"", "_"},
      {"\xC3\x9C"
       "berschrift",
       "\xC3\x9C"
       "berschrift"},
      {"a.b_c", "a.b_c"},
      {"(x", "_x"},
      {"A&B", "A_B"},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlElementName(c.in), c.out) << c.in;
}

TEST(LineWriter, WriteErrorsAreFailures) {
  auto writer = LineWriter::CreateFile("/dev/full");
  writer->WriteLine("<RIZ2ARO>");
  try {
    writer->Close();
    ADD_FAILURE() << "writing to /dev/full succeeded";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Number(), 61);
  }
}

// A write error of a buffer written before the last one is raised at once,
// and the writer stays failed: nothing is lost or kept half written.
TEST(LineWriter, WriteErrorsOfEarlierBuffersAreRaised) {
  auto writer = LineWriter::CreateFile("/dev/full");
  try {
    for (int i = 0; i < 100000; ++i) writer->Line("<Point X=\"", XmlAttr{"2040125.75"}, "\"/>");
    writer->Close();
    ADD_FAILURE() << "writing to /dev/full succeeded";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Number(), 61);
  }
  EXPECT_TRUE(writer->Failed());
  EXPECT_EQ(writer->KeepPartial(), "");
}

TEST(LineWriter, CreateErrors) {
  struct {
    std::string name;
    int number;
  } cases[] = {{"", 52}, {"/no/such/folder/out.xml", 76}};
  for (const auto& c : cases) {
    try {
      LineWriter::CreateFile(c.name);
      ADD_FAILURE() << c.name;
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.Number(), c.number) << c.name << ": " << e.Description();
    }
  }
}

}  // namespace
