/*
 * Runs awkward file names through three functions and compares each result with a table: why a
 * name cannot be held, how it is shown, and how a message spells it. The last two differ for tab,
 * line end and DEL, which the shown text keeps and the message escapes.
 */
#include "mapping/project/XmlText.h"

#include <gtest/gtest.h>

namespace {

// Which names a project can hold as they are, and what the others are told
// by; what a shown text and a message make of each.
TEST(XmlText, NamesTextsAndMessages) {
  const struct {
    // A std::string rather than a char pointer, so that the name with a NUL inside keeps all its 5
    // bytes.
    std::string text;
    // Names the first bad byte alone, while the other columns escape the whole sequence: C0 AF is
    // reported as \xC0 but shown as \xC0\xAF.
    std::string problem;  // empty: none
    std::string shown, message;
  } cases[] = {
      {"depth_PF_1.tif", "", "depth_PF_1.tif", "depth_PF_1.tif"},
      {"depth_A&B <\"x\"> ]]> 'q'.tif", "", "depth_A&B <\"x\"> ]]> 'q'.tif",
       "depth_A&B <\"x\"> ]]> 'q'.tif"},
      {"depth_été_水.tif", "", "depth_été_水.tif", "depth_été_水.tif"},
      {"depth_\xF0\x9F\x8C\x8A.tif", "", "depth_\xF0\x9F\x8C\x8A.tif", "depth_\xF0\x9F\x8C\x8A.tif"},
      {"depth_a\x01" "b.tif", "holds the control character \\x01", "depth_a\\x01b.tif",
       "depth_a\\x01b.tif"},
      {"depth_tab\tx.tif", "holds the control character \\x09", "depth_tab\tx.tif",
       "depth_tab\\x09x.tif"},
      {"line\nend", "holds the control character \\x0A", "line\nend", "line\\x0Aend"},
      {"del\x7F", "holds the control character \\x7F", "del\x7F", "del\\x7F"},
      {std::string("nul\0x", 5), "holds the control character \\x00", "nul\\x00x", "nul\\x00x"},
      {"depth_caf\xE9.tif", "is not UTF-8 text (the byte \\xE9)", "depth_caf\\xE9.tif",
       "depth_caf\\xE9.tif"},
      {"cut \xC3", "is not UTF-8 text (the byte \\xC3)", "cut \\xC3", "cut \\xC3"},
      {"overlong \xC0\xAF", "is not UTF-8 text (the byte \\xC0)", "overlong \\xC0\\xAF",
       "overlong \\xC0\\xAF"},
      {"surrogate \xED\xA0\x80", "is not UTF-8 text (the byte \\xED)", "surrogate \\xED\\xA0\\x80",
       "surrogate \\xED\\xA0\\x80"},
      {"beyond \xF4\x90\x80\x80", "is not UTF-8 text (the byte \\xF4)",
       "beyond \\xF4\\x90\\x80\\x80", "beyond \\xF4\\x90\\x80\\x80"},
      {"not a char \xEF\xBF\xBF", "holds the character \\xEF\\xBF\\xBF, which XML cannot hold",
       "not a char \\xEF\\xBF\\xBF", "not a char \\xEF\\xBF\\xBF"},
  };
  for (const auto& c : cases) {
    // The escaped form keeps control characters and broken UTF-8 out of the test log.
    SCOPED_TRACE(c.message);
    EXPECT_EQ(FileNameProblem(c.text).value_or(""), c.problem);
    EXPECT_EQ(XmlShown(c.text), c.shown);
    EXPECT_EQ(EscapedForMessage(c.text), c.message);
  }
}

}  // namespace
