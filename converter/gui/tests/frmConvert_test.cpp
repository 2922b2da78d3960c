/*
 * Drives the conversion window through its buttons and handlers and checks what the user would see
 * and which files appear. A recording user interface takes the place of real dialogs: replies are
 * queued beforehand, and requests and message boxes are kept for inspection, so no test waits for
 * a user. The conversions themselves are real and run on a copy of the sample file in a temporary
 * folder.
 */
#include "converter/gui/frmConvert.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "common/ProgramName.h"
#include "common/gui/Twips.h"
#include "common/testing/RecordingUserInterface.h"
#include "converter/tests/ConverterTestAccess.h"

namespace {

const char* kSuccess = "Successfully convert RAS ASCII file to XML file!";

// The window is built together with the fixture, before SetUp runs, so the program name is set
// only after the window exists. That is early enough for the message captions, which are needed
// when a box is shown.
class frmConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramName("Vadrel");
    dir_ = MakeTempFolder("frmConvert");
    sample_ = dir_ + "/river.sdf";
    // Works on a copy because the derived output name lies beside the input; river.xml then lands
    // in the temporary folder and not next to the shared sample.
    std::filesystem::copy_file(SAMPLE_SDF, sample_);
  }
  // The program name outlives the fixture, so it is emptied again for the tests that follow.
  void TearDown() override { SetProgramName(""); }

  // Looks a control up by the object name given in CreateControls, which spares the tests access
  // to the window's private pointers.
  QLineEdit* Box(const char* name) { return window_.findChild<QLineEdit*>(name); }
  QPushButton* Button(const char* name) { return window_.findChild<QPushButton*>(name); }

  // Has to stand before window_, which keeps a reference to it: members are built in this order
  // and destroyed in reverse.
  RecordingUserInterface ui_;
  frmConvert window_{ui_};
  std::string dir_, sample_;
};

// Repeats the layout numbers of CreateControls, so moving a control means changing both tables.
TEST_F(frmConvertTest, ControlsAtTheirDesignedPlaces) {
  struct {
    const char* name;
    int left, top, width, height;
  } controls[] = {
      {"lblRASOutputFile", 120, 96, 1212, 240}, {"txtRASFileName", 1980, 72, 3552, 312},
      {"cmdSelectFile", 5652, 72, 375, 348},    {"lblXML", 108, 468, 1824, 240},
      {"txtXMLFile", 1980, 432, 3552, 312},     {"cmdConvert", 600, 840, 2295, 348},
      {"cmdClose", 3240, 840, 2295, 348},
  };
  for (const auto& c : controls) {
    auto* widget = window_.findChild<QWidget*>(c.name);
    // Stops the test at an unknown name, since the next line uses the pointer.
    ASSERT_NE(widget, nullptr) << c.name;
    EXPECT_EQ(widget->geometry(), TwipsRect(c.left, c.top, c.width, c.height)) << c.name;
  }
  EXPECT_EQ(window_.windowTitle(), "Convert RAS Output ASCII File to XML");
  EXPECT_EQ(window_.size(), TwipsSize(6135, 1245));
  EXPECT_EQ(Button("cmdConvert")->text(), "Convert RAS Output to XML");
  EXPECT_TRUE(Button("cmdSelectFile")->text().isEmpty());
  EXPECT_FALSE(Button("cmdSelectFile")->icon().isNull());
}

TEST_F(frmConvertTest, StartsEmptyWithFocusOnConvertAndDesignedTabOrder) {
  window_.show();
  QApplication::setActiveWindow(&window_);
  EXPECT_TRUE(Box("txtRASFileName")->text().isEmpty());
  EXPECT_TRUE(Box("txtXMLFile")->text().isEmpty());
  QWidget* widget = Button("cmdConvert");
  EXPECT_EQ(window_.focusWidget(), widget);
  std::vector<QString> order;
  // The focus chain is a ring that also holds the labels and the window itself. The inner loop
  // passes over whatever takes no focus, so five steps from the convert button visit just the five
  // controls the user can tab to.
  for (int i = 0; i < 5; ++i, widget = widget->nextInFocusChain()) {
    while (widget->focusPolicy() == Qt::NoFocus) widget = widget->nextInFocusChain();
    order.push_back(widget->objectName());
  }
  EXPECT_EQ(order, (std::vector<QString>{"cmdConvert", "txtRASFileName", "cmdSelectFile",
                                         "txtXMLFile", "cmdClose"}));
}

TEST_F(frmConvertTest, ConvertWithEmptyInputAsksForAFile) {
  window_.cmdConvert_Click();
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, "Pick a RAS output file (.gis) first!");
  // The handler gives no caption, so the box carries the program name from SetUp.
  EXPECT_EQ(ui_.boxes[0].caption, "Vadrel");
}

