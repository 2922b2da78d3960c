// Quillmere: applies XSLT stylesheets to XML files.
//
//   Quillmere iShow,ControlFile.xml                          run a control file
//   Quillmere iShow,srcXMLFileName,xslFileName,TgtFileName   run one job
//   Quillmere                                                open the window
#include <cstdio>

#include "ArgumentText.h"
#include "ProgramName.h"
#include "UserInterface.h"
#include "modMain.h"

int main(int argc, char** argv) {
  const std::string argument_text = JoinArguments(argc, argv);
  if (argument_text.empty()) {
    std::fprintf(stderr, "%s: cannot open a window: the window module is not available\n",
                 ProgramName().c_str());
    return modMain::kExitFailure;
  }
  ConsoleUserInterface console;
  return modMain::Main(argument_text, console, true);
}
