// Targets are written whole or not at all, and never over what a job reads.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/testing/RecordingUserInterface.h"
#include "quillcore/QuillCore.h"
#include "transformer/tests/TestFiles.h"

namespace {

namespace fs = std::filesystem;

class Targets : public InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    WriteFile("s.xml", kItemsSource);
    WriteFile("t.xsl", kTextStylesheet);
    fs::create_symlink("s.xml", "link.xml");
    fs::create_hard_link("s.xml", "hard.xml");
  }
  // Every file of the folder but the ones the test made: no temporary file is left.
  std::vector<std::string> Extra(std::initializer_list<const char*> known) {
    std::vector<std::string> extra;
    for (const auto& entry : fs::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      if (std::find(known.begin(), known.end(), name) == known.end()) extra.push_back(name);
    }
    return extra;
  }
};

// A target that is one of the job's inputs, by any name, fails the job with
// 52 naming both, and the input keeps its bytes.
TEST_F(Targets, AnInputIsNeverATarget) {
  WriteFile("ctrl.xml", "<XSLTControl><Controls><J XMLIN=\"s.xml\" XSLT=\"t.xsl\" "
                        "XMLOUT=\"./ctrl.xml\"/></Controls></XSLTControl>");
  const std::string control = ReadFile("ctrl.xml");
  struct {
    const char* stylesheet;
    const char* target;
    const char* report;
  } cases[] = {
      {"t.xsl", "s.xml", "'s.xml' names the same file as the source 's.xml'"},
      {"t.xsl", "./s.xml", "'./s.xml' names the same file as the source 's.xml'"},
      {"t.xsl", "link.xml", "'link.xml' names the same file as the source 's.xml'"},
      {"t.xsl", "hard.xml", "'hard.xml' names the same file as the source 's.xml'"},
      {"t.xsl", " t.xsl ", "'t.xsl' names the same file as the stylesheet 't.xsl'"},
      {"./t.xsl", "t.xsl", "'t.xsl' names the same file as the stylesheet './t.xsl'"},
  };
  for (const auto& c : cases) {
    RecordingUserInterface ui;
    QuillCore core(ui);
    EXPECT_EQ(core.XMLDocTrans2File("s.xml", c.stylesheet, c.target), "") << c.target;
    ASSERT_EQ(ui.boxes.size(), 1u) << c.target;
    EXPECT_EQ(ui.boxes[0].text,
              "Quillmere.XMLDocTrans2File:52, Bad file name or number: " + std::string(c.report));
    EXPECT_EQ(ReadFile("s.xml"), kItemsSource) << c.target;
    EXPECT_EQ(ReadFile("t.xsl"), kTextStylesheet) << c.target;
  }
  // The running control file, named with "./": the job fails, the file stays,
  // and nothing is kept beside it.
  RecordingUserInterface ui;
  QuillCore core(ui);
  EXPECT_EQ(core.TransformWithControlFileName("ctrl.xml"), "*****./ctrl.xml*****\r\n");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text,
            "Quillmere.XMLDocTrans2File:52, Bad file name or number: './ctrl.xml' names the same "
            "file as the control file 'ctrl.xml'");
  EXPECT_EQ(ReadFile("ctrl.xml"), control);
  EXPECT_EQ(Extra({"s.xml", "t.xsl", "link.xml", "hard.xml", "ctrl.xml"}),
            std::vector<std::string>{});
}

// Nor is an input of another job of the same control run a target: by name,
// link or inode, before or after the job that reads it. The refused jobs
// fail, the others run, and every input keeps its bytes.
TEST_F(Targets, NoJobReplacesAnInputOfTheRun) {
  WriteFile("other.xml", "<list><item>o</item></list>");
  fs::create_symlink("other.xml", "other-link.xml");
  WriteFile("ctrl.xml",
            "<XSLTControl><Controls>\n"
            "<J XMLIN=\"s.xml\" XSLT=\"t.xsl\" XMLOUT=\"one.txt\"/>\n"
            "<J XMLIN=\"s.xml\" XSLT=\"t.xsl\" XMLOUT=\"./other.xml\"/>\n"
            "<J XMLIN=\"other.xml\" XSLT=\"t.xsl\" XMLOUT=\"three.txt\"/>\n"
            "<J XMLIN=\"s.xml\" XSLT=\"t.xsl\" XMLOUT=\"other-link.xml\"/>\n"
            "<J XMLIN=\"other.xml\" XSLT=\"t.xsl\" XMLOUT=\" hard.xml\"/>\n"
            "<J XMLIN=\"s.xml\" XSLT=\"t.xsl\" XMLOUT=\"t.xsl\"/>\n"
            "</Controls></XSLTControl>");
  RecordingUserInterface ui;
  QuillCore core(ui);
  core.TransformWithControlFileName("ctrl.xml");
  const std::string refused = "Quillmere.XMLDocTrans2File:52, Bad file name or number: ";
  std::vector<std::string> reports;
  for (const auto& box : ui.boxes) reports.push_back(box.text);
  EXPECT_EQ(reports,
            (std::vector<std::string>{
                refused + "'./other.xml' names the same file as the source 'other.xml' of job 3",
                refused + "'other-link.xml' names the same file as the source 'other.xml' of job 3",
                refused + "'hard.xml' names the same file as the source 's.xml' of job 1",
                refused + "'t.xsl' names the same file as the stylesheet 't.xsl' of job 1",
            }));
  EXPECT_EQ(ReadFile("s.xml"), kItemsSource);
  EXPECT_EQ(ReadFile("t.xsl"), kTextStylesheet);
  EXPECT_EQ(ReadFile("other.xml"), "<list><item>o</item></list>");
  EXPECT_EQ(ReadFile("one.txt"), "a\nb\r\n");
  EXPECT_EQ(ReadFile("three.txt"), "o\r\n");
  EXPECT_EQ(Extra({"s.xml", "t.xsl", "link.xml", "hard.xml", "ctrl.xml", "other.xml",
                   "other-link.xml", "one.txt", "three.txt"}),
            std::vector<std::string>{});
}