TEST_F(frmConvertTest, SelectFileFillsBothBoxesAndEditedOutputIsUsed) {
  // Queued before the click, because click() runs the handler to its end before it returns.
  ui_.dialog_replies.push_back(sample_);
  Button("cmdSelectFile")->click();
  ASSERT_EQ(ui_.dialogs.size(), 1u);
  EXPECT_EQ(ui_.dialogs[0].style, FileDialogRequest::Style::kOpen);
  EXPECT_EQ(ui_.dialogs[0].title, "Select RAS Output File");
  EXPECT_EQ(ui_.dialogs[0].filter, "RAS Output ASCII file|*.sdf|All Files|*.*");
  EXPECT_EQ(ui_.dialogs[0].default_extension, "sdf");
  EXPECT_EQ(Box("txtRASFileName")->text().toStdString(), sample_);
  EXPECT_EQ(Box("txtXMLFile")->text().toStdString(), dir_ + "/river.xml");

  Box("txtXMLFile")->setText(QString::fromStdString(dir_ + "/out.xml"));
  Button("cmdConvert")->click();
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, kSuccess);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/out.xml"));
  // The edited name replaces the derived one; the conversion does not write both.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/river.xml"));
}

// No reply is queued, which stands for a cancelled dialog. The texts need not name real files, as
// nothing is opened.
TEST_F(frmConvertTest, CancelledDialogKeepsTheBoxes) {
  Box("txtRASFileName")->setText("a.sdf");
  Box("txtXMLFile")->setText("b.xml");
  window_.cmdSelectFile_Click();
  EXPECT_EQ(Box("txtRASFileName")->text(), "a.sdf");
  EXPECT_EQ(Box("txtXMLFile")->text(), "b.xml");
  EXPECT_TRUE(ui_.boxes.empty());
}

// "ab" is too short to derive an XML name from, so the error arises in the select handler, before
// any conversion.
TEST_F(frmConvertTest, ShortChosenNameReportsSelectFileError) {
  ui_.dialog_replies.push_back("ab");
  window_.cmdSelectFile_Click();
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].caption, "DEBUG");
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // description after it open.
  EXPECT_EQ(ui_.boxes[0].text.rfind("Error in frmConvert::cmdSelectFile_Click...\r\n", 0), 0u);
}

// The output box stays empty afterwards, so a later conversion of another input derives its name
// afresh.
TEST_F(frmConvertTest, EmptyOutputBoxConvertsIntoTheDerivedNameWithoutShowingIt) {
  Box("txtRASFileName")->setText(QString::fromStdString(sample_));
  window_.cmdConvert_Click();
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/river.xml"));
  EXPECT_TRUE(Box("txtXMLFile")->text().isEmpty());
}

TEST_F(frmConvertTest, ConvertingTwiceGivesIdenticalDocuments) {
  Box("txtRASFileName")->setText(QString::fromStdString(sample_));
  Box("txtXMLFile")->setText(QString::fromStdString(dir_ + "/first.xml"));
  window_.cmdConvert_Click();
  Box("txtXMLFile")->setText(QString::fromStdString(dir_ + "/second.xml"));
  window_.cmdConvert_Click();
  const std::string first = ReadFileBytes(dir_ + "/first.xml");
  // Two empty results would also compare equal, so that case is ruled out first.
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, ReadFileBytes(dir_ + "/second.xml"));
  // The sample has three profiles: the second run numbers them from P001 again.
  EXPECT_NE(first.find("P001"), std::string::npos);
  EXPECT_EQ(first.find("P004"), std::string::npos);
  ASSERT_EQ(ui_.boxes.size(), 2u);
  EXPECT_EQ(ui_.boxes[1].text, kSuccess);
}

TEST_F(frmConvertTest, MissingFileReportsConvertErrorAndStaysOpen) {
  window_.show();
  Box("txtRASFileName")->setText(QString::fromStdString(dir_ + "/missing.sdf"));
  window_.cmdConvert_Click();
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].caption, "DEBUG");
  EXPECT_EQ(ui_.boxes[0].kind, MsgKind::kFailure);
  EXPECT_EQ(ui_.boxes[0].text, "Error in frmConvert::cmdConvert_Click...\r\nFile not found: '" +
                                   dir_ + "/missing.sdf'");
  EXPECT_TRUE(window_.isVisible());
  // A null override cursor shows that the busy cursor was taken back although the conversion
  // threw.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Closing only hides the window. The object is a member of the fixture and lives on, so its
// visibility can still be asked.
TEST_F(frmConvertTest, CloseButtonClosesTheWindow) {
  window_.show();
  Button("cmdClose")->click();
  EXPECT_FALSE(window_.isVisible());
}

}  // namespace
