// Vadrel: converts the GIS export file of the river model into XML.
//
//   Vadrel INPUT.sdf [OUTPUT.xml]   convert without a window ("-": a standard stream)
//   Vadrel                          open the conversion window
//   Vadrel --help | --version       as the single argument only
//
// The executable links no Qt: the window and the GUI message boxes live in
// the module vadrel_gui, loaded only when needed.
#include <memory>

#include "common/GuiModule.h"
#include "common/ProgramInfo.h"
#include "common/UserInterface.h"
#include "converter/app/StartModule.h"

namespace {

// The text of --help; {program} stands for the program name.
constexpr const char* kUsage = R"(Usage: {program} EXPORT [OUTPUT]
       {program}
Converts the GIS export file (.sdf) of the river-hydraulics model into the
RIZ2ARO XML document (UTF-8, CR LF line ends). Without OUTPUT the output name
is EXPORT less its last three characters followed by "xml" (river.sdf gives
river.xml). The output never replaces the input, nor an existing file that
is not a RIZ2ARO document (error 58); to convert several files:
  for f in *.sdf; do {program} "$f"; done
"-" is standard input as EXPORT, standard output as OUTPUT ("{program} -" is a
filter). Without arguments {program} opens its conversion window.

Options (only as the single argument):
  -h, --help     show this text and exit
  -V, --version  show the version and exit

The arguments are joined with blanks and cut at blanks, so a file name cannot
hold a blank; a file named like an option is given as ./--help.
VADREL_UI=console or gui chooses where messages go.
Exit status: 0 after a successful conversion, 1 after a failure.
See the manual: man vadrel
)";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = AnswerHelpOrVersion(argc, argv, kUsage)) return *status;
  const std::string argument_text = StartModule::JoinArguments(argc, argv);
  if (argument_text.empty()) return RunWindowCourse("vadrel_gui", &argc, argv);

  std::unique_ptr<UserInterface> ui;
  if (ChooseUserInterface("VADREL_UI") == UiChoice::kGui) {
    ui = CreateGuiUserInterface("vadrel_gui", &argc, argv);
  }
  if (!ui) ui = std::make_unique<ConsoleUserInterface>();
  return StartModule::Main(argument_text, *ui);
}
