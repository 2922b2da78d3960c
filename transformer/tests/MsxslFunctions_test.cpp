// The extension functions of urn:schemas-microsoft-com:xslt, called from a
// stylesheet as users call them: each case an expression and its exact value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "common/testing/RecordingUserInterface.h"
#include "quillcore/QuillCore.h"
#include "transformer/tests/TestFiles.h"

namespace {

struct Case {
  const char* expression;
  const char* value;
};

const Case kCases[] = {
    // format-date: picture letters, English names, a default pattern, quoted text.
    {"msxsl:format-date('2000-02-16T15:56:00Z', 'dddd, MMMM d, yyyy')", "Wednesday, February 16, 2000"},
    {"msxsl:format-date('2000-02-16', 'ddd dd MMM yy')", "Wed 16 Feb 00"},
    {"msxsl:format-date('2024-02-29T23:59:59+05:30', 'M/d/y', 'en-US')", "2/29/24"},
    {"msxsl:format-date('2000-02-16')", "2/16/2000"},
    {"msxsl:format-date('2000-02-16', \"'Day' d 'of' MMMM, h:m\")", "Day 16 of February, h:m"},
    {"msxsl:format-date('2000-02-30', 'd')", ""},
    {"msxsl:format-date('15:56:00', 'd')", ""},
    {"msxsl:format-date('yesterday', 'd')", ""},
    // format-time: 12- and 24-hour clocks, AM/PM, times with and without a date.
    {"msxsl:format-time('2000-02-16T15:56:07Z', 'hh:mm:ss tt')", "03:56:07 PM"},
    {"msxsl:format-time('00:05:09', 'h:m:s t H HH')", "12:5:9 A 0 00"},
    {"msxsl:format-time('2000-02-16T12:00:00', 'h tt, dddd')", "12 PM, dddd"},
    {"msxsl:format-time('2000-02-16')", "12:00:00 AM"},
    {"msxsl:format-time('25:00:00', 'HH')", ""},
    // string-compare: letters without case first, then lower case first.
    {"msxsl:string-compare('a', 'B')", "-1"},
    {"msxsl:string-compare('b', 'a')", "1"},
    {"msxsl:string-compare('a', 'A')", "-1"},
    {"msxsl:string-compare('a', 'A', 'en-US', 'i')", "0"},
    {"msxsl:string-compare('a', 'A', '', 'u')", "1"},
    {"msxsl:string-compare('Ärger', 'ärger', '', 'i')", "0"},
    {"msxsl:string-compare('ab', 'a')", "1"},
    {"msxsl:string-compare('', '')", "0"},
    // utc: normalised to UTC with milliseconds; local times by the time zone (EST5 here).
    {"msxsl:utc('2000-02-16T15:56:00+02:00')", "2000-02-16T13:56:00.000"},
    {"msxsl:utc('2000-02-16T15:56:00.5Z')", "2000-02-16T15:56:00.500"},
    {"msxsl:utc('2000-12-31T23:30:00-01:00')", "2001-01-01T00:30:00.000"},
    {"msxsl:utc('2000-02-16T10:00:00')", "2000-02-16T15:00:00.000"},
    {"msxsl:utc('2000-02-16')", "2000-02-16T05:00:00.000"},
    {"msxsl:utc('not a date')", ""},
    // local-name and namespace-uri of a qualified name.
    {"msxsl:local-name('p:item')", "item"},
    {"msxsl:local-name('item')", "item"},
    {"msxsl:namespace-uri('p:item')", "urn:p"},
    {"msxsl:namespace-uri('xml:lang')", "http://www.w3.org/XML/1998/namespace"},
    {"msxsl:namespace-uri('q:item')", ""},
    {"msxsl:namespace-uri('item')", ""},
    // number: the schema's doubles, NaN for anything else.
    {"msxsl:number('1e3')", "1000"},
    {"msxsl:number(' -2.5 ')", "-2.5"},
    {"msxsl:number('.5')", "0.5"},
    {"msxsl:number('INF')", "Infinity"},
    {"msxsl:number('-INF')", "-Infinity"},
    {"msxsl:number('abc')", "NaN"},
    {"msxsl:number('1e')", "NaN"},
    // Schema types: answered as for untyped data.
    {"msxsl:type-is('http://www.w3.org/2001/XMLSchema', 'string')", "false"},
    {"concat('[', msxsl:type-local-name(), msxsl:type-namespace-uri(/), ']')", "[]"},
    {"msxsl:schema-info-available()", "false"},
    // node-set: result tree fragments, node sets, and now strings, numbers, booleans.
    {"count(msxsl:node-set($fragment)/a)", "2"},
    {"count(msxsl:node-set(//item))", "2"},
    {"concat(count(msxsl:node-set('abc')), string(msxsl:node-set('abc')))", "1abc"},
    {"string(msxsl:node-set(42))", "42"},
    {"string(msxsl:node-set(true()))", "true"},
    // Availability: every function above; a script's functions are not there.
    {"function-available('msxsl:format-date') and function-available('msxsl:format-time')", "true"},
    {"function-available('msxsl:string-compare') and function-available('msxsl:utc')", "true"},
    {"function-available('msxsl:local-name') and function-available('msxsl:namespace-uri')", "true"},
    {"function-available('msxsl:number') and function-available('msxsl:type-is')", "true"},
    {"function-available('msxsl:type-local-name') and "
     "function-available('msxsl:type-namespace-uri')", "true"},
    {"function-available('msxsl:schema-info-available') and function-available('msxsl:node-set')",
     "true"},
    {"function-available('msxsl:no-such')", "false"},
    {"function-available('u:twice')", "false"},
};

std::string Escaped(const std::string& expression) {
  std::string text;
  for (char c : expression) text += c == '"' ? std::string("&quot;") : std::string(1, c);
  return text;
}

class MsxslFunctions : public InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    const char* tz = std::getenv("TZ");
    if (tz != nullptr) old_tz_ = tz;
    had_tz_ = tz != nullptr;
    ::setenv("TZ", "EST5", 1);  // five hours west of UTC, no summer time
    ::tzset();
  }
  void TearDown() override {
    if (had_tz_) {
      ::setenv("TZ", old_tz_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
    InTempFolder::TearDown();
  }
  std::string old_tz_;
  bool had_tz_ = false;
};

TEST_F(MsxslFunctions, EachFunctionGivesItsExactValue) {
  std::ostringstream stylesheet;
  stylesheet << "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\""
                " xmlns:msxsl=\"urn:schemas-microsoft-com:xslt\" xmlns:p=\"urn:p\""
                " xmlns:u=\"urn:u\">\n<xsl:output method=\"text\"/>\n"
                "<msxsl:script language=\"JScript\" implements-prefix=\"u\">"
                "function twice(x) { return 2 * x; }</msxsl:script>\n"
                "<xsl:variable name=\"fragment\"><a>1</a><a>2</a></xsl:variable>\n"
                "<xsl:template match=\"/\">\n";
  for (const Case& c : kCases) {
    stylesheet << "<xsl:value-of select=\"" << Escaped(c.expression)
               << "\"/><xsl:text>&#10;</xsl:text>\n";
  }
  stylesheet << "</xsl:template>\n</xsl:stylesheet>\n";
  WriteFile("f.xsl", stylesheet.str());
  WriteFile("s.xml", kItemsSource);

  RecordingUserInterface ui;
  QuillCore core(ui);
  std::istringstream values(core.XMLDocTrans2File("s.xml", "f.xsl", ""));
  for (const Case& c : kCases) {
    std::string value;
    ASSERT_TRUE(std::getline(values, value)) << c.expression;
    EXPECT_EQ(value, c.value) << c.expression;
  }
  EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front().text;
  EXPECT_TRUE(ui.notes.empty());
}

// A call of a script's function is an error only where it is evaluated.
TEST_F(MsxslFunctions, ScriptCallsFailOnlyWhenEvaluated) {
  WriteFile("s.xml", kItemsSource);
  const std::string head =
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\""
      " xmlns:msxsl=\"urn:schemas-microsoft-com:xslt\" xmlns:u=\"urn:u\">\n"
      "<xsl:output method=\"text\"/>\n"
      "<msxsl:script implements-prefix=\"u\">function f() { return 'run'; }</msxsl:script>\n";
  const struct {
    const char* body;
    const char* result;
    const char* report;
  } cases[] = {
      {"<xsl:if test=\"function-available('u:f')\"><xsl:value-of select=\"u:f()\"/></xsl:if>"
       "guarded",
       "guarded", ""},
      {"<xsl:if test=\"false()\"><xsl:value-of select=\"u:f()\"/></xsl:if>never called",
       "never called", ""},
      {"<xsl:value-of select=\"u:f()\"/>", "",
       "Quillmere.XMLDocTrans2File:1003, Transformation failed: runtime error: file t.xsl line 5 "
       "element value-of: t.xsl line 3: the function u:f() is defined by a script element "
       "(urn:schemas-microsoft-com:xslt); scripts are never run"},
  };
  for (const auto& c : cases) {
    WriteFile("t.xsl", head + "<xsl:template match=\"/\">\n" + c.body +
                           "</xsl:template>\n</xsl:stylesheet>\n");
    RecordingUserInterface ui;
    QuillCore core(ui);
    EXPECT_EQ(core.XMLDocTrans2File("s.xml", "t.xsl", ""), c.result) << c.body;
    const std::string report = ui.boxes.empty() ? "" : ui.boxes[0].text;
    EXPECT_EQ(report.substr(0, std::string(c.report).size()), c.report) << c.body;
  }
}

}  // namespace
