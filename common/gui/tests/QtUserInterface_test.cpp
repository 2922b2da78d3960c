/*
 * Shows real Qt dialogs and checks what they display and what the interface returns for them. A
 * dialog call blocks until the dialog closes, so AnswerNextModal is queued before it: its timer
 * fires inside the dialog's event loop, copies the displayed texts into locals of the test and
 * clicks or rejects. The expectations on those locals come after the call has returned. The filter
 * and twips tests need no dialog.
 */
#include "common/gui/QtUserInterface.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <cmath>

#include "common/ProgramName.h"
#include "common/gui/Twips.h"
#include "common/gui/tests/ModalCloser.h"

namespace {

TEST(ToQtFilter, ConvertsBarSeparatedPairs) {
  // In the patterns a semicolon becomes a space and *.* becomes *, while the semicolon inside the
  // description XML;StyleSheet stays. A description without a pattern gives an empty filter.
  struct {
    std::string in;
    QString out;
  } cases[] = {
      {"RAS Output ASCII file|*.sdf|All Files|*.*", "RAS Output ASCII file (*.sdf);;All Files (*)"},
      {"XML;StyleSheet (*.xsl;*.xml)|*.xsl;*.xml|XML File (*.xml)|*.xml|All Files (*.*)|*.*",
       "XML;StyleSheet (*.xsl *.xml);;XML File (*.xml);;All Files (*)"},
      {"", ""},
      {"Lonely description", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToQtFilter(c.in), c.out) << c.in;
}

TEST(QtUserInterface, MessageBoxShowsTextCaptionAndButtons) {
  SetProgramName("Vadrel");
  QtUserInterface ui;
  QString caption, text;
  AnswerNextModal([&](QDialog* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    box->button(QMessageBox::Cancel)->click();
  });
  // No caption is passed, so the box falls back to the program name set above.
  EXPECT_EQ(ui.MessageBox("Show Control File Format ? ", MsgButtons::kOKCancel), MsgResult::kCancel);
  EXPECT_EQ(caption, "Vadrel");
  EXPECT_EQ(text, "Show Control File Format ? ");

  AnswerNextModal([&](QDialog* dialog) {
    caption = dialog->windowTitle();
    auto* box = qobject_cast<QMessageBox*>(dialog);
    text = box->text();
    EXPECT_EQ(box->button(QMessageBox::Cancel), nullptr);
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(ui.MessageBox("Error in x...\r\nFile not found", MsgButtons::kOK, "DEBUG",
                          MsgKind::kFailure),
            MsgResult::kOK);
  EXPECT_EQ(caption, "DEBUG");
  EXPECT_EQ(text, "Error in x...\nFile not found");
  EXPECT_TRUE(ui.FailureReported());
  SetProgramName("");
}

TEST(QtUserInterface, FileDialogTakesTitleFilterAndStyle) {
  QtUserInterface ui;
  QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
  QString title, filter, suffix;
  AnswerNextModal([&](QDialog* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    mode = files->acceptMode();
    title = files->windowTitle();
    filter = files->selectedNameFilter();
    suffix = files->defaultSuffix();
    files->reject();
  });
  FileDialogRequest request{FileDialogRequest::Style::kSave, "Select RAS Output File",
                            "RAS Output ASCII file|*.sdf|All Files|*.*", "sdf", ""};
  EXPECT_FALSE(ui.FileDialog(request).has_value());
  EXPECT_EQ(mode, QFileDialog::AcceptSave);
  EXPECT_EQ(title, "Select RAS Output File");
  // The first of the two converted pairs is the one selected when the dialog opens.
  EXPECT_EQ(filter, "RAS Output ASCII file (*.sdf)");
  EXPECT_EQ(suffix, "sdf");
}

TEST(QtUserInterface, WithoutMessageWindowPrintsIt) {
  QtUserInterface ui;
  testing::internal::CaptureStdout();
  ui.ShowMessage("a\r\nb", "Title");
  ui.ShowMessageWindow(true);
  ui.WaitForWindows();  // nothing open: returns at once
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Title\na\nb\n");
}

TEST(Twips, RoundTripsWithoutOverflow) {
  const double dpi = ScreenDpi();
  // One inch must give the dpi itself, rounded to the nearest pixel: 96 at 96 dpi.
  EXPECT_EQ(TwipsToPixels(1440), static_cast<int>(dpi + 0.5));
  EXPECT_EQ(PixelsToTwips(100000), std::llround(100000 * 1440.0 / dpi));
  // At 96 dpi 2500 pixels are 2500 * 15 = 37500 twips, more than a signed 16-bit number holds.
  EXPECT_GT(PixelsToTwips(2500), 32767);
}

}  // namespace
