// The arguments of one vadrel-map command, declared once, each in one line
// of the command's table, in the way GDAL's tools declare theirs
// (add_argument("-r").store_into(...).help(...)):
//
//   table.Number("--z-factor", "F").Positive().Help("...").Into(options.z_factor);
//   table.File("EXPORT").Input().Filters({"*.sdf", "*.xml"}).Help("...").Into(options.input);
//
// A name that starts with '-' declares an option (the first spelling is the
// main one, the others aliases); any other name a positional argument. Each
// entry stores its value straight into the options the command runs with, and
// is the one source of the usage text, the manual's option list (checked by a
// test), the bash completion and `vadrel-map --describe`.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A command line that cannot be run, with the reason.
struct UsageError {
  std::string message;
};

// What an argument's value is, for reading it and for a program offering it.
enum class ValueKind {
  kFlag,     // no value
  kString,   // any text
  kInteger,  // a whole number
  kNumber,
  kEnum,    // one of its choices, letter case aside
  kFile,    // a file name (an option's may not be empty)
  kFolder,  // a folder name
  kCrs,     // a coordinate system as GDAL takes user input
  kPairs,   // NAME=VALUE
};

// What a program does with a file or folder argument.
enum class FileRole { kNone, kInput, kOutput };

// A file that a run leaves in a folder argument, for a program that runs
// vadrel-map and takes up what it made (the QGIS plug-in's outputs).
struct ProductEntry {
  std::string name;  // what the product is called ("floodplain")
  // Its file name in the folder; one '*' stands for a part of the name that
  // varies ("depth_*.tif": one per profile).
  std::string file;
  std::string data;  // raster, vector, project (a QGIS project), table
  std::string help;
  // The option that names the file in place of `file`, when given ("--out").
  std::string named_by;
};

// One option or positional argument.
struct ArgumentRow {
  // An option's spellings (the main one first); empty for a positional.
  std::vector<std::string> names;
  // What stands for the value in the usage ("SRS", "NAME=VALUE"); a
  // positional's name ("EXPORT").
  std::string metavar;
  ValueKind kind = ValueKind::kFlag;
  FileRole role = FileRole::kNone;
  std::vector<std::string> filters;  // file name patterns ("*.gpkg")
  // What a file holds, for a program that offers the maps it has open:
  // "raster", "vector", or both (either kind); empty: any file.
  std::vector<std::string> data;
  // The option that picks the layer of this map within its file ("--layer-a").
  std::string layer_option;
  std::vector<ProductEntry> products;  // a folder's files after a run
  std::vector<std::string> choices;  // kEnum
  std::string choices_from;          // the program option that lists the choices ("--formats")
  std::string help;
  std::string default_text;  // the value when not given, as text; empty: none
  std::optional<double> minimum;
  bool exclusive_minimum = false;
  std::optional<double> maximum;  // inclusive
  bool repeatable = false;
  // The value may be left out (only when the option is last, or followed
  // by another option); it is then `bare_value`.
  bool optional_value = false;
  std::string bare_value;
  // KEY VALUE as two words (or KEY=VALUE as one).
  bool two_words = false;
  // A program option that ends the reading (--help): what it asks is done.
  bool stops = false;
  // For programs, not people: not offered by the shell's completion.
  bool for_programs = false;
  // Given more than once: this usage error.
  std::string once_message;
  // Checks the value before it is stored; throws UsageError.
  std::function<void(const std::string& name, const std::string& value)> check;
  // Stores the value(s), `name` the spelling given (for messages). Throws
  // UsageError for a value it cannot take.
  std::function<void(const std::string& name, const std::string& value)> store;
  std::function<void(const std::string& key, const std::string& value)> store_two;

  bool IsOption() const { return !names.empty(); }
  bool TakesValue() const { return kind != ValueKind::kFlag; }
};

// An option's spellings: one ("--crs") or several ({"--format", "-f", "-of"}).
struct OptionNames {
  OptionNames(const char* name) : list{name} {}  // NOLINT: one name is the common case
  OptionNames(std::initializer_list<const char*> names) : list(names.begin(), names.end()) {}
  std::vector<std::string> list;
};

// Declares one entry: its properties, then (last) where its value goes.
class ArgumentBuilder {
 public:
  explicit ArgumentBuilder(ArgumentRow& row) : row_(row) {}

  ArgumentBuilder& Help(std::string text);
  ArgumentBuilder& Default(std::string text);
  ArgumentBuilder& Input();
  ArgumentBuilder& Output();
  ArgumentBuilder& Filters(std::vector<std::string> patterns);
  ArgumentBuilder& Data(std::vector<std::string> kinds);
  ArgumentBuilder& LayerOption(std::string option);
  ArgumentBuilder& Products(std::vector<ProductEntry> products);
  ArgumentBuilder& ChoicesFrom(std::string program_option);
  ArgumentBuilder& Repeatable();
  // Numbers: above 0; whole numbers: 1 or more.
  ArgumentBuilder& Positive();
  // Whole numbers: at most `most`.
  ArgumentBuilder& AtMost(double most);
  // The value may be left out: `value` is taken then.
  ArgumentBuilder& Bare(std::string value);
  ArgumentBuilder& Once(std::string message);
  ArgumentBuilder& ForPrograms();
  ArgumentBuilder& Stops();
  ArgumentBuilder& Check(std::function<void(const std::string& name, const std::string& value)>);

