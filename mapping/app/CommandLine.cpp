#include "mapping/app/CommandLine.h"

#include <map>
#include <memory>

#include "common/ProgramName.h"

namespace {

struct CommandEntry {
  // Declares the command's table into `table`, bound to a new options
  // struct of the command in `arguments`.
  void (*declare)(OptionTable& table, CommandArguments& arguments);
  int (*run)(const CommandArguments& arguments, const CommandContext& context);
};

template <class Arguments, void (*Declare)(OptionTable&, Arguments&),
          int (*Run)(const Arguments&, const CommandContext&)>
constexpr CommandEntry Entry() {
  return {[](OptionTable& table, CommandArguments& arguments) {
            Declare(table, arguments.emplace<Arguments>());
          },
          [](const CommandArguments& arguments, const CommandContext& context) {
            return Run(std::get<Arguments>(arguments), context);
          }};
}

// The commands, in the order of the usage text; a new command is one row
// (and its options struct one more alternative of CommandArguments).
constexpr CommandEntry kCommands[] = {
    Entry<LayersOptions, DeclareLayers, RunLayers>(),
    Entry<InundationArguments, DeclareInundation, RunInundation>(),
    Entry<CompareArguments, DeclareCompare, RunCompare>(),
    Entry<ProjectOptions, DeclareProject, RunProject>(),
    Entry<PlotsOptions, DeclarePlots, RunPlots>(),
    Entry<ReportOptions, DeclareReport, RunReport>(),
};

// The table: one entry a statement, its spelling and kind first.
// clang-format off
void DeclareGlobal(OptionTable& table, GlobalOptions& o) {
  table.KeyValue("--config", "KEY VALUE")
      .Help("set a GDAL configuration option (also --config KEY=VALUE)")
      .Into(o.config);
  table.Flag({"-q", "--quiet"}).Help("no progress bar, nothing on stdout").Into(o.quiet);
}

void DeclareProgram(OptionTable& table, CommandLine::Action& action) {
  auto sets = [&action](CommandLine::Action value) {
    return [&action, value](const std::string&, const std::string&) { action = value; };
  };
  table.Flag("--formats").Stops().Help("list the drivers --format takes, one a line")
      .Then(sets(CommandLine::Action::kFormats));
  table.Flag("--describe").Stops().ForPrograms()
      .Help("print the commands, their arguments and options as JSON, for a program that runs "
            "vadrel-map (a QGIS plug-in)")
      .Then(sets(CommandLine::Action::kDescribe));
  table.Flag({"-h", "--help"}).Stops()
      .Help("show this text; after a command, that command's arguments and options")
      .Then(sets(CommandLine::Action::kHelp));
  table.Flag({"-V", "--version"}).Stops().Help("show the version")
      .Then(sets(CommandLine::Action::kVersion));
}
// clang-format on

// A table declared over options of its own, which give the defaults and
// which no reading changes.
struct Declared {
  CommandArguments arguments;
  GlobalOptions global;
  CommandLine::Action action = CommandLine::Action::kRun;
  OptionTable table;
};

const std::vector<std::unique_ptr<Declared>>& DeclaredCommands() {
  static const auto* commands = [] {
    auto* list = new std::vector<std::unique_ptr<Declared>>;
    for (const CommandEntry& entry : kCommands) {
      list->push_back(std::make_unique<Declared>());
      entry.declare(list->back()->table, list->back()->arguments);
    }
    return list;
  }();
  return *commands;
}

const CommandEntry* EntryNamed(const std::string& name) {
  const auto& commands = DeclaredCommands();
  for (size_t i = 0; i < commands.size(); ++i) {
    if (commands[i]->table.Name() == name) return &kCommands[i];
  }
  return nullptr;
}

// The option `word` names in any table, for its number of values.
const ArgumentRow* FindAnywhere(const std::string& word, std::string* spelling,
                                 std::optional<std::string>* inline_value) {
  for (const auto& command : DeclaredCommands()) {
    if (const ArgumentRow* row = command->table.Find(word, spelling, inline_value)) return row;
  }
  for (const OptionTable* table : {&GlobalOptionTable(), &ProgramOptionTable()}) {
    if (const ArgumentRow* row = table->Find(word, spelling, inline_value)) return row;
  }
  return nullptr;
}

// Where the command word is: the first word that is neither an option nor
// an option's value (or the one after "--"); words.size() when none.
size_t CommandWord(const std::vector<std::string>& words) {
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--") return i + 1;
    if (!IsOptionWord(words[i])) return i;
    std::string spelling;
    std::optional<std::string> inline_value;
    const ArgumentRow* row = FindAnywhere(words[i], &spelling, &inline_value);
    if (row == nullptr) break;  // reported as unknown when read
    TakeOption(*row, spelling, inline_value, words, i, false);
  }
  return words.size();
}

