#include "transformer/gui/frmXMLControl.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <cmath>
#include <filesystem>
#include <optional>

#include "common/NumericText.h"
#include "common/ProgramName.h"
#include "common/RunTimeError.h"
#include "common/UserInterface.h"
#include "common/gui/BusyCursor.h"
#include "common/gui/Pictures.h"
#include "common/gui/Twips.h"
#include "quillcore/FileExists.h"
#include "quillcore/QuillCore.h"
#include "transformer/gui/SettingsStore.h"

namespace {

const char* kSection = "PROGMARAM";
const char* kStylesheetFilter =
    "XML;StyleSheet (*.xsl;*.xml)|*.xsl;*.xml|XML File (*.xml)|*.xml|All Files (*.*)|*.*";
const char* kXmlFilter =
    "XML;StyleSheet (*.xml;*.xsl)|*.xml;*.xsl|XML File (*.xml)|*.xml|All Files (*.*)|*.*";

template <typename T>
T* Placed(T* widget, const QString& name, int left, int top, int width, int height) {
  widget->setObjectName(name);
  PlaceInTwips(widget, left, top, width, height);
  return widget;
}

QString Indexed(const char* name, int index) {
  return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

std::string TextOf(const QLineEdit* box) { return box->text().toStdString(); }

// The option button a stored "INPUTTYPE" selects: the text read as a number
// and taken to the nearest whole number, halves to the even neighbour; nothing
// when it is not a number or no option button has that index.
std::optional<int> OptionIndex(const std::string& text) {
  const std::optional<double> value = NumericValue(text);
  if (!value) return std::nullopt;
  const double whole = std::nearbyint(*value);  // the default rounding mode: halves to even
  if (whole == 0) return 0;
  if (whole == 1) return 1;
  return std::nullopt;
}

void OpenWithDesktop(const std::string& path) {
  // A missing help document is not reported.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace

frmXMLControl::frmXMLControl(UserInterface& ui, QWidget* parent)
    : QWidget(parent), OpenDocument(OpenWithDesktop), ui_(ui) {
  setObjectName(QStringLiteral("frmXMLControl"));
  setWindowTitle(QStringLiteral("Quillmere"));
  setWindowIcon(QuillmereIcon());
  // A fixed single border without minimise and maximise buttons.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFont(SansFont(8.25, false));
  CreateControls();
  SetTabOrder();
  Form_Load();
}

frmXMLControl::~frmXMLControl() = default;

#ifndef RIVER_DATADIR_FROM_BINDIR
#define RIVER_DATADIR_FROM_BINDIR "../share"
#endif

std::string frmXMLControl::HelpDocumentPath() {
  const std::filesystem::path beside = std::filesystem::path(ProgramFolder()) / "XSLTCTRL.XML";
  const std::filesystem::path installed = std::filesystem::path(ProgramFolder()) /
                                          RIVER_DATADIR_FROM_BINDIR / "quillmere" / "XSLTCTRL.XML";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(beside, ec) &&
      std::filesystem::is_regular_file(installed, ec)) {
    return installed.lexically_normal().string();
  }
  return beside.string();
}

void frmXMLControl::CreateControls() {
  const QFont bold = SansFont(8.25, true);
  Frame1 = Placed(new QGroupBox(this), "Frame1", 1440, 0, 4470, 645);
  const char* modes[] = {"Single Transform", "File Control"};
  const int mode_places[][4] = {{225, 180, 1860, 330}, {2520, 180, 1590, 330}};
  for (int i = 0; i < 2; ++i) {
    const int* p = mode_places[i];
    optTransType[i] = Placed(new QRadioButton(QString::fromLatin1(modes[i]), Frame1),
                             Indexed("optTransType", i), p[0], p[1], p[2], p[3]);
    connect(optTransType[i], &QRadioButton::toggled, this, [this, i](bool checked) {
      if (checked) optTransType_Click(i);
    });
  }
  CreateModePanels();
  Frame2 = Placed(new QGroupBox(this), "Frame2", 1710, 2520, 3615, 645);
  cmdCancel = Placed(new QPushButton(QStringLiteral("Cancel"), Frame2), "cmdCancel", 2385, 180,
                     1050, 375);
  cmdOK = Placed(new QPushButton(QStringLiteral("OK"), Frame2), "cmdOK", 225, 180, 1050, 375);
  cmdHelp = Placed(new QPushButton(QStringLiteral("Help"), Frame2), "cmdHelp", 1305, 180, 1050, 375);
  for (QWidget* widget : std::initializer_list<QWidget*>{Frame1, optTransType[0], optTransType[1],
                                                         FraControls[0], FraControls[1], Label1,
                                                         Label2, Label3, Label4, Frame2,
                                                         cmdCancel, cmdOK, cmdHelp}) {
    widget->setFont(bold);
  }
  connect(cmdOK, &QPushButton::clicked, this, &frmXMLControl::cmdOK_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmXMLControl::cmdCancel_Click);
  connect(cmdHelp, &QPushButton::clicked, this, &frmXMLControl::cmdHelp_Click);
}

void frmXMLControl::CreateModePanels() {
  FraControls[0] = Placed(new QGroupBox(QStringLiteral("Single Control"), this),
                          Indexed("FraControls", 0), 45, 720, 6765, 1770);
  FraControls[1] = Placed(new QGroupBox(QStringLiteral("File Control"), this),
                          Indexed("FraControls", 1), 90, 3600, 6720, 1950);
  QGroupBox* single = FraControls[0];
  Label1 = Placed(new QLabel(QStringLiteral("Input XML:"), single), "Label1", 180, 360, 1500, 285);
  Label2 = Placed(new QLabel(QStringLiteral("XSLT Stylesheet:"), single), "Label2", 180, 810, 1500,
                  285);
  Label3 = Placed(new QLabel(QStringLiteral("Output XML:"), single), "Label3", 180, 1260, 1500, 285);
  Label4 = Placed(new QLabel(QStringLiteral("Control File:"), FraControls[1]), "Label4", 180, 750,
                  1320, 330);
  const int box_places[][4] = {
      {1710, 270, 4290, 330}, {1710, 765, 4290, 330}, {1710, 1215, 4290, 330}, {1350, 720, 4650, 375}};
  const int open_places[][2] = {{6120, 270}, {6120, 742}, {6120, 1215}, {6075, 720}};
  const QFont serif = SerifFont(13.5, true);
  for (int i = 0; i < 4; ++i) {
    QGroupBox* panel = FraControls[i < 3 ? 0 : 1];
    const int* b = box_places[i];
    txtBox[i] = Placed(new QLineEdit(panel), Indexed("txtBox", i), b[0], b[1], b[2], b[3]);
    cmdOpen[i] = Placed(new QPushButton(QStringLiteral("..."), panel), Indexed("cmdOpen", i),
                        open_places[i][0], open_places[i][1], 465, 390);
    cmdOpen[i]->setFont(serif);
    cmdOpen[i]->setIcon(QIcon(OpenFolderPicture()));
    cmdOpen[i]->setIconSize(QSize(8, 8));
    cmdOpen[i]->setStyleSheet(QStringLiteral("padding: 0px;"));
    connect(cmdOpen[i], &QPushButton::clicked, this, [this, i] { cmdOpen_Click(i); });
  }
}

void frmXMLControl::SetTabOrder() {
  QWidget* order[] = {optTransType[0], optTransType[1], txtBox[0], txtBox[1], txtBox[2],
                      cmdOpen[0],      cmdOpen[1],      cmdOpen[2], txtBox[3], cmdOpen[3],
                      cmdCancel,       cmdOK,           cmdHelp};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

void frmXMLControl::Form_Load() {
  // The window is designed with a client area of 6930 x 3270 twips: the outer
  // size of 7000 x 3650 on the platform it was drawn for.
  setFixedSize(TwipsSize(6930, 3270));
  for (QGroupBox* panel : FraControls) PlaceInTwips(panel, 45, 720, 6720, 1770);
  optTransType[0]->setChecked(true);
  optTransType_Click(0);
  LoadSettings();
}

void frmXMLControl::LoadSettings() {
  for (int i = 0; i < 4; ++i) {
    if (auto text = SettingsStore::GetSetting(kSection, "TXTBOX" + std::to_string(i), "")) {
      txtBox[i]->setText(QString::fromStdString(*text));
    }
  }
  const auto input_type = SettingsStore::GetSetting(kSection, "INPUTTYPE", "0");
  if (const auto index = input_type ? OptionIndex(*input_type) : std::nullopt) {
    optTransType[*index]->setChecked(true);
  }
}

void frmXMLControl::SaveSettings() {
  for (int i = 0; i < 4; ++i) {
    SettingsStore::SaveSetting(kSection, "TXTBOX" + std::to_string(i), TextOf(txtBox[i]));
  }
  SettingsStore::SaveSetting(kSection, "INPUTTYPE", SingleTransformSelected() ? "0" : "1");
}

bool frmXMLControl::SingleTransformSelected() const { return optTransType[0]->isChecked(); }

void frmXMLControl::optTransType_Click(int Index) {
  FraControls[Index]->setVisible(true);
  FraControls[1 - Index]->setVisible(false);
}

void frmXMLControl::cmdOpen_Click(int Index) {
  FileDialogRequest request;
  request.style = Index == 1 ? FileDialogRequest::Style::kSave : FileDialogRequest::Style::kOpen;
  request.filter = Index == 1 ? kStylesheetFilter : kXmlFilter;
  const auto chosen = ui_.FileDialog(request);
  if (chosen && !chosen->empty()) txtBox[Index]->setText(QString::fromStdString(*chosen));
}

void frmXMLControl::cmdOK_Click() {
  SaveSettings();
  if (SingleTransformSelected()) {
    RunSingleTransform();
  } else {
    RunFileControl();
  }
}

void frmXMLControl::RunSingleTransform() {
  const std::string source = TextOf(txtBox[0]);
  const std::string stylesheet = TextOf(txtBox[1]);
  const std::string target = TextOf(txtBox[2]);
  const struct {
    const std::string& name;
    const char* role;
  } inputs[] = {{source, "source"}, {stylesheet, "stylesheet"}};
  for (const auto& input : inputs) {
    if (!FileExists(input.name)) {
      ui_.ReportFailure(MissingFileText(input.name, input.role));
      return;
    }
  }
  std::string result;
  try {
    BusyCursor busy;
    result = pQuillCore->XMLDocTrans2File(source, stylesheet, target);
  } catch (const RunTimeError& error) {
    // The engine reports its own failures; what escapes it (a resource the
    // XML library cannot create) is reported as the start routine does, and
    // the window still closes, as after any started run.
    ui_.ReportFailure(error.NumberAndDescription());
  }
  if (!result.empty()) {
    // What the stylesheet said (xsl:message) is shown below its result.
    std::string text = result;
    for (const std::string& note : pQuillCore->JobNotes()) text += "\r\n" + note;
    ui_.ShowMessage(text, target + " is created.");
    ui_.ShowMessageWindow(false);
  }
  close();
}

void frmXMLControl::RunFileControl() {
  const std::string name = TextOf(txtBox[3]);
  if (!FileExists(name)) {
    ui_.ReportFailure(MissingFileText(name, "control"));
    return;
  }
  try {
    BusyCursor busy;
    pQuillCore->iShow = 1;
    pQuillCore->TransformWithControlFileName(name);
  } catch (const RunTimeError& error) {
    ui_.ReportFailure(error.NumberAndDescription());
  }
  close();
}

void frmXMLControl::cmdCancel_Click() { close(); }

void frmXMLControl::cmdHelp_Click() {
  if (SingleTransformSelected()) {
    ui_.MessageBox("Select SrcXMLFile, XslFile, and TargetFile and click ok.");
    return;
  }
  if (ui_.MessageBox("Show Control File Format ? ", MsgButtons::kOKCancel) == MsgResult::kOK) {
    OpenDocument(HelpDocumentPath());
  }
}
