// Quillmere's main window. The user picks a mode, fills in file names (typed
// or browsed) and presses OK:
//   Single Transform: source XML, stylesheet and target, run by XMLDocTrans2File;
//   File Control:     one control file, run by TransformWithControlFileName with
//                     the show flag 1.
// The four names and the mode are kept in the per-user settings store (section
// "PROGMARAM", keys "TXTBOX0".."TXTBOX3" and "INPUTTYPE"), saved only by OK.
// The window closes itself once a run has been started.
//
// Control arrays keep their array name and index in the objectName:
// "optTransType(0)", "FraControls(1)", "txtBox(2)", "cmdOpen(3)".
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QuillCore;
class UserInterface;

class frmXMLControl : public QWidget {
 public:
  // `ui` shows the message boxes, file dialogs and message window; it must
  // outlive the window. The window runs the load step at once.
  explicit frmXMLControl(UserInterface& ui, QWidget* parent = nullptr);
  ~frmXMLControl() override;

  // The engine used by OK; set by the start routine, owned by the window.
  std::unique_ptr<QuillCore> pQuillCore;

  // Opens a document with the program of its type (the help document);
  // tests replace it.
  std::function<void(const std::string& path)> OpenDocument;

  // Event handlers, also called by tests.
  void optTransType_Click(int Index);
  void cmdOpen_Click(int Index);
  void cmdOK_Click();
  void cmdCancel_Click();
  void cmdHelp_Click();

  // The help document XSLTCTRL.XML: in the program's folder (the build tree),
  // else in the install's data folder (share/quillmere beside bin/).
  static std::string HelpDocumentPath();

 private:
  void CreateControls();
  void CreateModePanels();
  void SetTabOrder();
  void Form_Load();
  void LoadSettings();
  void SaveSettings();
  bool SingleTransformSelected() const;
  void RunSingleTransform();
  void RunFileControl();

  UserInterface& ui_;

  QGroupBox* Frame1 = nullptr;
  std::array<QRadioButton*, 2> optTransType{};
  std::array<QGroupBox*, 2> FraControls{};
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  std::array<QLineEdit*, 4> txtBox{};
  std::array<QPushButton*, 4> cmdOpen{};
  QGroupBox* Frame2 = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdHelp = nullptr;
};
