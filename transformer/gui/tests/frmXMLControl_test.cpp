/*
 * Works the main window as a user would, with a real engine but a recording interface that keeps
 * the boxes, dialogs, notes and message windows and plays back prepared replies. SetUp gives each
 * test its own program name and temporary folder, so that stored settings and files do not mix.
 * Stored values must be in place before Open, because the window reads them while it is
 * constructed. The tests then find controls by objectName, click them or call the handlers, and
 * compare what was recorded, stored and written.
 */
#include "transformer/gui/frmXMLControl.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>

#include "common/ProgramName.h"
#include "common/gui/Twips.h"
#include "common/testing/RecordingUserInterface.h"
#include "quillcore/QuillCore.h"
#include "transformer/gui/SettingsStore.h"

namespace {

// Text output of "got " and the content of the root element a, so a.xml from SetUp gives "got
// river".
const char* kTextStylesheet =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:output method=\"text\"/><xsl:template match=\"/\">got <xsl:value-of select=\"a\"/>"
    "</xsl:template></xsl:stylesheet>";

// The temporary stream closes at the end of the statement, so the file is complete before the
// engine reads it. Binary mode keeps the line ends as given.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class frmXMLControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Section and keys are the same for every window, so only the program name separates the
    // settings of the tests.
    SetProgramName("QuillmereTest_" + test);
    dir_ = std::filesystem::temp_directory_path() / ("quillmere_gui_" + test);
    // Removes what an interrupted earlier run may have left, so that a check for out.txt proves
    // this run wrote it.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    WriteText(dir_ / "a.xml", "<a>river</a>");
    WriteText(dir_ / "t.xsl", kTextStylesheet);
  }
  void TearDown() override {
    SetProgramName("");
    std::error_code ec;
    // The error_code form reports a failed removal through ec instead of throwing out of TearDown.
    std::filesystem::remove_all(dir_, ec);
  }

  // The engine is set after construction, as the start routine does, when the stored settings are
  // already in the boxes. The window must be shown, because a panel counts as visible only while
  // its window is.
  std::unique_ptr<frmXMLControl> Open() {
    auto window = std::make_unique<frmXMLControl>(ui_);
    window->pQuillCore = std::make_unique<QuillCore>(ui_);
    window->show();
    return window;
  }
  static QLineEdit* Box(frmXMLControl& w, int i) {
    return w.findChild<QLineEdit*>(QStringLiteral("txtBox(%1)").arg(i));
  }
  static QRadioButton* Option(frmXMLControl& w, int i) {
    return w.findChild<QRadioButton*>(QStringLiteral("optTransType(%1)").arg(i));
  }
  static QGroupBox* Panel(frmXMLControl& w, int i) {
    return w.findChild<QGroupBox*>(QStringLiteral("FraControls(%1)").arg(i));
  }
  // Writes under the current program name, so it belongs after SetUp's SetProgramName and before
  // the Open that should see it.
  void Seed(const char* key, const std::string& value) {
    SettingsStore::SaveSetting("PROGMARAM", key, value);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  RecordingUserInterface ui_;
  std::filesystem::path dir_;
};

