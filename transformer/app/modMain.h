// Quillmere's start routine: reads the argument text and runs a control file,
// runs one job, or shows the usage text.
//
//   Quillmere iShow,ControlFile.xml
//   Quillmere iShow,srcXMLFileName,xslFileName,TgtFileName
//   Quillmere ControlFile.xml[,anything]        (show flag 1)
#pragma once

#include <cstdint>
#include <string>

class UserInterface;

namespace modMain {

enum ExitStatus : int {
  kExitSuccess = 0,
  kExitFailure = 1,  // a failure was reported, or the control file could not be read
  kExitUsage = 2,    // the usage text was shown
};

// The show flag for a numeric value: the nearest whole number, halves to the
// even neighbour. Throws Overflow outside -32768..32767.
int16_t ShowFlagFrom(double value);

// The usage text (two lines joined by CR LF) and its title.
std::string UsageText();
std::string UsageTitle();

// Runs the course that `argument_text` (the arguments joined with single
// blanks; not empty) asks for, reporting through `ui`, and returns the exit
// status. With `report_control_file` a control file that cannot be read or
// parsed is reported as a failure with the parser's message (the console
// does so; the window courses stay silent, as the engine does).
int Main(const std::string& argument_text, UserInterface& ui, bool report_control_file);

}  // namespace modMain