// A failed run leaves the good output of an earlier run as it was.
TEST_F(Targets, AFailedRunKeepsTheEarlierOutput) {
  RecordingUserInterface ui;
  QuillCore core(ui);
  ASSERT_EQ(core.XMLDocTrans2File("s.xml", "t.xsl", "out.txt"), "a\nb");
  WriteFile("bad.xsl", "<xsl:stylesheet version=\"1.0\" "
                       "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:template "
                       "match=\"/\"><xsl:value-of select=\"1 +\"/></xsl:template>"
                       "</xsl:stylesheet>");
  WriteFile("broken.xml", "<list><item>");
  EXPECT_EQ(core.XMLDocTrans2File("s.xml", "bad.xsl", "out.txt"), "");
  EXPECT_EQ(core.XMLDocTrans2File("broken.xml", "t.xsl", "out.txt"), "");
  EXPECT_EQ(ReadFile("out.txt"), "a\nb\r\n");

  WriteFile("ctrl.xml", "<XSLTControl><Controls><J XMLIN=\"broken.xml\" XSLT=\"t.xsl\" "
                        "XMLOUT=\"out.txt\"/></Controls></XSLTControl>");
  core.TransformWithControlFileName("ctrl.xml");
  EXPECT_EQ(ReadFile("out.txt"), "a\nb\r\n");
  EXPECT_EQ(ReadFile("out.txt.partial"), "\r\n");
  EXPECT_EQ(ui.boxes.size(), 3u);
  EXPECT_EQ(Extra({"s.xml", "t.xsl", "link.xml", "hard.xml", "bad.xsl", "broken.xml", "ctrl.xml",
                   "out.txt", "out.txt.partial"}),
            std::vector<std::string>{});
}

// A full disk: reported once, as Disk full, with the earlier output intact
// and no cut-off file left. Needs a small file system of its own (tmpfs),
// which only a privileged run may mount.
TEST_F(Targets, AFullDiskIsReportedOnceAndLosesNothing) {
  fs::create_directory("small");
  if (::mount("tmpfs", "small", "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "): the full-disk case needs a privileged run";
  }
  struct Unmount {
    ~Unmount() { ::umount2("small", MNT_DETACH); }
  } unmount;
  std::string big = "<list>";
  for (int i = 0; i < 20000; ++i) big += "<item>" + std::to_string(i) + "</item>";
  big += "</list>";
  WriteFile("big.xml", big);
  WriteFile("small/out.txt", "earlier\r\n");
  WriteFile("ctrl.xml", "<XSLTControl><Controls><J XMLIN=\"big.xml\" XSLT=\"t.xsl\" "
                        "XMLOUT=\"small/out.txt\"/></Controls></XSLTControl>");
  for (bool control_run : {false, true}) {
    RecordingUserInterface ui;
    QuillCore core(ui);
    if (control_run) {
      core.TransformWithControlFileName("ctrl.xml");
    } else {
      core.XMLDocTrans2File("big.xml", "t.xsl", "small/out.txt");
    }
    ASSERT_EQ(ui.boxes.size(), 1u) << control_run;
    EXPECT_EQ(ui.boxes[0].text,
              std::string("Quillmere.") +
                  (control_run ? "TransformWithControlDoc" : "XMLDocTrans2File") +
                  ":61, Disk full: 'small/out.txt'");
    EXPECT_EQ(ReadFile("small/out.txt"), "earlier\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator("small"), {}), 1) << control_run;
  }
}

}  // namespace