TEST_F(frmXMLControlTest, EmptyStoreOpensSingleTransformWithEmptyBoxes) {
  auto window = Open();
  EXPECT_EQ(window->windowTitle(), "Quillmere");
  EXPECT_TRUE(Option(*window, 0)->isChecked());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Box(*window, i)->text().isEmpty()) << i;
  EXPECT_TRUE(Panel(*window, 0)->isVisible());
  EXPECT_FALSE(Panel(*window, 1)->isVisible());
  // Both panels take the same place; changing the mode only swaps which one is visible.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Panel(*window, i)->geometry(), TwipsRect(45, 720, 6720, 1770));
  // Equal minimum and maximum sizes mean that the user cannot resize the window.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(frmXMLControlTest, ControlsAtTheirDesignedPlacesWithTheirFonts) {
  auto window = Open();
  struct {
    const char* name;
    int left, top, width, height;
  } controls[] = {
      {"Frame1", 1440, 0, 4470, 645},          {"optTransType(0)", 225, 180, 1860, 330},
      {"optTransType(1)", 2520, 180, 1590, 330}, {"Label1", 180, 360, 1500, 285},
      {"Label2", 180, 810, 1500, 285},         {"Label3", 180, 1260, 1500, 285},
      {"txtBox(0)", 1710, 270, 4290, 330},     {"txtBox(1)", 1710, 765, 4290, 330},
      {"txtBox(2)", 1710, 1215, 4290, 330},    {"cmdOpen(0)", 6120, 270, 465, 390},
      {"cmdOpen(1)", 6120, 742, 465, 390},     {"cmdOpen(2)", 6120, 1215, 465, 390},
      {"Label4", 180, 750, 1320, 330},         {"txtBox(3)", 1350, 720, 4650, 375},
      {"cmdOpen(3)", 6075, 720, 465, 390},     {"Frame2", 1710, 2520, 3615, 645},
      {"cmdCancel", 2385, 180, 1050, 375},     {"cmdOK", 225, 180, 1050, 375},
      {"cmdHelp", 1305, 180, 1050, 375},
  };
  for (const auto& c : controls) {
    auto* widget = window->findChild<QWidget*>(c.name);
    // Stops the test at a missing name, since the next line uses the pointer.
    ASSERT_NE(widget, nullptr) << c.name;
    EXPECT_EQ(widget->geometry(), TwipsRect(c.left, c.top, c.width, c.height)) << c.name;
  }
  EXPECT_TRUE(window->findChild<QPushButton*>("cmdOK")->font().bold());
  const QFont browse = window->findChild<QPushButton*>("cmdOpen(2)")->font();
  EXPECT_TRUE(browse.bold());
  EXPECT_DOUBLE_EQ(browse.pointSizeF(), 13.5);
}

TEST_F(frmXMLControlTest, StoredInputTypeSelectsTheMode) {
  // The stored text counts as a number rounded to a whole one, halves to the even side, and only 1
  // selects File Control: "1.4" gives 1, but "0.5" gives 0 and "1.5" gives 2. Text that is no
  // number, such as "x" or "1,0", and the overflowing "1e999" fall back to Single Transform.
  struct {
    const char* stored;
    bool file_control;
  } cases[] = {{"1", true},     {"0", false},   {"7", false},   {"x", false},
               {" 1 ", true},   {"1.4", true},  {"0.5", false}, {"1.5", false},
               {"-1", false},   {"1e999", false}, {"1,0", false}};
  for (const auto& c : cases) {
    Seed("INPUTTYPE", c.stored);
    auto window = Open();
    EXPECT_EQ(Option(*window, 1)->isChecked(), c.file_control) << c.stored;
    EXPECT_EQ(Panel(*window, 1)->isVisible(), c.file_control) << c.stored;
  }
}

// OK saves before it runs the job, so the entries survive a failed run. The control file name is
// saved too, although Single Transform does not use it.
TEST_F(frmXMLControlTest, OkWithMissingSourceSavesTheSettingsAndStaysOpen) {
  {
    auto window = Open();
    Box(*window, 0)->setText("missing.xml");
    Box(*window, 1)->setText(QString::fromStdString(Path("t.xsl")));
    Box(*window, 2)->setText("out.txt");
    Box(*window, 3)->setText("jobs.xml");
    window->cmdOK_Click();
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, "missing.xml does not exist.");
    EXPECT_TRUE(window->isVisible());
  }
  // A second window reads the store afresh, which shows that the values were stored and not just
  // left in the old boxes.
  auto again = Open();
  EXPECT_EQ(Box(*again, 0)->text(), "missing.xml");
  EXPECT_EQ(Box(*again, 2)->text(), "out.txt");
  EXPECT_EQ(Box(*again, 3)->text(), "jobs.xml");
  EXPECT_TRUE(Option(*again, 0)->isChecked());
}

TEST_F(frmXMLControlTest, CancelKeepsTheStoredSettings) {
  Seed("TXTBOX0", "kept.xml");
  Seed("INPUTTYPE", "1");
  {
    auto window = Open();
    Box(*window, 0)->setText("changed.xml");
    // Changes the mode in the window only; since Cancel does not save, the next window still opens
    // in File Control.
    Option(*window, 0)->click();
    window->findChild<QPushButton*>("cmdCancel")->click();
    EXPECT_FALSE(window->isVisible());
  }
  auto again = Open();
  EXPECT_EQ(Box(*again, 0)->text(), "kept.xml");
  EXPECT_TRUE(Option(*again, 1)->isChecked());
}