  // Stores by the entry's kind: a flag sets true, a value is converted
  // (numbers checked, NAME=VALUE checked), a repeatable one appended. The
  // target's value now is the default the usage and --describe show (none
  // for a positive whole number that holds 0: not given).
  void Into(bool& flag);
  void Into(std::string& text);
  void Into(std::optional<std::string>& text);
  void Into(std::vector<std::string>& texts);
  void Into(double& number);
  void Into(std::optional<double>& number);
  void Into(uint64_t& number);
  void Into(std::vector<std::pair<std::string, std::string>>& pairs);
  // A flag that sets false (--no-preview).
  void Clears(bool& flag);
  // Any other store: `store` gets the spelling given and the value ("" for
  // a flag).
  void Then(std::function<void(const std::string& name, const std::string& value)> store);

 private:
  ArgumentRow& row_;
};

// The table of one command (or of the options every command takes).
class OptionTable {
 public:
  OptionTable() = default;
  OptionTable(const OptionTable&) = delete;
  OptionTable& operator=(const OptionTable&) = delete;

  // The command's word, a line saying what it makes, and the paragraph of
  // its usage text.
  void Command(std::string name, std::string summary, std::string about);
  // Added to the message about missing positionals: "(two flood maps)".
  void PositionalNote(std::string note) { positional_note_ = std::move(note); }
  // A rule between entries, checked once all are read; throws UsageError.
  void Rule(std::function<void()> rule) { rules_.push_back(std::move(rule)); }

  ArgumentBuilder Flag(OptionNames names);
  ArgumentBuilder Text(OptionNames names, std::string metavar);
  ArgumentBuilder Integer(OptionNames names, std::string metavar);
  ArgumentBuilder Number(OptionNames names, std::string metavar);
  ArgumentBuilder Enum(OptionNames names, std::string metavar, std::vector<std::string> choices);
  ArgumentBuilder Crs(OptionNames names, std::string metavar);
  ArgumentBuilder Pairs(OptionNames names, std::string metavar);
  // KEY VALUE: two words, or KEY=VALUE.
  ArgumentBuilder KeyValue(OptionNames names, std::string metavar);
  // A positional when `names` is one word without '-' (then without metavar).
  ArgumentBuilder File(OptionNames names, std::string metavar = "");
  ArgumentBuilder Folder(OptionNames names, std::string metavar = "");
  // --threads N of a command whose work `what` ("the threads that ...") runs
  // on a pool; its help ends with the default every such command shares.
  ArgumentBuilder Threads(const std::string& what);

  const std::string& Name() const { return name_; }
  const std::string& Summary() const { return summary_; }
  const std::string& About() const { return about_; }
  const std::vector<ArgumentRow>& Options() const { return options_; }
  const std::vector<ArgumentRow>& Positionals() const { return positionals_; }

  // The option that `word` names ("--crs", or "--crs=..." for one with a
  // value, then the text after '=' in `inline_value`), with the spelling
  // matched; null when none.
  const ArgumentRow* Find(const std::string& word, std::string* spelling,
                           std::optional<std::string>* inline_value) const;

  // "layers needs EXPORT and OUTPUT" when `given` positionals are not its
  // number; else stores them in order.
  void StorePositionals(const std::vector<std::string>& given) const;
  // Applies the rules between entries.
  void CheckRules() const;

 private:
  ArgumentBuilder Add(OptionNames names, std::string metavar, ValueKind kind);

  std::string name_, summary_, about_, positional_note_;
  // A builder refers to the last entry until its line ends; the stores
  // hold copies of what they need of it.
  std::vector<ArgumentRow> options_, positionals_;
  std::vector<std::function<void()>> rules_;
};

// Whether `word` is an option (or "--"), not a value or positional: "-" is
// standard input.
bool IsOptionWord(const std::string& word);

// Reads the value(s) of `row`, met as words[i] (spelled `spelling`, with
// the text after '=' if any), advancing i past them, and stores them when
// `store` (else only skips them, without complaint). An optional value is
// the next word unless there is none or it is an option. Throws UsageError
// ("--crs needs a value", "--hazard takes the scheme aidr or uk, not 'h6'").
void TakeOption(const ArgumentRow& row, const std::string& spelling,
                const std::optional<std::string>& inline_value,
                const std::vector<std::string>& words, size_t& i, bool store);

// How an entry is shown: "--format, -f, -of DRIVER", "--hazard [SCHEME]".
std::string EntrySpelling(const ArgumentRow& row);
// How it stands in a synopsis: "[--profile NAME]...", "EXPORT".
std::string SynopsisItem(const ArgumentRow& row);
