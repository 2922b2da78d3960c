// Vadrel: converts the GIS export file of the river model into XML.
//
//   Vadrel INPUT.sdf [OUTPUT.xml]   convert without a window
//   Vadrel                          open the conversion window
#include <cstdio>

#include "ProgramName.h"
#include "StartModule.h"
#include "UserInterface.h"

int main(int argc, char** argv) {
  const std::string argument_text = StartModule::JoinArguments(argc, argv);
  if (argument_text.empty()) {
    std::fprintf(stderr, "%s: cannot open a window: the window module is not available\n",
                 ProgramName().c_str());
    return 1;
  }
  ConsoleUserInterface console;
  return StartModule::Main(argument_text, console);
}
