// How a job may be told more: top-level parameters (command line, control
// file, C++), local external DTDs, and whitespace kept as it is.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "common/testing/RecordingUserInterface.h"
#include "quillcore/QuillCore.h"
#include "transformer/tests/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// What one run of the program left behind: its exit status, or -1 if it did not exit normally, and
// the full text of both output streams.
struct Outcome {
  int status;
  std::string out, err;
};

// The command goes through the shell, so `args` must carry its own shell quoting; the program's
// path is quoted here. Both streams are redirected into the test's current folder, and the next
// run overwrites them, so they are read back at once.
Outcome RunQuillmere(const std::string& args) {
  const std::string command = std::string("QUILLMERE_UI=console '") + QUILLMERE_EXE + "' " + args +
                              " >stdout.txt 2>stderr.txt";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not an exit code; the code can be taken from it only after
  // a normal exit.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile("stdout.txt"),
          ReadFile("stderr.txt")};
}

// Only the last line ends in "\r\n": that ending is added when the result is written to the
// target, while the inner line ends belong to the result itself.
const char kReportText[] =
    "Flood study for Cedar Creek Watershed District\n"
    "s1 Hydrology (final)\n"
    "s2 Hydraulics (draft)\n"
    "by id: Hydraulics\r\n";

// Closes each load error that arises while DTDs are not read. The message for a DTD that was asked
// for but is absent is worded differently.
const char kDtdHint[] =
    "; DTDs are not read (use --load-dtd, or LOADDTD=\"1\" on the job, to read a local DTD)";

class JobOptions : public InTempFolder {
 protected:
  // The base class goes first because the copies and s.xml are given relative names, which must
  // land in the temporary folder.
  void SetUp() override {
    InTempFolder::SetUp();
    for (const char* name : {"report.xml", "report.dtd", "report.xsl"}) {
      fs::copy_file(fs::path(TEST_DATA_DIR) / "dtd" / name, name);
    }
    WriteFile("s.xml", kItemsSource);
  }
};

// The report fixture needs its DTD for an entity, a default attribute and an
// ID: without it the job fails naming the DTD and writes nothing; with the
// option (or the job attribute) it gives what xsltproc gives.
TEST_F(JobOptions, ExternalDtdIsAnErrorUnlessLocalDtdsAreRead) {
  Outcome run = RunQuillmere("0,report.xml,report.xsl,r.txt");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Quillmere.XMLDocTrans2File:1001, XML document not loaded: report.xml line 4: entity "
            "'org' is declared in the external DTD 'report.dtd'" + std::string(kDtdHint) + "\n");
  EXPECT_FALSE(fs::exists("r.txt"));

  run = RunQuillmere("--load-dtd 0,report.xml,report.xsl,r.txt");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile("r.txt"), kReportText);

  // Asked for and not there: the entity is still not lost silently.
  fs::rename("report.dtd", "elsewhere.dtd");
  // With the option on and the DTD gone, the load must still fail. Only part of the message is
  // compared, so the rest of its wording is not fixed by this test.
  run = RunQuillmere("--load-dtd 0,report.xml,report.xsl,r.txt");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("report.xml line 4: entity 'org' is not declared: the external DTD "
                         "'report.dtd' could not be read or lacks it"),
            std::string::npos)
      << run.err;
  // The text is that of the earlier good run: a failing job leaves an existing target as it was.
  EXPECT_EQ(ReadFile("r.txt"), kReportText);
  // Put back because the control file job below reads it.
  fs::rename("elsewhere.dtd", "report.dtd");

  WriteFile("ctrl.xml",
            "<XSLTControl><Controls>"
            "<Job XMLIN=\"report.xml\" XSLT=\"report.xsl\" XMLOUT=\"c.txt\" LOADDTD=\"1\"/>"
            "</Controls></XSLTControl>");
  // No --load-dtd on this command line, so the DTD can only be read because of the job's LOADDTD
  // attribute.
  run = RunQuillmere("0,ctrl.xml");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile("c.txt"), kReportText);
}

