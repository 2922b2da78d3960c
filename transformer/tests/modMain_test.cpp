/*
 * Exercises modMain at two levels. In-process tests call ShowFlagFrom and Main directly and read
 * back what a RecordingUserInterface collected, while the executable tests start the built program
 * through a shell and compare its exit status, stdout, stderr and files. Most tests walk a table
 * of argument strings inside one temporary folder per test, so files left by one row are still
 * there for the next unless the loop removes them. Throughout, status 0 means the job ran, 1 that
 * it failed and 2 that the arguments were answered with the usage text.
 */
#include "transformer/app/modMain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "common/RunTimeError.h"
#include "common/testing/RecordingUserInterface.h"
#include "transformer/tests/TestFiles.h"

namespace {

// The flag must fit a signed 16-bit range, and the check applies after rounding: -32768.5 goes to
// the even -32768 and is accepted, whereas 32767.5 goes to 32768 and throws.
TEST(modMain, ShowFlagRoundsHalvesToEven) {
  struct {
    double value;
    int flag;
  } cases[] = {{1.4, 1},          {1.5, 2},          {2.5, 2},         {-0.5, 0},
               {-1.5, -2},        {32767.4, 32767},  {-32768.5, -32768}};
  for (const auto& c : cases) EXPECT_EQ(modMain::ShowFlagFrom(c.value), c.flag) << c.value;
  for (double value : {32767.5, -32769.0, 1e300, 99999.0}) {
    EXPECT_THROW(modMain::ShowFlagFrom(value), RunTimeError) << value;
  }
}

// Both control files run the same job but name different targets, out.txt and blank.txt, so the
// file that appears tells which control file was read.
class modMainRun : public InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    WriteFile("a.xml", kItemsSource);
    WriteFile("t.xsl", kTextStylesheet);
    WriteFile("ctrl.xml",
              "<XSLTControl><Controls><J XMLIN=\"a.xml\" XSLT=\"t.xsl\" XMLOUT=\"out.txt\"/>"
              "</Controls></XSLTControl>");
    // The leading blank belongs to the file name. It catches an argument parser that trims names:
    // "1, ctrl.xml" must open this file, not ctrl.xml.
    WriteFile(" ctrl.xml",
              "<XSLTControl><Controls><J XMLIN=\"a.xml\" XSLT=\"t.xsl\" XMLOUT=\"blank.txt\"/>"
              "</Controls></XSLTControl>");
  }
};

