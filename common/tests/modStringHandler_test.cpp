/*
 * Checks cutting and replacing, above all at the 16-bit limits. Both functions run through one
 * helper that first checks the limits and then visits the pieces, so ReplaceString is tested for
 * the same overflows and a failed split must leave the output vector alone. Lengths count in
 * characters, and a long text is measured only once a delimiter is found after the opening run.
 */
#include "common/modStringHandler.h"

#include <gtest/gtest.h>

#include "common/RunTimeError.h"

namespace {

struct SplitCase {
  std::string text;
  std::string delimiter;
  std::vector<std::string> pieces;
};

TEST(SplitString, CutsAtNonOverlappingOccurrences) {
  const SplitCase cases[] = {
      {"a,b,c", ",", {"a", "b", "c"}},
      {"a,b,", ",", {"a", "b", ""}},
      {",a", ",", {"", "a"}},
      {"", ",", {""}},
      {"aaa", "aa", {"", "a"}},
      {"ab", "abc", {"ab"}},
      {"aXbxc", "x", {"aXb", "c"}},
      {",,", ",", {"", "", ""}},
      {"a,,b", ",", {"a", "", "b"}},
      {"1, ctrl.xml", ",", {"1", " ctrl.xml"}},
      {"a\t\tb", "\t", {"a", "", "b"}},
      {"x::y::", "::", {"x", "y", ""}},
      {"\xC3\xBC|\xC3\xA4", "|", {"\xC3\xBC", "\xC3\xA4"}},
  };
  for (const auto& c : cases) {
    // Old content that must be gone after the call.
    std::vector<std::string> pieces{"stale"};
    int16_t count = SplitString(c.text, c.delimiter, pieces);
    EXPECT_EQ(count, static_cast<int16_t>(c.pieces.size())) << c.text;
    EXPECT_EQ(pieces, c.pieces) << c.text;
  }
}

TEST(SplitString, SixteenBitLimits) {
  const std::string long_text(40000, 'a');
  std::string with_delimiter = long_text;
  // Position 20000 is in range itself, but finding it makes the whole text be measured: 40000
  // characters, so Overflow.
  with_delimiter[20000] = ',';
  // Five opening delimiters give five empty pieces and the rest, six in all; none follows the run,
  // so the length is not checked.
  std::string leading_only = std::string(5, ',') + long_text;
  std::string many(32766, ',');  // 32767 pieces: the most there can be
  std::string too_many(32767, ',');
  std::string long_delimiter(32768, 'd');

  struct LimitCase {
    const char* what;
    std::string text;
    std::string delimiter;
    bool overflows;
    // Not used in rows that overflow.
    int16_t count;
  } cases[] = {
      {"40,000 characters without the delimiter", long_text, ",", false, 1},
      {"40,000 characters with one delimiter", with_delimiter, ",", true, 0},
      {"only leading delimiters in a long text", leading_only, ",", false, 6},
      {"32766 delimiters", many, ",", false, 32767},
      {"32767 delimiters", too_many, ",", true, 0},
      {"a delimiter of 32768 characters", "abc", long_delimiter, true, 0},
      {"an empty delimiter", "abc", "", true, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> pieces{"kept"};
    if (c.overflows) {
      try {
        SplitString(c.text, c.delimiter, pieces);
        ADD_FAILURE() << c.what << ": no overflow";
      } catch (const RunTimeError& e) {
        EXPECT_EQ(e.Number(), 6) << c.what;
        EXPECT_EQ(e.Description(), "Overflow") << c.what;
      }
      // SplitString swaps its result in only after the helper returns, so the exception leaves
      // this vector untouched.
      EXPECT_EQ(pieces, std::vector<std::string>{"kept"}) << c.what;
    } else {
      EXPECT_EQ(SplitString(c.text, c.delimiter, pieces), c.count) << c.what;
    }
  }
}

TEST(SplitString, CountsCharactersNotBytes) {
  // 20,000 two-byte characters: 40,000 bytes but within the 16-bit range.
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "\xC3\xA9";
  // 40002 bytes but 20002 characters, so the measuring that this comma triggers passes.
  text += ",x";
  std::vector<std::string> pieces;
  EXPECT_EQ(SplitString(text, ",", pieces), 2);
}

TEST(ReplaceString, ReplacesLeftToRight) {
  struct {
    // For example, aaa with find aa splits into an empty piece and a, which b joins to ba.
    std::string text, find, replacement, expected;
  } cases[] = {
      {"\t\t", "\t", "", ""},
      {"no tabs", "\t", "", "no tabs"},
      {"a\tb\tc", "\t", "", "abc"},
      {"aaaa", "aa", "b", "bb"},
      {"aaa", "aa", "b", "ba"},
      {"x-y", "-", "_", "x_y"},
      {"", "-", "_", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceString(c.text, c.find, c.replacement), c.expected) << c.text;
  }
}

TEST(ReplaceString, InheritsTheLimits) {
  std::string text(40000, 'a');
  EXPECT_EQ(ReplaceString(text, "\t", ""), text);
  // Opening tabs are removed without the length being checked.
  std::string leading_tabs = "\t\t" + text;
  EXPECT_EQ(ReplaceString(leading_tabs, "\t", ""), text);
  text[30000] = '\t';
  EXPECT_THROW(ReplaceString(text, "\t", ""), RunTimeError);
}

TEST(ReplaceString, LinearOnLongTexts) {
  // Quadratic copying would take minutes here; linear takes milliseconds.
  std::string text;
  for (int i = 0; i < 16000; ++i) text += "ab\t";
  std::string expected;
  for (int i = 0; i < 16000; ++i) expected += "ab";
  // 32700 bytes are 10900 whole groups of three, within the limit; two letters remain of each,
  // 21800.
  EXPECT_EQ(ReplaceString(text.substr(0, 32700), "\t", ""), expected.substr(0, 21800));
}

}  // namespace
