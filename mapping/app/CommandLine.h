// The command line of vadrel-map, with the habits of GDAL's tools (-f/-of,
// -co, -lco, -dsco, --config, -q, --formats): a command word, its
// positionals and options (each declared once, in its command's table in
// the command's own file), and the options every command takes. The usage
// text, each command's help and `--describe` are made from those tables.
//
// Reading: the command is the first word that is neither an option nor an
// option's value, so the options every command takes may come before it; an
// option's value is the next word or follows '=' (--crs EPSG:2272,
// --crs=EPSG:2272); after "--" every word is a positional. An option whose
// value may be left out (--hazard [SCHEME]) takes the next word as its value
// unless there is none or it is an option: "--hazard uk", "--hazard=uk",
// "--hazard --wse", or --hazard last.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "mapping/app/CatchFailures.h"
#include "mapping/app/CompareCommand.h"
#include "mapping/app/InundationCommand.h"
#include "mapping/app/LayersCommand.h"
#include "mapping/app/OptionTable.h"
#include "mapping/app/PlotsCommand.h"
#include "mapping/app/ProjectCommand.h"
#include "mapping/app/ReportCommand.h"

// What every command takes.
struct GlobalOptions {
  std::vector<std::pair<std::string, std::string>> config;  // --config KEY VALUE
  bool quiet = false;  // -q: no progress bar, nothing on stdout
};

// The parsed options of one command: the struct its run function takes.
using CommandArguments =
    std::variant<std::monostate, LayersOptions, InundationArguments, CompareArguments,
                 ProjectOptions, PlotsOptions, ReportOptions>;

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kFormats, kDescribe };
  Action action = Action::kRun;
  // The command named (kHelp: empty for the program's usage).
  std::string command;
  GlobalOptions global;
  CommandArguments arguments;  // kRun: the command's
};

// The parsed arguments (without the program name). Throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Runs the command of `line` (Action::kRun) and returns its exit status.
int RunCommandLine(const CommandLine& line, const CommandContext& context);

// The program's usage text: every command's synopsis and what it does, the
// options every command takes (ends with a line end).
std::string UsageText();
// `vadrel-map COMMAND --help`: the command's synopsis, what it does, its
// arguments and options. REQUIRES: `command` names one.
std::string CommandHelp(const std::string& command);

// The tables, declared over default options (their defaults are the
// defaults): the commands in the order of the usage, the options every
// command takes, and the program's own (--help, --formats, ...).
const std::vector<const OptionTable*>& CommandTables();
const OptionTable& GlobalOptionTable();
const OptionTable& ProgramOptionTable();
// "vadrel-map layers EXPORT OUTPUT [--crs SRS] ... [--config KEY VALUE]... [-q]".
std::string CommandSynopsis(const OptionTable& command);

// The environment variable that asks for progress lines for a program, and
// the progress form of a run: machine lines when it says "machine" (also
// with -q); else a bar when stderr is a terminal and not quiet. Throws
// UsageError for another value than "machine", "terminal" or none.
constexpr const char* kProgressVariable = "VADREL_MAP_PROGRESS";
ProgressForm ProgressFormOf(const char* variable, bool quiet, bool terminal);
