// The C entry points of Vadrel's window module (see GuiModule.h).
#include <QApplication>
#include <memory>

#include "common/gui/QtUserInterface.h"
#include "converter/gui/frmConvert.h"

#define VADREL_GUI_EXPORT extern "C" __attribute__((visibility("default")))

// The window course: the conversion window, until it is closed.
VADREL_GUI_EXPORT int vadrel_gui_main(int* argc, char** argv) {
  auto application = MakeApplication(argc, argv);
  QtUserInterface ui;
  frmConvert window(ui);
  window.show();
  return QApplication::exec();
}

// Message boxes for a command-line course started from a desktop.
VADREL_GUI_EXPORT UserInterface* vadrel_gui_create_ui(int* argc, char** argv) {
  auto ui = std::make_unique<QtUserInterface>();
  ui->AdoptApplication(MakeApplication(argc, argv));
  return ui.release();
}