TEST_F(modMainRun, ArgumentForms) {
  // The window text of a control-file run is a line naming the job, then the result without the
  // final CRLF that the target file has.
  const std::string run_text = "Quillmere a.xml, t.xsl, out.txt\r\na\nb";
  const std::string usage =
      "Usage: Quillmere iShow, ControlFile.xml\r\n"
      "Usage: Quillmere iShow, srcXMLFileName, xslFileName, TgtFileName";
  // A numeric first field is the show flag: 1.4 rounds to 1 and opens a window, while 2.5 rounds
  // to 2 and, like 0 and -1, opens none. After the flag, one field is a control file and three are
  // source, stylesheet and target; two or four give the usage text. Without a number the first
  // field is itself the control file, and in "ctrl.xml,x,y" the rest is ignored.
  struct {
    std::string args;
    int status;
    std::string written;          // file that must hold "a\nb\r\n" afterwards
    // Expected failure messages in order; an empty list demands that no box was shown.
    std::vector<std::string> boxes;
    std::string caption, text;    // the message window, when shown
    // True for the usage text and for a direct source, stylesheet and target run, false for a
    // control-file run. Compared only when a window is expected.
    bool modal;
  } cases[] = {
      {"1,ctrl.xml", 0, "out.txt", {}, "Quillmere", run_text, false},
      {"0,ctrl.xml", 0, "out.txt", {}, "", "", false},
      {"ctrl.xml", 0, "out.txt", {}, "Quillmere", run_text, false},
      {"ctrl.xml,x,y", 0, "out.txt", {}, "Quillmere", run_text, false},
      {"1, ctrl.xml", 0, "blank.txt", {}, "Quillmere",
       "Quillmere a.xml, t.xsl, blank.txt\r\na\nb", false},
      {"1.4,ctrl.xml", 0, "out.txt", {}, "Quillmere", run_text, false},
      {"2.5,ctrl.xml", 0, "out.txt", {}, "", "", false},
      {" -1 ,ctrl.xml", 0, "out.txt", {}, "", "", false},
      {"1", 2, "", {}, "Quillmere USAGES:", usage, true},
      {"1,a,b", 2, "", {}, "Quillmere USAGES:", usage, true},
      {"1,a,b,c,d", 2, "", {}, "Quillmere USAGES:", usage, true},
      // A blank control-file name runs nothing: the usage text says why.
      {",", 2, "", {}, "Quillmere USAGES:", usage, true},
      {"1,  ", 2, "", {}, "Quillmere USAGES:", usage, true},
      {"0,", 2, "", {}, "Quillmere USAGES:", usage, true},
      {"1, ", 2, "", {}, "Quillmere USAGES:", usage, true},
      {"0,nojobs.xml", 1, "",
       {"Control file not run: nojobs.xml has no element Controls inside an element XSLTControl"},
       "", "", false},
      {"0,folder,t.xsl,out.txt", 1, "", {"folder is not a regular file."}, "", "", false},
      {"0,a.xml,folder,out.txt", 1, "", {"folder is not a regular file."}, "", "", false},
      {"0,,t.xsl,out.txt", 1, "", {"No source file specified."}, "", "", false},
      {"0,a.xml,,out.txt", 1, "", {"No stylesheet file specified."}, "", "", false},
      {"0,pipe", 1, "",
       {"Control file not read: Bad file name or number: 'pipe' is not a regular file"}, "", "",
       false},
      {"0,pipe,t.xsl,out.txt", 1, "", {"pipe is not a regular file."}, "", "", false},
      {"0,a.xml,t.xsl,a.xml", 1, "",
       {"Quillmere.XMLDocTrans2File:52, Bad file name or number: 'a.xml' names the same file as "
        "the source 'a.xml'"},
       "", "", false},
      {"1,a.xml,t.xsl,out.txt", 0, "out.txt", {}, "Quillmere 1,a.xml,t.xsl,out.txt", "a\nb",
       true},
      {"0,a.xml,t.xsl,out.txt", 0, "out.txt", {}, "", "", false},
      {"1,a.xml,t.xsl,", 1, "", {"No target file specified."}, "Quillmere 1,a.xml,t.xsl,",
       "a\nb", true},
      {"0,a.xml,nope.xsl,out.txt", 1, "", {"nope.xsl does not exist."}, "", "", false},
      {"0,nope.xml,t.xsl,out.txt", 1, "", {"nope.xml does not exist."}, "", "", false},
      {"99999,ctrl.xml", 1, "", {"6, Overflow"}, "", "", false},
      {"0,missing.xml", 1, "", {"Control file not read: File not found: 'missing.xml'"}, "",
       "", false},
  };
  WriteFile("nojobs.xml", "<Jobs><Controls/></Jobs>");
  std::filesystem::create_directory("folder");
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);  // opening it would wait for a writer
  for (const auto& c : cases) {
    // Targets of the previous row must go first, or a row that writes nothing would find an old
    // file and fail, and a row that should write could pass on stale content.
    std::filesystem::remove("out.txt");
    std::filesystem::remove("blank.txt");
    RecordingUserInterface ui;
    EXPECT_EQ(modMain::Main(c.args, ui, true), c.status) << c.args;
    std::vector<std::string> boxes;
    for (const auto& box : ui.boxes) {
      boxes.push_back(box.text);
      EXPECT_EQ(box.kind, MsgKind::kFailure) << c.args;
    }
    EXPECT_EQ(boxes, c.boxes) << c.args;
    // An empty caption stands for "no window". This has to be an ASSERT because windows[0] is read
    // next.
    ASSERT_EQ(ui.windows.size(), c.caption.empty() ? 0u : 1u) << c.args;
    if (!c.caption.empty()) {
      EXPECT_EQ(ui.windows[0].caption, c.caption) << c.args;
      EXPECT_EQ(ui.windows[0].text, c.text) << c.args;
      EXPECT_EQ(ui.windows[0].modal, c.modal) << c.args;
    }
    // Both possible targets are checked in every row, so a job that wrote to the wrong one fails
    // too. With an empty written field neither may exist.
    for (const char* name : {"out.txt", "blank.txt"}) {
      if (c.written == name) {
        EXPECT_EQ(ReadFile(name), "a\nb\r\n") << c.args;
      } else {
        EXPECT_FALSE(std::filesystem::exists(name)) << c.args << name;
      }
    }
  }
}

