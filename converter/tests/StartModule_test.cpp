#include "converter/app/StartModule.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "common/ProgramName.h"
#include "common/RunTimeError.h"
#include "common/testing/RecordingUserInterface.h"
#include "converter/tests/ConverterTestAccess.h"

namespace {

const std::string kEmptyDocument = Lines({"<?xml version=\"1.0\"?>", "<RIZ2ARO>", "</RIZ2ARO>"});
const char* kSuccess = "Successfully convert RAS ASCII file to XML file!";

TEST(StartModule, JoinsArgumentsWithSingleBlanks) {
  const char* argv[] = {"Vadrel", "a.sdf", "", "b.xml"};
  EXPECT_EQ(StartModule::JoinArguments(4, argv), "a.sdf  b.xml");
  EXPECT_EQ(StartModule::JoinArguments(1, argv), "");
}

class StartModuleRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempFolder("start");
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    WriteFileBytes("a.sdf", "BEGIN BRIDGES:\r\n");  // a section that writes nothing
    SetProgramName("Vadrel");
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    SetProgramName("");
  }
  std::string dir_;
  std::filesystem::path old_;
};

TEST_F(StartModuleRun, ArgumentForms) {
  struct {
    std::string args;
    int status;
    std::string written;  // the file that must hold the empty document
    std::string report;   // start of the failure report, if any
  } cases[] = {
      {"a.sdf", 0, "a.xml", ""},
      {"a.sdf b.xml c.xml", 0, "b.xml", ""},
      {"a.sdf  b.xml", 1, "", "Vadrel: Run-time error '52': Bad file name or number"},
      {"a.sdf ", 1, "", "Vadrel: Run-time error '52'"},
      {"ab", 1, "", "Vadrel: Run-time error '5': Invalid procedure call or argument"},
      {"missing.sdf", 1, "", "Vadrel: Run-time error '53': File not found: 'missing.sdf'"},
      {"\"my a.sdf\"", 1, "", "Vadrel: Run-time error '53': File not found: '\"my'"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove("a.xml");
    std::filesystem::remove("b.xml");
    RecordingUserInterface ui;
    EXPECT_EQ(StartModule::Main(c.args, ui), c.status) << c.args;
    ASSERT_EQ(ui.boxes.size(), 1u) << c.args;
    if (c.status == 0) {
      EXPECT_EQ(ui.boxes[0].text, kSuccess);
      EXPECT_EQ(ui.boxes[0].caption, "Vadrel");
      EXPECT_EQ(ReadFileBytes(c.written), kEmptyDocument) << c.args;
    } else {
      EXPECT_EQ(ui.boxes[0].kind, MsgKind::kFailure);
      EXPECT_EQ(ui.boxes[0].text.rfind(c.report, 0), 0u) << ui.boxes[0].text;
      EXPECT_FALSE(std::filesystem::exists("a.xml")) << c.args;
    }
  }
}

TEST_F(StartModuleRun, NeverOverwritesItsInput) {
  WriteFileBytes("river.xml", "BEGIN HEADER:\n");
  RecordingUserInterface ui;
  EXPECT_EQ(StartModule::Main("river.xml", ui), 1);
  EXPECT_EQ(ui.boxes[0].text.rfind("Vadrel: Run-time error '52'", 0), 0u);
  EXPECT_EQ(ReadFileBytes("river.xml"), "BEGIN HEADER:\n");
}

// The executable as a user runs it: output streams and exit statuses.
struct RunResult {
  int status;
  std::string out;
  std::string err;
};

RunResult RunVadrel(const std::string& dir, const std::string& args,
                    const std::string& input = "/dev/null") {
  std::string cmd = "cd '" + dir + "' && VADREL_UI=console '" VADREL_EXE "' " + args +
                    " >stdout.txt 2>stderr.txt <" + input;
  int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFileBytes(dir + "/stdout.txt"),
          ReadFileBytes(dir + "/stderr.txt")};
}

TEST_F(StartModuleRun, ExecutableReportsOnTheConsole) {
  RunResult ok = RunVadrel(dir_, "a.sdf");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, std::string(kSuccess) + "\n");
  EXPECT_EQ(ok.err, "");

  RunResult missing = RunVadrel(dir_, "missing.sdf");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "Vadrel: Run-time error '53': File not found: 'missing.sdf'\n");

  RunResult full = RunVadrel(dir_, "a.sdf /dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.out, "");
  EXPECT_EQ(full.err, "Vadrel: Run-time error '61': Disk full: '/dev/full'\n");
}

// "Vadrel *.sdf" in a folder of two exports names the second as the output:
// it is refused, with the loop that converts each file, and nothing changes.
TEST_F(StartModuleRun, GlobOfExportsDestroysNothing) {
  WriteFileBytes("b.sdf", "BEGIN HEADER:\r\n");
  RunResult run = RunVadrel(dir_, "*.sdf");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Vadrel: Run-time error '58': File already exists: 'b.sdf' is not a RIZ2ARO document "
            "written by Vadrel and is not replaced (the second name is the output); to convert "
            "several files: for f in *.sdf; do Vadrel \"$f\"; done\n");
  EXPECT_EQ(ReadFileBytes("b.sdf"), "BEGIN HEADER:\r\n");
  EXPECT_EQ(ReadFileBytes("a.sdf"), "BEGIN BRIDGES:\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 4);  // and the two logs
}

