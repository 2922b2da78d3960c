// Vadrel: converts the GIS export file of the river model into XML.
//
//   Vadrel INPUT.sdf [OUTPUT.xml]   convert without a window
//   Vadrel                          open the conversion window
//
// The executable links no Qt: the window and the GUI message boxes live in
// the module vadrel_gui, loaded only when needed.
#include <memory>

#include "common/GuiModule.h"
#include "common/UserInterface.h"
#include "converter/app/StartModule.h"

int main(int argc, char** argv) {
  const std::string argument_text = StartModule::JoinArguments(argc, argv);
  if (argument_text.empty()) return RunWindowCourse("vadrel_gui", &argc, argv);

  std::unique_ptr<UserInterface> ui;
  if (ChooseUserInterface("VADREL_UI") == UiChoice::kGui) {
    ui = CreateGuiUserInterface("vadrel_gui", &argc, argv);
  }
  if (!ui) ui = std::make_unique<ConsoleUserInterface>();
  return StartModule::Main(argument_text, *ui);
}