// The same missing file gives a message box in ArgumentForms, where the last argument is true;
// with false only the exit status reports the failure.
TEST_F(modMainRun, UnreadableControlFileIsSilentOutsideTheConsole) {
  RecordingUserInterface ui;
  EXPECT_EQ(modMain::Main("missing.xml", ui, false), modMain::kExitFailure);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(ui.windows.empty());
}

// The executable itself: streams and exit statuses as a shell sees them.
TEST_F(modMainRun, ExecutableReportsOnTheConsole) {
  struct {
    std::string args;
    int status;
    std::string out, err;
  } cases[] = {
      {"1 , ctrl.xml", 0, "Quillmere\nQuillmere a.xml, t.xsl, blank.txt\na\nb\n", ""},
      {"0,broken.xml", 1, "",
       "Control file not read: broken.xml line 1: Premature end of data in tag XSLTControl "
       "line 1\n"},
      {"7", 2, "Quillmere USAGES:\nUsage: Quillmere iShow, ControlFile.xml\n"
               "Usage: Quillmere iShow, srcXMLFileName, xslFileName, TgtFileName\n", ""},
  };
  WriteFile("broken.xml", "<XSLTControl>");
  for (const auto& c : cases) {
    // The quotes protect only the path of the program. The arguments stay unquoted so that the
    // shell splits them.
    std::string command = std::string("QUILLMERE_UI=console '") + QUILLMERE_EXE + "' " + c.args +
                          " >stdout.txt 2>stderr.txt";
    int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code, so WEXITSTATUS has meaning only after
    // WIFEXITED holds.
    ASSERT_TRUE(WIFEXITED(status)) << c.args;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args;
    EXPECT_EQ(ReadFile("stdout.txt"), c.out) << c.args;
    EXPECT_EQ(ReadFile("stderr.txt"), c.err) << c.args;
  }
}

