#include "quillcore/QuillCore.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <filesystem>
#include <vector>

#include "common/testing/RecordingUserInterface.h"
#include "quillcore/XmlDocument.h"
#include "transformer/tests/TestFiles.h"

namespace {

const char kSavedCopy[] = "<?xml version=\"1.0\"?>\n<copy><item>a</item><item>b</item></copy>\n";
const char kCopyText[] = "<?xml version=\"1.0\"?>\n<copy><item>a</item><item>b</item></copy>";

class QuillCoreTest : public InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    WriteFile("s.xml", kItemsSource);
    WriteFile("t.xsl", kTextStylesheet);
    WriteFile("d.xsl", kDocumentStylesheet);
  }
  RecordingUserInterface ui_;
  QuillCore core_{ui_};
};

TEST_F(QuillCoreTest, DocumentResultIsSavedAsDocument) {
  EXPECT_EQ(core_.XMLDocTrans2File("s.xml", "d.xsl", "out.xml"), kCopyText);
  EXPECT_EQ(ReadFile("out.xml"), kSavedCopy);
  EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(QuillCoreTest, TextResultIsWrittenWithCrLf) {
  EXPECT_EQ(core_.XMLDocTrans2File("s.xml", "t.xsl", " out.txt "), "a\nb");
  EXPECT_EQ(ReadFile("out.txt"), "a\nb\r\n");
  EXPECT_TRUE(ui_.boxes.empty());
}

// The output is written in the encoding that xsl:output names, for a document
// and for text; an empty text result is an empty line.
TEST_F(QuillCoreTest, OutputTakesTheStylesheetsEncoding) {
  WriteFile("u.xml", "<r>\xC3\xBC</r>");
  const char* const head =
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">";
  struct {
    std::string output, body, written;
  } cases[] = {
      {"method=\"xml\" encoding=\"ISO-8859-1\"", "<xsl:copy-of select=\"r\"/>",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>\xFC</r>\n"},
      {"method=\"text\" encoding=\"ISO-8859-1\"", "<xsl:value-of select=\"r\"/>", "\xFC\r\n"},
      {"method=\"text\" encoding=\"UTF-16LE\"", "<xsl:value-of select=\"r\"/>",
       std::string("\xFC\0\r\n", 4)},
      {"method=\"text\"", "<xsl:value-of select=\"nothing\"/>", "\r\n"},
  };
  for (const auto& c : cases) {
    WriteFile("e.xsl", std::string(head) + "<xsl:output " + c.output +
                           "/><xsl:template match=\"/\">" + c.body +
                           "</xsl:template></xsl:stylesheet>");
    core_.XMLDocTrans2File("u.xml", "e.xsl", "out");
    EXPECT_EQ(ReadFile("out"), c.written) << c.output;
  }
  EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(QuillCoreTest, EmptyTargetWritesNothing) {
  EXPECT_EQ(core_.XMLDocTrans2File("s.xml", "t.xsl", ""), "a\nb");
  EXPECT_TRUE(ui_.boxes.empty());

  EXPECT_EQ(core_.XMLDocTrans2File("s.xml", "d.xsl", "  "), "");
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text,
            "Quillmere.XMLDocTrans2File:52, Bad file name or number: the result is an XML "
            "document and no target file is named");
  EXPECT_EQ(ui_.boxes[0].kind, MsgKind::kFailure);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 3);
}

TEST_F(QuillCoreTest, FailuresAreReportedWithFileAndLine) {
  WriteFile("bad.xml", "<a>\n<b></a>\n");
  struct {
    const char *source, *stylesheet, *target, *report;
  } cases[] = {
      {"missing.xml", "t.xsl", "o.txt", "missing.xml does not exist."},
      {"s.xml", "nope.xsl", "o.txt", "nope.xsl does not exist."},
      {"bad.xml", "t.xsl", "o.txt",
       "Quillmere.XMLDocTrans2File:1001, XML document not loaded: bad.xml line 2: Opening and "
       "ending tag mismatch: b line 2 and a"},
      {"s.xml", "s.xml", "o.txt", "Quillmere.XMLDocTrans2File:1002, Stylesheet not valid: "},
      {"s.xml", "t.xsl", "nofolder/o.txt",
       "Quillmere.XMLDocTrans2File:76, Path not found: 'nofolder/o.txt'"},
  };
  for (const auto& c : cases) {
    RecordingUserInterface ui;
    QuillCore core(ui);
    EXPECT_EQ(core.XMLDocTrans2File(c.source, c.stylesheet, c.target), "") << c.report;
    ASSERT_EQ(ui.boxes.size(), 1u) << c.report;
    EXPECT_EQ(ui.boxes[0].text.rfind(c.report, 0), 0u) << ui.boxes[0].text;
    EXPECT_EQ(ui.boxes[0].kind, MsgKind::kFailure);
    EXPECT_EQ(ui.boxes[0].caption, "Quillmere");
    EXPECT_FALSE(std::filesystem::exists("o.txt"));
  }
}

// One control file with the cases a run must survive: a comment between jobs,
// attribute names in the wrong case, a missing source, a target with blanks,
// and two jobs writing the same target.
const char kControl[] =
    "<?xml version=\"1.0\"?>\n"
    "<XSLTControl>\n"
    "  <Other><Controls><Job XMLIN=\"s.xml\" XSLT=\"t.xsl\" XMLOUT=\"wrong.txt\"/></Controls>"
    "</Other>\n"
    "  <Controls>\n"
    "    <Job XMLIN=\"s.xml\" XSLT=\"t.xsl\" XMLOUT=\"first.txt\"/>\n"
    "    <!-- a comment between jobs -->\n"
    "    <Job xmlin=\"s.xml\" Xslt=\"t.xsl\" XMLOut=\"skipped.txt\"/>\n"
    "    <Job XMLIN=\"s.xml\" XSLT=\"t.xsl\" XMLOUT=\"  \"/>\n"
    "    <Job XMLIN=\"missing.xml\" XSLT=\"t.xsl\" XMLOUT=\"lost.txt\"/>\n"
    "    <Job XMLIN=\"s.xml\" XSLT=\"d.xsl\" XMLOUT=\" same.xml \"/>\n"
    "    <Job XMLIN=\"s.xml\" XSLT=\"t.xsl\" XMLOUT=\"same.xml\"/>\n"
    "  </Controls>\n"
    "  <Controls><Job XMLIN=\"s.xml\" XSLT=\"t.xsl\" XMLOUT=\"ignored.txt\"/></Controls>\n"
    "</XSLTControl>\n";

TEST_F(QuillCoreTest, ControlFileRunsEveryCompleteJob) {
  WriteFile("lost.txt", "old content");
  WriteFile("ctrl.xml", kControl);
  const std::string log = core_.TransformWithControlFileName("ctrl.xml");
  EXPECT_EQ(log,
            "*****first.txt*****\r\na\nb\r\n"
            "*****lost.txt*****\r\n\r\n"
            "*****same.xml*****\r\n" +
                std::string(kCopyText) +
                "\r\n"
                "*****same.xml*****\r\na\nb");
  EXPECT_EQ(ReadFile("first.txt"), "a\nb\r\n");
  // A failed job leaves its target as it was and keeps its output beside it.
  EXPECT_EQ(ReadFile("lost.txt"), "old content");
  EXPECT_EQ(ReadFile("lost.txt.partial"), "\r\n");
  EXPECT_EQ(ReadFile("same.xml"), "a\nb\r\n");
  for (const char* name : {"wrong.txt", "skipped.txt", "ignored.txt", " same.xml "}) {
    EXPECT_FALSE(std::filesystem::exists(name)) << name;
  }
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text,
            "missing.xml does not exist.\r\nlost.txt is left as it was; the job's output (an "
            "empty line) is in lost.txt.partial");
  EXPECT_EQ(ui_.notes,
            (std::vector<std::string>{
                "ctrl.xml: job 2 skipped: no XMLIN (found 'xmlin'; names are upper case), no XSLT "
                "(found 'Xslt'; names are upper case), no XMLOUT (found 'XMLOut'; names are upper "
                "case)",
                "ctrl.xml: job 3 skipped: XMLOUT is blank"}));
  EXPECT_TRUE(ui_.windows.empty());
}

