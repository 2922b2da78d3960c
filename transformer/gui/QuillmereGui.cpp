// The C entry points of Quillmere's window module (see GuiModule.h).
#include <QApplication>
#include <memory>

#include "common/gui/QtUserInterface.h"
#include "quillcore/QuillCore.h"
#include "transformer/gui/frmMessage.h"
#include "transformer/gui/frmXMLControl.h"

#define QUILLMERE_GUI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The seam's message window is the program's one frmMessage.
class MessageWindow : public MessageWindowHost {
 public:
  void ShowMessage(const std::string& message, const std::string& title) override {
    frmMessage::Instance()->ShowMessage(message, title);
  }
  void Show(bool modal) override {
    if (modal) {
      frmMessage::Instance()->ShowModal();
    } else {
      frmMessage::Instance()->ShowModeless();
    }
  }
};

class QuillmereUserInterface : public QtUserInterface {
 public:
  QuillmereUserInterface() : QtUserInterface(&message_window_) {}
  ~QuillmereUserInterface() override { frmMessage::ReleaseInstance(); }

 private:
  MessageWindow message_window_;
};

}  // namespace

// The window course: the transformation window, then any message window it
// leaves open, until the last window is closed.
QUILLMERE_GUI_EXPORT int quillmere_gui_main(int* argc, char** argv) {
  auto application = MakeApplication(argc, argv);
  QuillmereUserInterface ui;
  frmXMLControl window(ui);
  window.show();
  window.pQuillCore = std::make_unique<QuillCore>(ui);
  QApplication::exec();
  return ui.FailureReported() ? 1 : 0;
}

// Message boxes and the message window for a command-line course started
// from a desktop.
QUILLMERE_GUI_EXPORT UserInterface* quillmere_gui_create_ui(int* argc, char** argv) {
  auto ui = std::make_unique<QuillmereUserInterface>();
  ui->AdoptApplication(MakeApplication(argc, argv));
  return ui.release();
}
