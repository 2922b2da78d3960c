// The Qt realisation of the user-interface seam: QMessageBox, QFileDialog and,
// for a program that has one, its message window.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "common/UserInterface.h"

class QApplication;

// A program's message window, as the seam drives it (one instance per program).
class MessageWindowHost {
 public:
  virtual ~MessageWindowHost() = default;
  virtual void ShowMessage(const std::string& message, const std::string& title) = 0;
  virtual void Show(bool modal) = 0;
};

class QtUserInterface : public UserInterface {
 public:
  // `message_window` may be null: the message window is then printed as on
  // the console. It must outlive this object.
  explicit QtUserInterface(MessageWindowHost* message_window = nullptr);
  ~QtUserInterface() override;

  // Takes the application object so that it ends after the interface's windows.
  void AdoptApplication(std::unique_ptr<QApplication> application);

  std::optional<std::string> FileDialog(const FileDialogRequest& request) override;
  void ShowMessage(const std::string& message, const std::string& title) override;
  void ShowMessageWindow(bool modal) override;
  // Runs the event loop while any top-level window is visible.
  void WaitForWindows() override;

 protected:
  MsgResult DoMessageBox(const std::string& text, MsgButtons buttons, const std::string& caption,
                         MsgKind kind) override;

 private:
  std::unique_ptr<QApplication> application_;
  MessageWindowHost* message_window_;
  ConsoleUserInterface console_;
};

// "Desc|pattern|Desc|pattern" in Qt's form "Desc (pattern pattern);;...". A
// bracketed pattern list at the end of a description is replaced by the
// pattern's own list, patterns separated by ";" become separate patterns, and
// "*.*" matches every file (also those without a dot). A description without
// pattern is dropped.
QString ToQtFilter(const std::string& filter);

// The application object of a window module: application and organisation
// name are the program name, so QSettings files are named after it.
std::unique_ptr<QApplication> MakeApplication(int* argc, char** argv);
