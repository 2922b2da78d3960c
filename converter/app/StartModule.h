// Vadrel's start routine: converts the files named on the command line, or
// opens the conversion window when there are none.
#pragma once

#include <string>

class RunTimeError;
class UserInterface;

namespace StartModule {

// The argument text: the program's arguments joined with single blanks, so
// that splitting it at blanks gives the arguments back.
std::string JoinArguments(int argc, const char* const* argv);

// Runs one command-line course and returns the exit status: 0 after the
// success message, 1 after an unhandled error (reported through `ui`).
// `argument_text` must not be empty.
int Main(const std::string& argument_text, UserInterface& ui);

// The report of an error that nothing handled: one line, the program name,
// ": Run-time error '", the number, "': ", the description.
std::string UnhandledErrorText(const RunTimeError& error);

}  // namespace StartModule
