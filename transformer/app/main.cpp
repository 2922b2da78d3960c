// Quillmere: applies XSLT stylesheets to XML files.
//
//   Quillmere iShow,ControlFile.xml                          run a control file
//   Quillmere iShow,srcXMLFileName,xslFileName,TgtFileName   run one job
//   Quillmere                                                open the window
//
// The executable links no Qt: the transformation window, the message window
// and the GUI message boxes live in the module quillmere_gui, loaded only
// when needed. QUILLMERE_UI=console or gui forces a command-line course's
// realisation.
#include <memory>

#include "common/ArgumentText.h"
#include "common/GuiModule.h"
#include "common/UserInterface.h"
#include "transformer/app/modMain.h"

int main(int argc, char** argv) {
  const std::string argument_text = JoinArguments(argc, argv);
  if (argument_text.empty()) return RunWindowCourse("quillmere_gui", &argc, argv);

  std::unique_ptr<UserInterface> ui;
  if (ChooseUserInterface("QUILLMERE_UI") == UiChoice::kGui) {
    ui = CreateGuiUserInterface("quillmere_gui", &argc, argv);
  }
  // On the console an unreadable control file is reported; a window course
  // stays silent about it, as the engine does.
  const bool on_console = !ui;
  if (on_console) ui = std::make_unique<ConsoleUserInterface>();
  // Options (--param, --stringparam, --load-dtd, --keep-whitespace) come
  // before the argument text, which keeps its forms.
  const int status = modMain::Main(modMain::ParseCommandLine(argc, argv), *ui, on_console);
  // A message window shown without waiting keeps the program alive until it is closed.
  ui->WaitForWindows();
  return status;
}