// "-" is standard input for the export and standard output for the document,
// never a file of that name; with the document on standard output the
// success message goes to standard error.
TEST_F(StartModuleRun, DashIsTheStandardStreams) {
  const std::string success = std::string(kSuccess) + "\n";
  struct {
    const char* args;
    const char* input;
    int status;
    std::string out, err;
    const char* written;  // the file that must hold the document, if any
  } cases[] = {
      {"-", "a.sdf", 0, kEmptyDocument, success, nullptr},
      {"- b.xml", "a.sdf", 0, success, "", "b.xml"},
      {"a.sdf -", "/dev/null", 0, kEmptyDocument, success, nullptr},
      {"- -", "a.sdf", 0, kEmptyDocument, success, nullptr},
      {"-", "/dev/null", 1, "",
       "Vadrel: Run-time error '62': Input past end of file: no export section found in "
       "'standard input'\n",
       nullptr},
  };
  for (const auto& c : cases) {
    std::filesystem::remove("b.xml");
    RunResult run = RunVadrel(dir_, c.args, c.input);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_EQ(run.out, c.out) << c.args;
    EXPECT_EQ(run.err, c.err) << c.args;
    if (c.written) {
      EXPECT_EQ(ReadFileBytes(c.written), kEmptyDocument) << c.args;
    }
    EXPECT_FALSE(std::filesystem::exists("-")) << c.args;
    EXPECT_FALSE(std::filesystem::exists("a.xml")) << c.args;
  }
}

// A named pipe without a writer is waited on, and the wait is said on stderr.
TEST_F(StartModuleRun, NamedPipeIsWaitedFor) {
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  const std::string cmd = "cd '" + dir_ +
                          "' && (VADREL_UI=console '" VADREL_EXE
                          "' pipe out.xml >stdout.txt 2>stderr.txt & "
                          "for i in $(seq 400); do grep -q waiting stderr.txt && break; "
                          "sleep 0.05; done; cat a.sdf >pipe; wait $!)";
  const int raw = std::system(cmd.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0);
  EXPECT_EQ(ReadFileBytes("stderr.txt"),
            "Vadrel: waiting for a writer on the named pipe 'pipe' (Ctrl-C stops)\n");
  EXPECT_EQ(ReadFileBytes("out.xml"), kEmptyDocument);
}

// Input that is no export file fails and writes nothing.
TEST_F(StartModuleRun, ExecutableRefusesWhatIsNoExport) {
  WriteFileBytes("notes.txt", "Notes on the model\r\nnothing to convert\r\n");
  struct {
    const char* args;
    const char* err;
  } cases[] = {
      {"/dev/zero out.xml",
       "Vadrel: Run-time error '6': Overflow: line 1 of '/dev/zero' is longer than 16 MiB: not a "
       "text export file?\n"},
      {"notes.txt out.xml",
       "Vadrel: Run-time error '62': Input past end of file: no export section found in "
       "'notes.txt'\n"},
  };
  for (const auto& c : cases) {
    RunResult run = RunVadrel(dir_, c.args);
    EXPECT_EQ(run.status, 1) << c.args;
    EXPECT_EQ(run.out, "") << c.args;
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(std::filesystem::exists("out.xml")) << c.args;
    EXPECT_FALSE(std::filesystem::exists("out.xml.partial")) << c.args;
  }
}

// Without arguments Vadrel opens its window; it cannot without a display, nor
// without its window module (a copy of the executable in a folder of its own),
// nor with a module file that does not load.
TEST_F(StartModuleRun, WindowCourseWithoutDisplayOrModule) {
  auto run = [&](const std::string& cmd) {
    int raw = std::system((cmd + " >stdout.txt 2>stderr.txt </dev/null").c_str());
    return RunResult{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFileBytes(dir_ + "/stdout.txt"),
                     ReadFileBytes(dir_ + "/stderr.txt")};
  };
  RunResult no_display = run("env -u DISPLAY -u WAYLAND_DISPLAY '" VADREL_EXE "'");
  EXPECT_EQ(no_display.status, 1);
  EXPECT_EQ(no_display.err, "Vadrel: cannot open a window: no display\n");

  std::filesystem::create_directories(dir_ + "/alone");
  std::filesystem::copy_file(VADREL_EXE, dir_ + "/alone/Vadrel");
  RunResult no_module = run("DISPLAY=:77 '" + dir_ + "/alone/Vadrel'");
  EXPECT_EQ(no_module.status, 1);
  EXPECT_EQ(no_module.err,
            "Vadrel: cannot open a window: the window module is not installed (package "
            "vadrel-gui)\n");

  WriteFileBytes(dir_ + "/alone/libvadrel_gui.so", "");  // cut off, as by a full disk
  RunResult broken = run("DISPLAY=:77 '" + dir_ + "/alone/Vadrel'");
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.err, "Vadrel: cannot open a window: its window module does not load: " + dir_ +
                            "/alone/libvadrel_gui.so: file too short\n");
}

}  // namespace