TEST_F(frmXMLControlTest, SingleRunShowsTheResultTitledWithTheTarget) {
  // An empty target: the engine writes nothing for a text result, the caption still follows.
  for (const std::string& target : {Path("out.txt"), std::string()}) {
    // The recorder lasts for both passes, so it is emptied to let each pass expect exactly one
    // window.
    ui_.windows.clear();
    auto window = Open();
    Box(*window, 0)->setText(QString::fromStdString(Path("a.xml")));
    Box(*window, 1)->setText(QString::fromStdString(Path("t.xsl")));
    Box(*window, 2)->setText(QString::fromStdString(target));
    window->findChild<QPushButton*>("cmdOK")->click();
    ASSERT_EQ(ui_.windows.size(), 1u) << target;
    // With the empty target the caption is just " is created.".
    EXPECT_EQ(ui_.windows[0].caption, target + " is created.");
    EXPECT_EQ(ui_.windows[0].text, "got river");
    EXPECT_FALSE(ui_.windows[0].modal);
    EXPECT_FALSE(window->isVisible());
  }
  EXPECT_TRUE(ui_.boxes.empty());
  std::ifstream written(dir_ / "out.txt", std::ios::binary);
  // The file comes from the first pass and ends with the CR LF that the engine adds; the text
  // shown in the window has none.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "got river\r\n");
}

