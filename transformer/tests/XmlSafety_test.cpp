// What documents and stylesheets may do: nothing beyond reading local files.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/testing/RecordingUserInterface.h"
#include "quillcore/QuillCore.h"
#include "quillcore/XmlDocument.h"
#include "transformer/tests/TestFiles.h"

namespace {

std::string TextStylesheet(const std::string& body, const std::string& namespaces = {}) {
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"" +
         namespaces + ">\n" + body + "\n<xsl:output method=\"text\"/>\n</xsl:stylesheet>\n";
}

// One engine and one recorder serve a whole test, so boxes pile up and options stay set from one
// Run to the next. GoogleTest builds a new fixture for each test, so neither carries over between
// tests.
class XmlSafety : public InTempFolder {
 protected:
  // The base class goes first: it makes the temporary folder current, and the names below are
  // relative to it.
  void SetUp() override {
    InTempFolder::SetUp();
    WriteFile("s.xml", kItemsSource);
    // entity.xml points an external entity at this file, so SECRET in that document's result would
    // show that it was read.
    WriteFile("secret.txt", "SECRET");
  }
  // Runs one job into out.txt and returns its result text.
  std::string Run(const std::string& source, const std::string& stylesheet) {
    WriteFile("job.xsl", stylesheet);
    return core_.XMLDocTrans2File(source, "job.xsl", "out.txt");
  }
  // Only the last box counts; with no box the text is empty, so a test can compare it without
  // checking first.
  std::string Report() const { return ui_.boxes.empty() ? "" : ui_.boxes.back().text; }