TEST_F(JobOptions, WhatADocumentTakesFromItsDtdIsFound) {
  WriteFile("t.xsl",
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
            "<xsl:output method=\"text\"/><xsl:template match=\"/\">[<xsl:value-of "
            "select=\"report\"/>]</xsl:template></xsl:stylesheet>");
  // The same bare section element fails under report.dtd, which gives status a default, but passes
  // under missing.dtd, where no declaration can be found. In the last row the document's own
  // ATTLIST supplies the default, and in XML it takes precedence over an external declaration of
  // the same attribute.
  struct {
    const char* document;
    const char* report;  // empty: the job runs
  } cases[] = {
      {"<!DOCTYPE report SYSTEM \"report.dtd\">\n<report><section id=\"a\" status=\"x\"/>"
       "</report>",
       "doc.xml line 2: attribute 'id' of element 'section' is an ID, as the external DTD "
       "'report.dtd' declares it"},
      {"<!DOCTYPE report SYSTEM \"report.dtd\">\n<report>\n<section/></report>",
       "doc.xml line 3: element 'section' relies on the default value of its attribute "
       "'status', as the external DTD 'report.dtd' declares it"},
      {"<!DOCTYPE report SYSTEM \"http://example.invalid/r.dtd\">\n<report>&org;</report>",
       "doc.xml line 2: entity 'org' is declared in the external DTD "
       "'http://example.invalid/r.dtd'"},
      // Nothing taken from the DTD, or everything declared in the document itself.
      {"<!DOCTYPE report SYSTEM \"report.dtd\">\n<report><title>t</title></report>", ""},
      {"<!DOCTYPE report SYSTEM \"missing.dtd\">\n<report><section/></report>", ""},
      {"<!DOCTYPE report SYSTEM \"report.dtd\" [<!ATTLIST section status CDATA \"own\">]>\n"
       "<report><section status=\"x\"/><section/></report>",
       ""},
  };
  for (const auto& c : cases) {
    WriteFile("doc.xml", c.document);
    // A fresh recorder and engine for each row, so that boxes[0] can only come from this document.
    RecordingUserInterface ui;
    QuillCore core(ui);
    core.XMLDocTrans2File("doc.xml", "t.xsl", "o.txt");
    const std::string expected =
        *c.report == '\0' ? ""
                          : "Quillmere.XMLDocTrans2File:1001, XML document not loaded: " +
                                std::string(c.report) + kDtdHint;
    // No box counts as an empty text, which is how a row with an empty report shows that its job
    // ran without an error.
    EXPECT_EQ(ui.boxes.empty() ? "" : ui.boxes[0].text, expected) << c.document;
  }
}