TEST_F(frmXMLControlTest, FileControlRunsTheControlFileAndCloses) {
  WriteText(dir_ / "jobs.xml", "<XSLTControl><Controls><Job XMLIN=\"" + Path("a.xml") +
                                   "\" XSLT=\"" + Path("t.xsl") + "\" XMLOUT=\"" +
                                   Path("out.txt") + "\"/></Controls></XSLTControl>");
  Seed("INPUTTYPE", "1");
  auto window = Open();
  Box(*window, 3)->setText(QString::fromStdString(Path("jobs.xml")));
  window->cmdOK_Click();
  EXPECT_FALSE(window->isVisible());
  // Closing only hides the window here; the test still owns it, so its engine can be read after
  // the run.
  EXPECT_EQ(window->pQuillCore->iShow, 1);
  ASSERT_EQ(ui_.windows.size(), 1u);
  // The window shows the job log, which puts a heading before each result, so the text is searched
  // for and not compared whole.
  EXPECT_NE(ui_.windows[0].text.find("got river"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out.txt"));
}

// What a stylesheet says with xsl:message reaches the results window of both
// modes (the control file runs with the show flag 1), below the result.
TEST_F(frmXMLControlTest, StylesheetMessagesAppearInTheResults) {
  WriteText(dir_ / "m.xsl",
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
            "<xsl:output method=\"text\"/><xsl:template match=\"/\">\n"
            "<xsl:message>checked <xsl:value-of select=\"a\"/></xsl:message>got it"
            "</xsl:template></xsl:stylesheet>");
  WriteText(dir_ / "jobs.xml", "<XSLTControl><Controls><Job XMLIN=\"" + Path("a.xml") +
                                   "\" XSLT=\"" + Path("m.xsl") + "\" XMLOUT=\"" +
                                   Path("out.txt") + "\"/></Controls></XSLTControl>");
  const std::string note = Path("m.xsl") + " line 3: xsl:message: checked river";
  {
    auto window = Open();
    Box(*window, 0)->setText(QString::fromStdString(Path("a.xml")));
    Box(*window, 1)->setText(QString::fromStdString(Path("m.xsl")));
    Box(*window, 2)->setText(QString::fromStdString(Path("out.txt")));
    window->cmdOK_Click();
  }
  // Must follow the first run, whose OK stored Single Transform as the mode.
  Seed("INPUTTYPE", "1");
  {
    auto window = Open();
    Box(*window, 3)->setText(QString::fromStdString(Path("jobs.xml")));
    window->cmdOK_Click();
  }
  ASSERT_EQ(ui_.windows.size(), 2u);
  // The first window holds the bare result and the note. The second has a line before them with
  // the program name and the job's three files.
  EXPECT_EQ(ui_.windows[0].text, "got it\r\n" + note);
  EXPECT_EQ(ui_.windows[1].text, "QuillmereTest_StylesheetMessagesAppearInTheResults " +
                                     Path("a.xml") + ", " + Path("m.xsl") + ", " +
                                     Path("out.txt") + "\r\ngot it\r\n" + note);
  // Each run reports its note once, apart from showing it in the results.
  EXPECT_EQ(ui_.notes, (std::vector<std::string>{note, note}));
  EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(frmXMLControlTest, BrowseUsesSaveStyleForTheStylesheetOnly) {
  auto window = Open();
  // The replies are used in the order of the clicks; the empty third one stands for a cancelled
  // dialog, which must leave "kept.txt" in its box.
  ui_.dialog_replies = {std::string("/data/a.xml"), std::string("/data/t.xsl"), std::nullopt,
                        std::string("/data/jobs.xml")};
  Box(*window, 2)->setText("kept.txt");
  for (int i = 0; i < 4; ++i) window->findChild<QPushButton*>(QStringLiteral("cmdOpen(%1)").arg(i))->click();
  ASSERT_EQ(ui_.dialogs.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ui_.dialogs[i].style, i == 1 ? FileDialogRequest::Style::kSave
                                           : FileDialogRequest::Style::kOpen) << i;
    EXPECT_TRUE(ui_.dialogs[i].title.empty());
  }
  // The stylesheet dialog lists *.xsl first in its combined filter, the others *.xml.
  EXPECT_EQ(ui_.dialogs[1].filter,
            "XML;StyleSheet (*.xsl;*.xml)|*.xsl;*.xml|XML File (*.xml)|*.xml|All Files (*.*)|*.*");
  EXPECT_EQ(ui_.dialogs[0].filter,
            "XML;StyleSheet (*.xml;*.xsl)|*.xml;*.xsl|XML File (*.xml)|*.xml|All Files (*.*)|*.*");
  EXPECT_EQ(Box(*window, 0)->text(), "/data/a.xml");
  EXPECT_EQ(Box(*window, 1)->text(), "/data/t.xsl");
  EXPECT_EQ(Box(*window, 2)->text(), "kept.txt");  // cancelled
  EXPECT_EQ(Box(*window, 3)->text(), "/data/jobs.xml");
}

TEST_F(frmXMLControlTest, RenamedProgramKeepsItsOwnSettings) {
  SetProgramName("RenamedQuill");
  {
    auto window = Open();
    Box(*window, 0)->setText(QString::fromStdString(Path("a.xml")));
    Box(*window, 1)->setText(QString::fromStdString(Path("t.xsl")));
    // The folder does not exist, so the job fails when the target is written, after OK has saved
    // the boxes, and the report shows the program name.
    Box(*window, 2)->setText(QString::fromStdString(Path("nofolder/out.txt")));
    window->cmdOK_Click();
  }
  // The engine names the program as the window does: one program name in the process.
  ASSERT_EQ(ui_.boxes.size(), 1u);
  // A result of 0 from rfind starting at 0 means that the text begins with this prefix; the
  // description after it is left open.
  EXPECT_EQ(ui_.boxes[0].text.rfind("RenamedQuill.XMLDocTrans2File:76, ", 0), 0u)
      << ui_.boxes[0].text;
  SetProgramName("OtherQuill");
  // Another program name finds nothing stored, and going back to the first one brings its entry
  // back.
  EXPECT_TRUE(Box(*Open(), 0)->text().isEmpty());
  SetProgramName("RenamedQuill");
  EXPECT_EQ(Box(*Open(), 0)->text().toStdString(), Path("a.xml"));
}

TEST_F(frmXMLControlTest, HelpDependsOnTheMode) {
  auto window = Open();
  std::vector<std::string> opened;
  // Replaces the opener, so that the test records the path and starts no program.
  window->OpenDocument = [&](const std::string& path) { opened.push_back(path); };
  window->cmdHelp_Click();
  Option(*window, 1)->click();
  // Set after the first help click, so these answer the two File Control questions: Cancel opens
  // nothing, OK opens the document. Hence three boxes but one opened path.
  ui_.box_replies = {MsgResult::kCancel, MsgResult::kOK};
  window->cmdHelp_Click();
  window->cmdHelp_Click();
  ASSERT_EQ(ui_.boxes.size(), 3u);
  EXPECT_EQ(ui_.boxes[0].text, "Select SrcXMLFile, XslFile, and TargetFile and click ok.");
  EXPECT_EQ(ui_.boxes[0].buttons, MsgButtons::kOK);
  EXPECT_EQ(ui_.boxes[1].text, "Show Control File Format ? ");
  EXPECT_EQ(ui_.boxes[1].buttons, MsgButtons::kOKCancel);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], ProgramFolder() + "/XSLTCTRL.XML");
}

}  // namespace
