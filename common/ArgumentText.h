// The argument text of a program: its arguments as one string.
#pragma once

#include <string>

// The program's arguments (argv[1] onwards) joined with single blanks, so that
// splitting the text at blanks gives them back.
std::string JoinArguments(int argc, const char* const* argv);