// The forms of xsltproc users: "-o TARGET STYLESHEET SOURCE" as one silent
// job, without -o to standard output; "-" is standard input as the source and
// standard output as the target, never a file of that name. An unknown
// option is an error, never a control file's name ("--" makes it one).
TEST_F(modMainRun, ExecutableTakesTheFormsOfXsltproc) {
  // On a bad option the usage goes to stdout and the reason to stderr, so each can be compared by
  // itself.
  const std::string usage =
      "Quillmere USAGES:\nUsage: Quillmere iShow, ControlFile.xml\n"
      "Usage: Quillmere iShow, srcXMLFileName, xslFileName, TgtFileName\n";
  struct {
    std::string args;
    int status;
    std::string out, err;
    const char* written;  // the file that must hold "a\nb\r\n", if any
  } cases[] = {
      {"-o out.txt t.xsl a.xml", 0, "", "", "out.txt"},
      {"--output out.txt --stringparam x y t.xsl a.xml", 0, "", "", "out.txt"},
      {"t.xsl a.xml", 0, "a\nb\r\n", "", nullptr},
      {"-o - t.xsl - <a.xml", 0, "a\nb\r\n", "", nullptr},
      {"t.xsl - <a.xml", 0, "a\nb\r\n", "", nullptr},
      {"0,-,t.xsl,- <a.xml", 0, "a\nb\r\n", "", nullptr},
      {"-o a.xml t.xsl a.xml", 1, "",
       "Quillmere.XMLDocTrans2File:52, Bad file name or number: 'a.xml' names the same file as "
       "the source 'a.xml'\n",
       nullptr},
      {"-o out.txt t.xsl missing.xml", 1, "", "missing.xml does not exist.\n", nullptr},
      {"-o out.txt t.xsl", 2, usage, "-o needs a STYLESHEET and a SOURCE after its TARGET\n",
       nullptr},
      {"-o", 2, usage, "-o needs a TARGET file name\n", nullptr},
      {"-x ctrl.xml", 2, usage, "unknown option -x\n", nullptr},
      {"--quiet", 2, usage, "unknown option --quiet\n", nullptr},
      {"-- -x", 1, "", "Control file not read: File not found: '-x'\n", nullptr},
  };
  for (const auto& c : cases) {
    std::filesystem::remove("out.txt");
    // Rows may carry their own "<a.xml", which works because the arguments reach the shell
    // unquoted.
    std::string command = std::string("QUILLMERE_UI=console '") + QUILLMERE_EXE + "' " + c.args +
                          " >stdout.txt 2>stderr.txt";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.args;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args;
    EXPECT_EQ(ReadFile("stdout.txt"), c.out) << c.args;
    EXPECT_EQ(ReadFile("stderr.txt"), c.err) << c.args;
    if (c.written) {
      EXPECT_EQ(ReadFile(c.written), "a\nb\r\n") << c.args;
    } else {
      EXPECT_FALSE(std::filesystem::exists("out.txt")) << c.args;
    }
    EXPECT_FALSE(std::filesystem::exists("-")) << c.args;
    // Guards the row that names a.xml as both target and source: the refusal must come before the
    // source is opened for writing.
    EXPECT_EQ(ReadFile("a.xml"), kItemsSource) << c.args;
  }
}

// Without arguments the window opens: one line and status 1 when it cannot.
TEST_F(modMainRun, WindowCourseWithoutDisplayOrModule) {
  // The first row removes both display variables and runs the built program. The second sets
  // DISPLAY, so that the run gets as far as the absent window module.
  struct {
    std::string command;
    std::string err;
  } cases[] = {
      {std::string("env -u DISPLAY -u WAYLAND_DISPLAY '") + QUILLMERE_EXE + "'",
       "Quillmere: cannot open a window: no display\n"},
      {"DISPLAY=:77 ./alone/Quillmere",
       "Quillmere: cannot open a window: the window module is not installed (package "
       "quillmere-gui)\n"},
  };
  // The copy keeps the layout the run path expects (quillcore in ../LIBDIR),
  // but not the window module.
  const std::filesystem::path exe(QUILLMERE_EXE);
  const std::filesystem::path lib(QUILLCORE_LIB);
  // The library folder relative to the parent of the program's folder: /b/bin/Quillmere with a
  // library in /b/lib gives "lib". As alone/ takes the place of bin/, the copy finds ../lib inside
  // the temporary folder. This needs both to lie under one common parent, otherwise the result
  // starts with ".." and points outside.
  const auto libdir = std::filesystem::relative(lib.parent_path(), exe.parent_path().parent_path());
  // Both folders must exist before the copies, since copy_file does not create them.
  std::filesystem::create_directories("alone");
  std::filesystem::create_directories(libdir);
  std::filesystem::copy_file(exe, "alone/Quillmere");
  std::filesystem::copy_file(lib, libdir / lib.filename());
  for (const auto& c : cases) {
    int status = std::system((c.command + " >stdout.txt 2>stderr.txt").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.command;
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.command;
    EXPECT_EQ(ReadFile("stdout.txt"), "") << c.command;
    EXPECT_EQ(ReadFile("stderr.txt"), c.err) << c.command;
  }
}

}  // namespace
