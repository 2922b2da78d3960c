// Quillmere's start routine: reads the argument text and runs a control file,
// runs one job, or shows the usage text.
//
//   Quillmere iShow,ControlFile.xml
//   Quillmere iShow,srcXMLFileName,xslFileName,TgtFileName
//   Quillmere ControlFile.xml[,anything]        (show flag 1)
//
// Options come first, each its own argument, before the argument text:
//   --param NAME XPATH, --stringparam NAME VALUE, --load-dtd, --keep-whitespace
#pragma once

#include <cstdint>
#include <string>

#include "quillcore/QuillCore.h"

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

// The command line split into options and the argument text.
struct CommandLine {
  QuillOptions options;
  // The arguments after the options, joined with single blanks.
  std::string argument_text;
  // The form of xsltproc users, "-o TARGET STYLESHEET SOURCE" (without -o the
  // target is "-", standard output): one silent job. Empty unless given so.
  std::string stylesheet, source, target;
  bool one_job = false;
  // Why the options cannot be used ("--param needs a NAME and an XPATH"); then
  // the usage text is shown.
  std::string error;
};

// Takes the leading options of argv[1..] (each option and its values are
// arguments of their own; "--" ends them); the rest is the argument text, in
// the forms above, unchanged. Besides, as xsltproc takes them:
//   [OPTIONS] -o TARGET STYLESHEET SOURCE   one job into TARGET ("-o -": stdout)
//   [OPTIONS] STYLESHEET.xsl SOURCE         one job to standard output
// (the second only when STYLESHEET ends in .xsl or .xslt, neither holds a
// comma, and the two joined name no file: then they stay a control file's
// name). An argument before "--" that looks like an option and is none is an
// error, never a control file's name (a numeric show flag such as -1 is no
// option).
CommandLine ParseCommandLine(int argc, const char* const* argv);

// Runs the course that `argument_text` (the arguments joined with single
// blanks; not empty) asks for, reporting through `ui`, and returns the exit
// status. With `report_control_file` a control file that cannot be read or
// parsed, or that is no control file, is reported as a failure with the
// parser's message (the console does so; the window courses stay silent, as
// the engine does). `options` apply to every job.
int Main(const std::string& argument_text, UserInterface& ui, bool report_control_file,
         const QuillOptions& options = {});

// The same for a parsed command line: an option error shows the usage text
// with the error above it.
int Main(const CommandLine& line, UserInterface& ui, bool report_control_file);

}  // namespace modMain