TEST_F(QuillCoreTest, ShowFlagDecidesTheMessageWindow) {
  WriteFile("ctrl.xml",
            "<XSLTControl><Controls>"
            "<J XMLIN=\"s.xml\" XSLT=\"t.xsl\" XMLOUT=\" a.txt\"/>"
            "<J XMLIN=\"s.xml\" XSLT=\"./d.xsl\" XMLOUT=\"b.xml\"/>"
            "</Controls></XSLTControl>");
  WriteFile("empty.xml", "<XSLTControl><Controls/></XSLTControl>");
  WriteFile("none.xml", "<XSLTControl><Control/></XSLTControl>");
  struct {
    int16_t show;
    const char* control;
    bool shown;
    std::string text;
  } cases[] = {
      {1, "ctrl.xml", true,
       "Quillmere s.xml, t.xsl, a.txt\r\na\nb\r\n"
       "Quillmere s.xml, ./d.xsl, b.xml\r\n" +
           std::string(kCopyText)},
      {0, "ctrl.xml", false, ""},
      {2, "ctrl.xml", false, ""},
      {1, "empty.xml", true, ""},
      {1, "none.xml", false, ""},
  };
  for (const auto& c : cases) {
    RecordingUserInterface ui;
    QuillCore core(ui);
    core.iShow = c.show;
    core.TransformWithControlFileName(c.control);
    ASSERT_EQ(ui.windows.size(), c.shown ? 1u : 0u) << c.show << c.control;
    if (c.shown) {
      EXPECT_EQ(ui.windows[0].caption, "Quillmere");
      EXPECT_EQ(ui.windows[0].text, c.text);
      EXPECT_FALSE(ui.windows[0].modal);
    }
    EXPECT_TRUE(ui.boxes.empty());
  }
}

