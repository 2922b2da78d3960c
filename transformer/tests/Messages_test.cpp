// What a stylesheet says (xsl:message) and what the libraries warn about and
// survive: each said once, on stderr, and in the results when they are shown,
// without changing the exit status unless the job failed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "transformer/tests/TestFiles.h"

namespace {

std::string Stylesheet(const std::string& body) {
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
         "<xsl:output method=\"text\"/>\n"
         "<xsl:template match=\"/\">\n" +
         body + "</xsl:template>\n</xsl:stylesheet>\n";
}

class Messages : public InTempFolder {
 protected:
  // Writes one stylesheet for each way of speaking up, and a control file that mixes a good job, a
  // stopped one and one without XMLOUT. The base class runs first so that the files land in the
  // temporary folder.
  void SetUp() override {
    InTempFolder::SetUp();
    WriteFile("s.xml", kItemsSource);
    WriteFile("said.xsl", Stylesheet("<xsl:message>counted <xsl:value-of select=\"count(//item)\"/>"
                                     "</xsl:message>done"));
    // Speaks once per item, and each message holds a line break: the second line is expected
    // without the file and line prefix.
    WriteFile("twice.xsl", Stylesheet("<xsl:for-each select=\"//item\"><xsl:message>item "
                                      "<xsl:value-of select=\".\"/>\nnext line</xsl:message>"
                                      "</xsl:for-each>ok"));
    WriteFile("unknown.xsl", Stylesheet("<xsl:frobnicate/>still ran"));
    WriteFile("stop.xsl", Stylesheet("<xsl:message>before</xsl:message>\n"
                                     "<xsl:message terminate=\"yes\">giving up</xsl:message>"));
    WriteFile("ctrl.xml",
              "<XSLTControl><Controls>\n"
              "<Job XMLIN=\"s.xml\" XSLT=\"said.xsl\" XMLOUT=\"a.txt\"/>\n"
              "<Job XMLIN=\"s.xml\" XSLT=\"stop.xsl\" XMLOUT=\"b.txt\"/>\n"
              "<Job XMLIN=\"s.xml\" XSLT=\"said.xsl\"/>\n"
              "</Controls></XSLTControl>");
  }
};

TEST_F(Messages, EachIsSaidOnceWhereTheUserLooks) {
  // With show flag 0 a message appears on stderr alone; with 1 it also follows the result on
  // stdout. A terminating message is not listed as an xsl:message of its own but becomes the
  // reason in the 1003 failure line, and in the control file run the jobs after it are still
  // looked at.
  struct {
    std::string args;
    int status;
    std::string out, err;
  } cases[] = {
      {"0,s.xml,said.xsl,o.txt", 0, "", "said.xsl line 4: xsl:message: counted 2\n"},
      {"1,s.xml,said.xsl,o.txt", 0,
       "Quillmere 1,s.xml,said.xsl,o.txt\ndone\nsaid.xsl line 4: xsl:message: counted 2\n",
       "said.xsl line 4: xsl:message: counted 2\n"},
      {"0,s.xml,twice.xsl,o.txt", 0, "",
       "twice.xsl line 4: xsl:message: item a\nnext line\n"
       "twice.xsl line 4: xsl:message: item b\nnext line\n"},
      {"0,s.xml,unknown.xsl,o.txt", 0, "",
       "unknown.xsl line 4: warning: unknown xsl:frobnicate\n"},
      {"0,s.xml,stop.xsl,o.txt", 1, "",
       "stop.xsl line 4: xsl:message: before\n"
       "Quillmere.XMLDocTrans2File:1003, Transformation failed: stop.xsl line 5: stopped by "
       "xsl:message: giving up\n"},
      {"1,ctrl.xml", 1,
       "Quillmere\n"
       "Quillmere s.xml, said.xsl, a.txt\ndone\nsaid.xsl line 4: xsl:message: counted 2\n"
       "Quillmere s.xml, stop.xsl, b.txt\n\nstop.xsl line 4: xsl:message: before\n",
       "said.xsl line 4: xsl:message: counted 2\n"
       "stop.xsl line 4: xsl:message: before\n"
       "Quillmere.XMLDocTrans2File:1003, Transformation failed: stop.xsl line 5: stopped by "
       "xsl:message: giving up\n"
       "b.txt is not written; the job's output (an empty line) is in b.txt.partial\n"
       "ctrl.xml: job 3 skipped: no XMLOUT\n"},
  };
  for (const auto& c : cases) {
    const std::string command = std::string("QUILLMERE_UI=console '") + QUILLMERE_EXE + "' " +
                                c.args + " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    // WEXITSTATUS means something only after a normal exit, so a crash ends the test here instead
    // of being compared as a status.
    ASSERT_TRUE(WIFEXITED(status)) << c.args;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args;
    EXPECT_EQ(ReadFile("stdout.txt"), c.out) << c.args;
    // The whole stream is compared, not searched, so a message said twice fails the row.
    EXPECT_EQ(ReadFile("stderr.txt"), c.err) << c.args;
  }
}

// Limits are named as limits, in the program's words, and said once.
TEST_F(Messages, LimitsInThePlainWordsOfTheProgram) {
  std::string deep;
  // 300 nested elements, beyond the 256 levels named in the expected message. The document is well
  // formed, so depth is the only thing wrong with it.
  for (int i = 0; i < 300; ++i) deep += "<a>";
  for (int i = 0; i < 300; ++i) deep += "</a>";
  WriteFile("deep.xml", deep);
  // The entities a and b refer to each other. The body uses them three times, yet a single error
  // line is expected.
  WriteFile("loop.xml",
            "<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]>\n<r>&a; &a; &b;</r>\n");
  WriteFile("t.xsl", Stylesheet("<xsl:value-of select=\"count(//*)\"/>"));
  // Written out in full because it needs a second template beside the one that Stylesheet wraps
  // around a body. Template r calls itself with no end condition, so only the limit of 3000 calls
  // stops it.
  WriteFile("recursion.xsl",
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
            "<xsl:template match=\"/\"><xsl:call-template name=\"r\"/></xsl:template>\n"
            "<xsl:template name=\"r\"><xsl:call-template name=\"r\"/></xsl:template>\n"
            "</xsl:stylesheet>\n");
  // There is no status column, as every row must exit with 1. The first two fail with 1001 while
  // the source is being loaded, before t.xsl can be applied; the third loads well and fails with
  // 1003 during the transformation.
  struct {
    std::string args, err;
  } cases[] = {
      {"0,deep.xml,t.xsl,o.txt",
       "Quillmere.XMLDocTrans2File:1001, XML document not loaded: deep.xml line 1: document "
       "nesting deeper than 256 levels (the parser's limit)\n"},
      {"0,loop.xml,t.xsl,o.txt",
       "Quillmere.XMLDocTrans2File:1001, XML document not loaded: loop.xml line 2: entity "
       "reference loop\n"},
      {"0,s.xml,recursion.xsl,o.txt",
       "Quillmere.XMLDocTrans2File:1003, Transformation failed: runtime error: file "
       "recursion.xsl line 3 element call-template: template recursion deeper than 3000 calls "
       "(the limit of nested template calls)\n"},
  };
  for (const auto& c : cases) {
    const std::string command = std::string("QUILLMERE_UI=console '") + QUILLMERE_EXE + "' " +
                                c.args + " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.args;
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.args;
    // Comparing all of stderr also shows that the libraries' own wording of the error does not
    // appear beside the program's.
    EXPECT_EQ(ReadFile("stderr.txt"), c.err) << c.args;
  }
}

}  // namespace
