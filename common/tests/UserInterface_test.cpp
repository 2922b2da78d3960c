/*
 * Checks the shared behaviour of user interfaces through the recording one, then the console's
 * output and the choice between console and windows. MessageBox fills in the caption before the
 * implementation sees it, so the recorder shows the result. Program name and environment variables
 * are global to the process.
 */
#include "common/UserInterface.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/ProgramName.h"
#include "common/testing/RecordingUserInterface.h"

namespace {

TEST(UserInterface, EmptyCaptionMeansTheProgramName) {
  SetProgramName("Vadrel");
  RecordingUserInterface ui;
  ui.MessageBox("hello");
  ui.MessageBox("boom", MsgButtons::kOK, "DEBUG", MsgKind::kFailure);
  // The size is asserted first, since the lines below index the vector.
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].caption, "Vadrel");
  EXPECT_EQ(ui.boxes[1].caption, "DEBUG");
  EXPECT_TRUE(ui.FailureReported());
  SetProgramName("");
}

TEST(UserInterface, MessageWindowKeepsCaptionWhenTitleEmpty) {
  RecordingUserInterface ui;
  ui.ShowMessage("text", "");
  ui.ShowMessageWindow(false);
  ui.ShowMessage("more", "Title");
  ui.ShowMessageWindow(true);
  ASSERT_EQ(ui.windows.size(), 2u);
  // The empty title left the recorder's starting caption in place.
  EXPECT_EQ(ui.windows[0].caption, "Message");
  EXPECT_EQ(ui.windows[1].caption, "Title");
  EXPECT_TRUE(ui.windows[1].modal);
}

TEST(ConsoleUserInterface, PrintsTextsWithTerminalLineEnds) {
  ConsoleUserInterface console;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  console.MessageBox("one\r\ntwo");
  console.MessageBox("a.xml does not exist.", MsgButtons::kOK, {}, MsgKind::kFailure);
  console.ShowMessage("line 1\r\nline 2", "Quillmere USAGES:");
  console.ShowMessageWindow(true);
  // Ordinary texts go to standard output, the window title on a line of its own; the failure box
  // goes to standard error.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "one\ntwo\nQuillmere USAGES:\nline 1\nline 2\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "a.xml does not exist.\n");
  EXPECT_TRUE(console.FailureReported());
  EXPECT_FALSE(console.FileDialog({}).has_value());
}

TEST(ChooseUserInterface, EnvironmentForcesEitherWay) {
  ::setenv("RIVER_TEST_UI", "gui", 1);
  EXPECT_EQ(ChooseUserInterface("RIVER_TEST_UI"), UiChoice::kGui);
  ::setenv("RIVER_TEST_UI", "console", 1);
  EXPECT_EQ(ChooseUserInterface("RIVER_TEST_UI"), UiChoice::kConsole);
  ::unsetenv("RIVER_TEST_UI");
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  // Without the variable the choice falls to the display variables, and with both unset only the
  // console is left.
  EXPECT_EQ(ChooseUserInterface("RIVER_TEST_UI"), UiChoice::kConsole);
}

}  // namespace