constexpr size_t kWidth = 79;

// `text` wrapped at kWidth: its first line goes on from column `first`, the
// others are indented by `indent` columns.
std::string Wrap(const std::string& text, size_t first, size_t indent) {
  std::string out;
  size_t column = first;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!out.empty() && column + 1 + word.size() > kWidth) {
      out.append(1, '\n').append(indent, ' ');
      column = indent;
    } else if (!out.empty()) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
  }
  return out;
}

// Items (kept whole) after `prefix`, wrapped under the first item after it.
std::string WrapItems(const std::string& prefix, const std::vector<std::string>& items,
                      size_t indent) {
  std::string out = prefix;
  size_t column = prefix.size();
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0 && column + 1 + items[i].size() > kWidth) {
      out.append(1, '\n').append(indent, ' ');
      column = indent;
    } else if (i > 0) {
      out += ' ';
      ++column;
    }
    out += items[i];
    column += items[i].size();
  }
  return out + "\n";
}

std::vector<std::string> SynopsisItems(const OptionTable& command) {
  std::vector<std::string> items = {ProgramName(), command.Name()};
  for (const ArgumentRow& row : command.Positionals()) items.push_back(SynopsisItem(row));
  for (const ArgumentRow& row : command.Options()) items.push_back(SynopsisItem(row));
  for (const ArgumentRow& row : GlobalOptionTable().Options()) {
    items.push_back(SynopsisItem(row));
  }
  return items;
}

// "  --crs SRS            the coordinate system ...", wrapped.
std::string EntryLines(const ArgumentRow& row) {
  constexpr size_t kHelpColumn = 23;
  std::string line = "  " + EntrySpelling(row);
  if (line.size() + 2 > kHelpColumn) {
    line.append(1, '\n').append(kHelpColumn, ' ');
  } else {
    line += std::string(kHelpColumn - line.size(), ' ');
  }
  std::string help = row.help;
  if (!row.default_text.empty()) help += "; default " + row.default_text;
  return line + Wrap(help, kHelpColumn, kHelpColumn) + "\n";
}

std::string EntryList(const char* title, const std::vector<ArgumentRow>& rows) {
  std::string text = std::string(title) + "\n";
  for (const ArgumentRow& row : rows) text += EntryLines(row);
  return text;
}

std::string ClosingNotes() {
  return Wrap(std::string("With ") + kProgressVariable +
                  "=machine in the environment the commands print their progress on stderr as "
                  "lines \"PROGRESS 0.42 reading river.sdf\", ending with \"PROGRESS 1.00 "
                  "done\".",
              0, 0) +
         "\n"
         "Warnings and errors go to stderr. Exit status: 0 done, 1 failed (OUTPUT or\n"
         "OUTDIR left as it was: no output moved in, no scratch file left), 2 usage\n"
         "error; stopped by a signal (INT, TERM, HUP): 128 + its number, scratch removed.\n"
         "See the manual: man " +
         ProgramName() + "\n";
}

}  // namespace

const std::vector<const OptionTable*>& CommandTables() {
  static const auto* tables = [] {
    auto* list = new std::vector<const OptionTable*>;
    for (const auto& command : DeclaredCommands()) list->push_back(&command->table);
    return list;
  }();
  return *tables;
}

const OptionTable& GlobalOptionTable() {
  static const Declared* global = [] {
    auto* declared = new Declared;
    DeclareGlobal(declared->table, declared->global);
    return declared;
  }();
  return global->table;
}

const OptionTable& ProgramOptionTable() {
  static const Declared* program = [] {
    auto* declared = new Declared;
    DeclareProgram(declared->table, declared->action);
    return declared;
  }();
  return program->table;
}