  // Declared before core_, which is initialised from it: members are built in this order and
  // destroyed in reverse, so the recorder outlives the engine.
  RecordingUserInterface ui_;
  QuillCore core_{ui_};
};

// The document() read and the exsl:document write fail while the transformation runs (1003); the
// network import fails earlier, with the stylesheet itself (1002).
TEST_F(XmlSafety, NetworkReadsAndFileWritesAreRefused) {
  struct {
    std::string stylesheet, report;
  } cases[] = {
      {TextStylesheet("<xsl:template match=\"/\">"
                      "<xsl:value-of select=\"document('http://127.0.0.1:9/x')\"/>"
                      "</xsl:template>"),
       "Quillmere.XMLDocTrans2File:1003, Transformation failed: runtime error: file job.xsl "
       "line 2 element value-of: Network file read for http://127.0.0.1:9/x refused"},
      {TextStylesheet("<xsl:template match=\"/\">"
                      "<exsl:document href=\"written.txt\" method=\"text\">x</exsl:document>"
                      "</xsl:template>",
                      " xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\""),
       "Quillmere.XMLDocTrans2File:1003, Transformation failed: runtime error: file job.xsl "
       "line 2 element document: File write for written.txt refused"},
      {TextStylesheet("<xsl:import href=\"http://127.0.0.1:9/x.xsl\"/>"
                      "<xsl:template match=\"/\">x</xsl:template>"),
       "Quillmere.XMLDocTrans2File:1002, Stylesheet not valid: error: Network file read for "
       "http://127.0.0.1:9/x.xsl refused"},
  };
  for (const auto& c : cases) {
    // Without this, a case that reports nothing would be compared with the message of the case
    // before it.
    ui_.boxes.clear();
    EXPECT_EQ(Run("s.xml", c.stylesheet), "");
    // Only the start is compared, so the report may go on after the expected text; a shorter
    // report still fails the comparison.
    EXPECT_EQ(Report().substr(0, c.report.size()), c.report);
    EXPECT_FALSE(std::filesystem::exists("written.txt"));
    EXPECT_FALSE(std::filesystem::exists("out.txt"));
  }
}

TEST_F(XmlSafety, ExternalEntitiesAndDtdsAreNotRead) {
  // x is external and i internal, so one run shows both: x leaves nothing before the bar, while i
  // expands to "inner".
  WriteFile("entity.xml",
            "<!DOCTYPE r [<!ENTITY x SYSTEM \"secret.txt\"><!ENTITY i \"inner\">]>\n"
            "<r>&x;|&i;</r>\n");
  // The document never mentions attribute `a`; its value can come only from this DTD.
  WriteFile("attrs.dtd", "<!ATTLIST r a CDATA \"SECRET\">");
  WriteFile("dtd.xml", "<!DOCTYPE r SYSTEM \"attrs.dtd\">\n<r>t</r>\n");
  // The brackets make missing pieces visible: "[|inner]" has no attribute value, and "[tSECRET]"
  // is the text "t" followed by the default from the DTD.
  const std::string stylesheet =
      TextStylesheet("<xsl:template match=\"/\">[<xsl:value-of select=\"r\"/>"
                     "<xsl:value-of select=\"r/@a\"/>]</xsl:template>");
  EXPECT_EQ(Run("entity.xml", stylesheet), "[|inner]");
  EXPECT_TRUE(ui_.boxes.empty()) << Report();
  // A document that needs its unread DTD is not loaded; reading local DTDs is
  // the user's choice, and external entities in the text stay unread then too.
  EXPECT_EQ(Run("dtd.xml", stylesheet), "");
  EXPECT_EQ(Report(),
            "Quillmere.XMLDocTrans2File:1001, XML document not loaded: dtd.xml line 2: element "
            "'r' relies on the default value of its attribute 'a', as the external DTD "
            "'attrs.dtd' declares it; DTDs are not read (use --load-dtd, or LOADDTD=\"1\" on the "
            "job, to read a local DTD)");
  // The option stays on for both runs below, so the second one tests entity.xml with DTD loading
  // allowed.
  core_.Options.load_dtd = true;
  ui_.boxes.clear();
  EXPECT_EQ(Run("dtd.xml", stylesheet), "[tSECRET]");
  EXPECT_EQ(Run("entity.xml", stylesheet), "[|inner]");
  EXPECT_TRUE(ui_.boxes.empty()) << Report();
}

// Documents whose entities expand far beyond their size: each is refused
// while it is parsed, before memory grows, naming the entity and the line.
std::string Repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

TEST_F(XmlSafety, EntityExpansionIsBounded) {
  // Repeated nested entities ("laughs"): about 300 KB that would expand to
  // gigabytes.
  std::string laughs =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE d [\n<!ENTITY l0 \"" + Repeated("lol", 1000) + "\">\n";
  // Each level is ten references to the one below: l0 is 3,000 bytes, l1 30,000, l2 300,000 and l3
  // 3,000,000. A single &l3; in the body is thus already past the limit.
  for (int level = 1; level <= 8; ++level) {
    laughs += "<!ENTITY l" + std::to_string(level) + " \"" +
              Repeated("&l" + std::to_string(level - 1) + ";", 10) + "\">\n";
  }
  laughs += "]>\n<d>" + Repeated("&l3;", 50000) + "</d>\n";
  ASSERT_GT(laughs.size(), 200000u);
  const std::string dtd_end = "\">]>\n";
  const std::string flat = "<!DOCTYPE d [<!ENTITY a \"" + Repeated("x", 100000) + dtd_end;
  // Entity a holds 8,000 bytes of markup and b a hundred times that, 800,000, so the bound is also
  // tried on entities that contain elements.
  const std::string nested_elements = "<!DOCTYPE d [<!ENTITY a \"" + Repeated("<x>l</x>", 1000) +
                                      "\">\n<!ENTITY b \"" + Repeated("&a;", 100) + dtd_end;
  std::string chain = "<!DOCTYPE d [<!ENTITY e0 \"x\">\n";
  for (int level = 1; level <= 60; ++level) {
    chain += "<!ENTITY e" + std::to_string(level) + " \"&e" + std::to_string(level - 1) + ";\">\n";
  }
  const std::string refused =
      " refused: the entities expand to more than 5 times the text read "
      "(beyond 1000000 bytes)";
  struct {
    std::string document, report;
  } cases[] = {
      {laughs, "laughs.xml line 13: entity 'l3'" + refused},
      {flat + "<d>" + Repeated("&a;", 40000) + "</d>", "laughs.xml line 2: entity 'a'" + refused},
      {flat + "<d>" + Repeated("<e v=\"&a;&a;&a;&a;\"/>", 4000) + "</d>",
       "laughs.xml line 2: entity 'a'" + refused},
      {nested_elements + "<d>" + Repeated("&b;", 20000) + "</d>",
       "laughs.xml line 3: entity 'b'" + refused},
      {"<!DOCTYPE d [<!ATTLIST e v CDATA \"" + Repeated("x", 100000) + dtd_end + "<d>" +
           Repeated("<e/>", 20000) + "</d>",
       "laughs.xml line 2: attribute 'v' of element 'e' refused: its default values expand to "
       "more than 5 times the text read (beyond 1000000 bytes)"},
      {chain + "]>\n<d>&e60;</d>",
       "laughs.xml line 63: entity 'e60' refused: entities nested "
       "more than 40 deep"},
  };
  // The result is the number of characters in the expanded text, so an accepted document shows by
  // its length that nothing was cut.
  const std::string stylesheet = TextStylesheet(
      "<xsl:template match=\"/\"><xsl:value-of select=\"string-length(.)\"/>"
      "</xsl:template>");
  for (const auto& c : cases) {
    ui_.boxes.clear();
    WriteFile("laughs.xml", c.document);
    EXPECT_EQ(Run("laughs.xml", stylesheet), "");
    EXPECT_EQ(Report(), "Quillmere.XMLDocTrans2File:1001, XML document not loaded: " + c.report);
    // Holds only while no job of this test has succeeded; the accepted documents below do write
    // out.txt, so they have to come after this loop.
    EXPECT_FALSE(std::filesystem::exists("out.txt"));
  }

  // Entities used within the bound: declared but unused, a megabyte of
  // expansion from any document, and more from a larger one.
  struct {
    // The first body uses no entity. The second expands to 900,000 bytes, more than 5 times its
    // roughly 100,000 but below 1,000,000. The third expands to 2,000,000, within 5 times its
    // roughly 500,000; its 400,000 spaces count in the length because they share a text node with
    // the x's.
    std::string document, length;
  } accepted[] = {
      {laughs.substr(0, laughs.find("<d>")) + "<d>x</d>", "1"},
      {flat + "<d>" + Repeated("&a;", 9) + "</d>", "900000"},
      {flat + "<d>" + Repeated(" ", 400000) + Repeated("&a;", 20) + "</d>", "2400000"},
  };
  ui_.boxes.clear();
  for (const auto& c : accepted) {
    WriteFile("fine.xml", c.document);
    EXPECT_EQ(Run("fine.xml", stylesheet), c.length);
  }
  EXPECT_TRUE(ui_.boxes.empty()) << Report();
}

TEST_F(XmlSafety, LocalDocumentsAndImportsAreRead) {
  std::filesystem::create_directory("lib");
  // document() resolves a relative name against the stylesheet that contains the call, so
  // "../s.xml" in lib/base.xsl is the s.xml of the test folder.
  WriteFile("lib/base.xsl",
            TextStylesheet("<xsl:template name=\"count\">"
                           "<xsl:value-of select=\"count(document('../s.xml')//item)\"/>"
                           "</xsl:template>"));
  // Passes only if the import and the document() call inside it both work; 2 is the number of
  // items in s.xml.
  EXPECT_EQ(Run("s.xml", TextStylesheet("<xsl:import href=\"lib/base.xsl\"/>"
                                        "<xsl:template match=\"/\"><xsl:call-template "
                                        "name=\"count\"/></xsl:template>")),
            "2");
  EXPECT_TRUE(ui_.boxes.empty()) << Report();
}

TEST_F(XmlSafety, ScriptIsNeverRunAndOnlyACallOfItFails) {
  // Both values start with a space, as TextStylesheet needs. The prefix u is the one the script
  // element claims for its functions.
  const std::string ns = " xmlns:msxsl=\"urn:schemas-microsoft-com:xslt\" xmlns:u=\"urn:u\"";
  const std::string script =
      "<msxsl:script language=\"JScript\" implements-prefix=\"u\">function f(){}</msxsl:script>";
  // Guarded as stylesheets for several processors are: the fallback runs.
  EXPECT_EQ(Run("s.xml", TextStylesheet(script +
                                        "<xsl:template match=\"/\"><xsl:choose><xsl:when "
                                        "test=\"function-available('u:f')\"><xsl:value-of "
                                        "select=\"u:f()\"/></xsl:when><xsl:otherwise>fallback"
                                        "</xsl:otherwise></xsl:choose></xsl:template>",
                                        ns)),
            "fallback");
  EXPECT_TRUE(ui_.boxes.empty()) << Report();

  // The same script with no function-available guard: now the call is evaluated and the job fails,
  // whereas the script element alone did no harm above.
  EXPECT_EQ(Run("s.xml", TextStylesheet(script +
                                        "<xsl:template match=\"/\"><xsl:value-of "
                                        "select=\"u:f()\"/></xsl:template>",
                                        ns)),
            "");
  // rfind with position 0 matches only at the start, so this checks the beginning of the report
  // and leaves the rest open.
  EXPECT_EQ(Report().rfind("Quillmere.XMLDocTrans2File:1003, Transformation failed: runtime error: "
                           "file job.xsl line 2 element value-of: job.xsl line 2: the function "
                           "u:f() is defined by a script element "
                           "(urn:schemas-microsoft-com:xslt); scripts are never run",
                           0),
            0u)
      << Report();
  EXPECT_EQ(ReadFile("out.txt"), "fallback\r\n");  // the failed job left it as it was
}

TEST_F(XmlSafety, BlankTextIsDroppedUnlessPreserved) {
  // Blank text goes from r, stays in b and c, and goes again in d, where "default" ends the
  // preserving. That leaves r two children (a, b) and b five (text, c, text, d, text), the "2 5"
  // counted at the end of the test.
  WriteFile("blank.xml",
            "<r>\n  <a> x </a>\n  <b xml:space=\"preserve\">\n    <c> </c>\n"
            "    <d xml:space=\"default\"> <e/> </d>\n  </b>\n</r>\n");
  // Loaded without the engine, with the default Kind::kData, so the serialised tree shows exactly
  // which text nodes remain.
  XmlDocument doc;
  ASSERT_TRUE(doc.Load("blank.xml"));
  EXPECT_EQ(doc.Xml(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r><a> x </a><b xml:space=\"preserve\">\n"
            "    <c> </c>\n    <d xml:space=\"default\"><e/></d>\n  </b></r>\n");

  // Comments, processing instructions, entity content and CDATA beside blank
  // text: only whole whitespace-only text nodes go.
  WriteFile("mixed.xml",
            "<!DOCTYPE r [\n<!ENTITY rows \"<x/>  <y/>\">\n<!ENTITY word \"  w\">\n]>\n"
            "<r>\n  <!-- c -->\n  <?pi data?>\n  <a>&rows;</a>\n"
            "  <b xml:space=\"preserve\">&rows;  <!-- k -->  </b>\n"
            "  <t>  &word;</t>\n  <u><![CDATA[  ]]></u>\n  <v>  <![CDATA[x]]></v>\n</r>\n");
  XmlDocument mixed;
  ASSERT_TRUE(mixed.Load("mixed.xml"));
  // The same &rows; loses its inner spaces in a and keeps them in b. In t the two spaces before
  // &word; join the entity's own two, giving four before the w. The blank CDATA in u is dropped
  // like other blank text, while in v the spaces stay because they join the x.
  EXPECT_EQ(mixed.Xml(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE r [\n"
            "<!ENTITY rows \"<x/>  <y/>\">\n<!ENTITY word \"  w\">\n]>\n"
            "<r><!-- c --><?pi data?><a><x/><y/></a>"
            "<b xml:space=\"preserve\"><x/>  <y/>  <!-- k -->  </b>"
            "<t>    w</t><u/><v>  x</v></r>\n");

  // A stylesheet keeps its own blank text where XSLT keeps it (xsl:text).
  EXPECT_EQ(Run("blank.xml", TextStylesheet("<xsl:template match=\"/\"><xsl:value-of "
                                            "select=\"count(r/node())\"/><xsl:text> </xsl:text>"
                                            "<xsl:value-of select=\"count(r/b/node())\"/>"
                                            "</xsl:template>")),
            "2 5");
}

}  // namespace