TEST_F(QuillCoreTest, UnreadableControlFileRunsNothingAndSaysWhy) {
  WriteFile("broken.xml", "<XSLTControl>\n<Controls>\n</XSLTControl>\n");
  struct {
    const char *name, *reason;
  } cases[] = {
      {"missing.xml", "File not found: 'missing.xml'"},
      {"broken.xml",
       "broken.xml line 3: Opening and ending tag mismatch: Controls line 2 and "
       "XSLTControl"},
      {"  ", ""},
  };
  for (const auto& c : cases) {
    core_.iShow = 1;
    EXPECT_EQ(core_.TransformWithControlFileName(c.name), "");
    EXPECT_EQ(core_.ControlFileError().rfind(c.reason, 0), 0u) << core_.ControlFileError();
  }
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_TRUE(ui_.windows.empty());
}

TEST_F(QuillCoreTest, UnwritableTargetStopsTheRunWithAReport) {
  WriteFile("ctrl.xml",
            "<XSLTControl><Controls>"
            "<J XMLIN=\"s.xml\" XSLT=\"t.xsl\" XMLOUT=\"a.txt\"/>"
            "<J XMLIN=\"s.xml\" XSLT=\"d.xsl\" XMLOUT=\"nofolder/b.xml\"/>"
            "<J XMLIN=\"s.xml\" XSLT=\"t.xsl\" XMLOUT=\"c.txt\"/>"
            "</Controls></XSLTControl>");
  EXPECT_EQ(core_.TransformWithControlFileName("ctrl.xml"), "*****a.txt*****\r\na\nb");
  // Said once: the run writes every target, the job itself none.
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text,
            "Quillmere.TransformWithControlDoc:76, Path not found: 'nofolder/b.xml'");
  EXPECT_FALSE(std::filesystem::exists("c.txt"));
}

TEST_F(QuillCoreTest, GetAttributeByNameMatchesTheQualifiedNameExactly) {
  WriteFile("j.xml", "<J xmlns:p=\"urn:p\" XMLIN=\"a\" xmlin=\"b\" p:XSLT=\"c\">text</J>");
  XmlDocument doc;
  ASSERT_TRUE(doc.Load("j.xml"));
  xmlNodePtr root = xmlDocGetRootElement(doc.Get());
  auto value = [&](const char* name) -> std::string {
    xmlAttrPtr attribute = QuillCore::GetAttributeByName(root, name);
    return attribute ? reinterpret_cast<const char*>(attribute->children->content) : "(none)";
  };
  EXPECT_EQ(value("XMLIN"), "a");
  EXPECT_EQ(value("xmlin"), "b");
  EXPECT_EQ(value("Xmlin"), "(none)");
  EXPECT_EQ(value("XSLT"), "(none)");
  EXPECT_EQ(value("p:XSLT"), "c");
  EXPECT_EQ(QuillCore::GetAttributeByName(nullptr, "XMLIN"), nullptr);
  EXPECT_EQ(QuillCore::GetAttributeByName(root->children, "XMLIN"), nullptr);
}

}  // namespace
