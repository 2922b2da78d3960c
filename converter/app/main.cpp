// Vadrel: converts the GIS export file of the river model into XML.
//
//   Vadrel INPUT.sdf [OUTPUT.xml]   convert without a window
//   Vadrel                          open the conversion window
//   Vadrel --help | --version       as the single argument only
//
// The executable links no Qt: the window and the GUI message boxes live in
// the module vadrel_gui, loaded only when needed.
#include <memory>

#include "common/GuiModule.h"
#include "common/ProgramInfo.h"
#include "common/ProgramName.h"
#include "common/UserInterface.h"
#include "converter/app/StartModule.h"

namespace {

std::string UsageText() {
  const std::string& name = ProgramName();
  return "Usage: " + name + " EXPORT [OUTPUT]\n"
         "       " + name + "\n"
         "Converts the GIS export file (.sdf) of the river-hydraulics model into the\n"
         "RIZ2ARO XML document (UTF-8, CR LF line ends). Without OUTPUT the output name\n"
         "is EXPORT less its last three characters followed by \"xml\" (river.sdf gives\n"
         "river.xml). The output never replaces the input. Without arguments " + name + "\n"
         "opens its conversion window.\n"
         "\n"
         "Options (only as the single argument):\n"
         "  -h, --help     show this text and exit\n"
         "  -V, --version  show the version and exit\n"
         "\n"
         "The arguments are joined with blanks and cut at blanks, so a file name cannot\n"
         "hold a blank; a file named like an option is given as ./--help.\n"
         "VADREL_UI=console or gui chooses where messages go.\n"
         "Exit status: 0 after a successful conversion, 1 after a failure.\n"
         "See the manual: man vadrel\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (auto status = AnswerHelpOrVersion(argc, argv, UsageText)) return *status;
  const std::string argument_text = StartModule::JoinArguments(argc, argv);
  if (argument_text.empty()) return RunWindowCourse("vadrel_gui", &argc, argv);

  std::unique_ptr<UserInterface> ui;
  if (ChooseUserInterface("VADREL_UI") == UiChoice::kGui) {
    ui = CreateGuiUserInterface("vadrel_gui", &argc, argv);
  }
  if (!ui) ui = std::make_unique<ConsoleUserInterface>();
  return StartModule::Main(argument_text, *ui);
}