TEST_F(JobOptions, ParametersInEachForm) {
  // The result shows the three parameters in turn, with count doubled to prove it is usable as a
  // number: count(//item) finds 2 items and gives 4, and 21 gives 42. Without any parameters the
  // defaults give "untitled|0|-".
  WriteFile("p.xsl",
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\""
            " xmlns:q=\"urn:q\">\n<xsl:output method=\"text\"/>\n"
            "<xsl:param name=\"title\" select=\"'untitled'\"/>\n"
            "<xsl:param name=\"count\" select=\"0\"/>\n<xsl:param name=\"q:scope\" select=\"'-'\"/>\n"
            "<xsl:template match=\"/\"><xsl:value-of select=\"concat($title, '|', $count * 2, '|',"
            " $q:scope)\"/></xsl:template>\n</xsl:stylesheet>\n");
  // Exit status 2 stands for a command line that cannot be used, 1 for a job that failed; an empty
  // `written` means that o.txt must not exist. The value with both kinds of quotes matters because
  // an XPath 1.0 literal cannot hold both, so --stringparam has to hand it over as a plain string.
  struct {
    std::string args;
    int status;
    std::string written, err;
  } cases[] = {
      {"0,s.xml,p.xsl,o.txt", 0, "untitled|0|-\r\n", ""},
      {"--stringparam title 'Cedar Creek' --param count 'count(//item)' 0,s.xml,p.xsl,o.txt", 0,
       "Cedar Creek|4|-\r\n", ""},
      {"--stringparam title \"it's \\\"quoted\\\"\" --stringparam q:scope all 0,s.xml,p.xsl,o.txt",
       0, "it's \"quoted\"|0|all\r\n", ""},
      {"--param count 21 --keep-whitespace -- 0,s.xml,p.xsl,o.txt", 0, "untitled|42|-\r\n", ""},
      {"--param count", 2, "",
       "--param needs a NAME and an XPATH expression\n"},
      {"--stringparam '' x 0,s.xml,p.xsl,o.txt", 2, "", "--stringparam needs a NAME that is not empty\n"},
      {"--load-dtd", 2, "", ""},
  };
  for (const auto& c : cases) {
    // Without this, a row that writes nothing would be judged by the output of the row before.
    fs::remove("o.txt");
    const Outcome run = RunQuillmere(c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_EQ(run.err, c.err) << c.args;
    EXPECT_EQ(fs::exists("o.txt") ? ReadFile("o.txt") : "", c.written) << c.args;
  }
  // An expression that does not evaluate fails the job, naming the parameter.
  const Outcome bad = RunQuillmere("--param count 'count(' 0,s.xml,p.xsl,o.txt");
  // The command line itself is well formed; the expression fails only when the transformation
  // evaluates it, hence 1 and not 2.
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err,
            "Quillmere.XMLDocTrans2File:1003, Transformation failed: Invalid number of arguments\n"
            "runtime error: Evaluating user parameter count failed\n");

  // A control file's jobs take Param children (string values) beside the
  // engine's parameters.
  WriteFile("ctrl.xml",
            "<XSLTControl><Controls>\n"
            "<Job XMLIN=\"s.xml\" XSLT=\"p.xsl\" XMLOUT=\"a.txt\">"
            "<Param Name=\"title\" Value=\"1 &lt; 2\"/><Param Name=\"count\" Value=\"5\"/></Job>\n"
            "<Job XMLIN=\"s.xml\" XSLT=\"p.xsl\" XMLOUT=\"b.txt\"><Param Value=\"lost\"/></Job>\n"
            "</Controls></XSLTControl>");
  RecordingUserInterface ui;
  QuillCore core(ui);
  // An XPath expression, so the inner quotes are needed to make it a text; bare, engine would
  // select elements of that name.
  core.Options.parameters.push_back({"q:scope", "'engine'", true});
  // Job 1 takes its own title and count (5 doubled is 10), job 2 falls back to the defaults, so
  // one job's Param elements do not reach the next. The engine's q:scope shows in both. The log
  // separates the jobs with "\r\n" but does not end with one.
  EXPECT_EQ(core.TransformWithControlFileName("ctrl.xml"),
            "*****a.txt*****\r\n1 < 2|10|engine\r\n*****b.txt*****\r\nuntitled|0|engine");
  // A nameless Param is only noted and the job still runs. Jobs are counted from 1, and the line
  // is that of the control file.
  EXPECT_EQ(ui.notes, std::vector<std::string>{
                          "ctrl.xml: job 2: a Param without Name (line 3) is left out"});
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(JobOptions, KeepWhitespaceKeepsBlankText) {
  // Prints two counts: the child nodes of list in the source, then the text nodes of list in the
  // same file read through document(). Both are needed to show that the option also reaches
  // documents the stylesheet loads itself.
  WriteFile("w.xsl",
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
            "<xsl:output method=\"text\"/><xsl:template match=\"/\"><xsl:value-of "
            "select=\"count(list/node())\"/>:<xsl:value-of select=\"count(document('s.xml')"
            "/list/text())\"/></xsl:template></xsl:stylesheet>");
  WriteFile("ctrl.xml",
            "<XSLTControl><Controls>"
            "<Job XMLIN=\"s.xml\" XSLT=\"w.xsl\" XMLOUT=\"a.txt\"/>"
            "<Job XMLIN=\"s.xml\" XSLT=\"w.xsl\" XMLOUT=\"b.txt\" KEEPWHITESPACE=\"1\"/>"
            "</Controls></XSLTControl>");
  EXPECT_EQ(RunQuillmere("0,ctrl.xml").status, 0);
  // Only the two items are left, and no text between them.
  EXPECT_EQ(ReadFile("a.txt"), "2:0\r\n");
  // Three blank texts surround the two items: 2 + 3 = 5 nodes, 3 of them text.
  EXPECT_EQ(ReadFile("b.txt"), "5:3\r\n");
  EXPECT_EQ(RunQuillmere("--keep-whitespace 0,s.xml,w.xsl,c.txt").status, 0);
  EXPECT_EQ(ReadFile("c.txt"), "5:3\r\n");
}

}  // namespace
