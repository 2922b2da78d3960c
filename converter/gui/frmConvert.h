// The conversion window: the user picks an export file, sees or edits the
// name of the XML file to write, and converts. The window owns one converter
// for its whole life and resets it before every conversion, so each
// conversion numbers its profiles from "P001".
#pragma once

#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class UserInterface;
class clsConvertRASOutputToXML;

class frmConvert : public QWidget {
 public:
  // `ui` shows the messages and the file dialog; it must outlive the window.
  explicit frmConvert(UserInterface& ui, QWidget* parent = nullptr);
  ~frmConvert() override;

  // Event handlers, also called by tests.
  void cmdSelectFile_Click();
  void cmdConvert_Click();
  void cmdClose_Click();

 private:
  void CreateControls();
  void SetTabOrder();

  UserInterface& ui_;
  std::unique_ptr<clsConvertRASOutputToXML> converter_;

  QLabel* lblRASOutputFile = nullptr;
  QLineEdit* txtRASFileName = nullptr;
  QPushButton* cmdSelectFile = nullptr;
  QLabel* lblXML = nullptr;
  QLineEdit* txtXMLFile = nullptr;
  QPushButton* cmdConvert = nullptr;
  QPushButton* cmdClose = nullptr;
};
