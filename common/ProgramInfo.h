// What every program says about itself: its version, and its usage text for
// the arguments -h/--help and -V/--version.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// The project's version ("1.0.0"), set in one place: the top CMakeLists.txt.
const char* ProgramVersion();

// The git revision the program was built from ("d243e3c1a2b3", "v1.0.0-3-g…",
// with "-dirty" when the work tree had changes), or "" outside git.
const char* ProgramRevision();

// The line --version prints: "Vadrel 1.0.0 (git d243e3c1a2b3)", the program
// name first.
std::string VersionLine();

// Answers the information requests a program takes only as its single
// argument: -h or --help prints `usage`, each "{program}" in it replaced by the
// program name; -V or --version prints VersionLine() and a line end; both to
// `out`. Returns the exit status, 0, or 1 when the text could not be written
// (reported on stderr); nullopt for any other arguments, which the program
// handles as it always has (a file really named --help is given as ./--help).
std::optional<int> AnswerHelpOrVersion(int argc, const char* const* argv, std::string_view usage,
                                       std::FILE* out = stdout);