CommandLine ParseCommandLine(const std::vector<std::string>& words) {
  CommandLine line;
  OptionTable global, program, command;
  DeclareGlobal(global, line.global);
  DeclareProgram(program, line.action);
  const size_t command_at = CommandWord(words);
  const CommandEntry* entry = command_at < words.size() ? EntryNamed(words[command_at]) : nullptr;
  if (entry != nullptr) {
    entry->declare(command, line.arguments);
    line.command = command.Name();
  }
  std::vector<std::string> positionals;
  std::string foreign;  // the first option of another command
  std::map<const ArgumentRow*, int> given;
  bool rest = false;  // after "--"
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (i == command_at) continue;
    if (rest || !IsOptionWord(word)) {
      positionals.push_back(word);
      continue;
    }
    if (word == "--") {
      rest = true;
      continue;
    }
    std::string spelling;
    std::optional<std::string> inline_value;
    const ArgumentRow* row = nullptr;
    for (const OptionTable* table : {&command, &global, &program}) {
      if ((row = table->Find(word, &spelling, &inline_value)) != nullptr) break;
    }
    if (row != nullptr) {
      TakeOption(*row, spelling, inline_value, words, i, true);
      if (row->stops) return line;
      ++given[row];
      continue;
    }
    row = FindAnywhere(word, &spelling, &inline_value);
    if (row == nullptr) throw UsageError{"unknown option '" + word + "'"};
    TakeOption(*row, spelling, inline_value, words, i, false);
    if (foreign.empty()) foreign = spelling;
  }
  if (command_at >= words.size()) throw UsageError{"no command given"};
  if (entry == nullptr) throw UsageError{"unknown command '" + words[command_at] + "'"};
  command.StorePositionals(positionals);
  if (!foreign.empty()) throw UsageError{foreign + " is not an option of " + line.command};
  for (const auto& [row, count] : given) {
    if (count > 1 && !row->once_message.empty()) throw UsageError{row->once_message};
  }
  command.CheckRules();
  return line;
}

int RunCommandLine(const CommandLine& line, const CommandContext& context) {
  const CommandEntry* entry = EntryNamed(line.command);
  return entry != nullptr ? entry->run(line.arguments, context) : 2;
}

std::string CommandSynopsis(const OptionTable& command) {
  std::string text;
  for (const std::string& item : SynopsisItems(command)) text += (text.empty() ? "" : " ") + item;
  return text;
}

std::string UsageText() {
  const std::string lead = "Usage: ";
  std::string text;
  size_t longest = 0;
  for (const OptionTable* command : CommandTables()) {
    std::vector<std::string> items = SynopsisItems(*command);
    const std::string prefix =
        (text.empty() ? lead : std::string(lead.size(), ' ')) + items[0] + " " + items[1] + " ";
    items.erase(items.begin(), items.begin() + 2);
    text += WrapItems(prefix, items, prefix.size());
    longest = std::max(longest, command->Name().size());
  }
  std::string actions;
  for (const ArgumentRow& row : ProgramOptionTable().Options()) {
    actions += (actions.empty() ? "" : " | ") + row.names.back();
  }
  text += std::string(lead.size(), ' ') + ProgramName() + " " + actions + "\n\n";
  const size_t indent = longest + 2;
  for (const OptionTable* command : CommandTables()) {
    const std::string name = command->Name() + std::string(indent - command->Name().size(), ' ');
    text += name + Wrap(command->About(), indent, indent) + "\n";
  }
  text += '\n';
  text += EntryList("Options of every command:", GlobalOptionTable().Options()) +
          EntryList("Options of the program:", ProgramOptionTable().Options()) + "\n" +
          ProgramName() + " COMMAND --help shows the arguments and options of COMMAND.\n";
  return text + ClosingNotes();
}

std::string CommandHelp(const std::string& name) {
  const OptionTable* command = nullptr;
  for (const OptionTable* table : CommandTables()) {
    if (table->Name() == name) command = table;
  }
  std::vector<std::string> items = SynopsisItems(*command);
  const std::string prefix = "Usage: " + items[0] + " " + items[1] + " ";
  items.erase(items.begin(), items.begin() + 2);
  return WrapItems(prefix, items, prefix.size()) + "\n" + Wrap(command->About(), 0, 0) + "\n\n" +
         EntryList("Arguments:", command->Positionals()) +
         EntryList("Options:", command->Options()) +
         EntryList("Options of every command:", GlobalOptionTable().Options()) + "\n" +
         ClosingNotes();
}

ProgressForm ProgressFormOf(const char* variable, bool quiet, bool terminal) {
  const std::string value = variable != nullptr ? variable : "";
  if (value == "machine") return ProgressForm::kMachine;
  if (!value.empty() && value != "terminal") {
    throw UsageError{std::string(kProgressVariable) + " takes machine or terminal, not '" + value +
                     "'"};
  }
  return !quiet && terminal ? ProgressForm::kBar : ProgressForm::kNone;
}
