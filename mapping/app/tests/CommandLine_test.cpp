// The reading of vadrel-map's command line beyond one command's options, the
// texts made from the option tables, and --describe read back as JSON.
#include "mapping/app/CommandLine.h"

#include <cpl_json.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "common/ProgramInfo.h"
#include "common/ProgramName.h"
#include "mapping/app/CommandDescription.h"
#include "mapping/app/tests/UsageErrors.h"
#include "mapping/tests/TestFolder.h"

namespace {

// Every table a command line is read with: the commands', every
// command's and the program's.
std::vector<const OptionTable*> AllTables() {
  // The list is held by value, so the two tables added below do not show up in what
  // CommandTables() gives the other tests.
  std::vector<const OptionTable*> tables = CommandTables();
  tables.push_back(&GlobalOptionTable());
  tables.push_back(&ProgramOptionTable());
  return tables;
}

// How many words an option reads, as a text: the words before the command
// and options of another command are skipped by it, so a spelling must read
// alike in every table.
std::string Arity(const ArgumentRow& row) {
  // The order counts: a flag is settled first, and an optional value is named before the number of
  // words is looked at.
  if (!row.TakesValue()) return "flag";
  if (row.optional_value) return "optional value";
  return row.two_words ? "KEY VALUE" : "value";
}

// Two rules are checked over all tables. Across commands a spelling may recur but must read the
// same number of words: --dpi takes a value in both plots and report. Within one command, together
// with the global and program options, it may occur only once.
TEST(CommandLine, EachSpellingReadsAlikeAndNamesOneEntry) {
  std::map<std::string, std::string> arity;
  for (const OptionTable* table : AllTables()) {
    for (const ArgumentRow& row : table->Options()) {
      for (const std::string& name : row.names) {
        // emplace keeps the entry already there, so known holds the reading of the first table
        // with this name. A name seen for the first time is compared with itself and passes.
        const auto [known, added] = arity.emplace(name, Arity(row));
        EXPECT_EQ(known->second, Arity(row)) << name << " in " << table->Name();
      }
    }
  }
  // Within what one command reads, each spelling is one entry.
  for (const OptionTable* command : CommandTables()) {
    // The count starts anew for each command, since the same spelling in two commands is allowed.
    std::map<std::string, int> count;
    for (const OptionTable* table : {command, &GlobalOptionTable(), &ProgramOptionTable()}) {
      for (const ArgumentRow& row : table->Options()) {
        for (const std::string& name : row.names) ++count[name];
      }
    }
    // A count of 2 means that two entries, or two names of one entry, share the spelling, so a
    // reader could not tell which is meant.
    for (const auto& [name, n] : count) EXPECT_EQ(n, 1) << name << " in " << command->Name();
  }
}

// The options every command takes may come before the command word, and so
// may a command's own; "--" ends the options; a value may start with '-'.
TEST(CommandLine, WordsAroundTheCommand) {
  // --config takes two words, so neither GDAL_CACHEMAX nor 64 may be taken for the command. --crs
  // belongs to layers yet stands before it, and must still reach the options of layers. After "--"
  // the word "-b" is the second positional, OUTPUT.
  const CommandLine line = ParseCommandLine(
      {"-q", "--config", "GDAL_CACHEMAX", "64", "--crs=EPSG:2272", "layers", "a", "--", "-b"});
  EXPECT_EQ(line.command, "layers");
  EXPECT_TRUE(line.global.quiet);
  EXPECT_EQ(line.global.config,
            (std::vector<std::pair<std::string, std::string>>{{"GDAL_CACHEMAX", "64"}}));
  const LayersOptions& layers = std::get<LayersOptions>(line.arguments);
  // The three members are joined by '|' so that one comparison covers them all.
  EXPECT_EQ(layers.input + "|" + layers.output + "|" + *layers.crs, "a|-b|EPSG:2272");
  // A lone "-" is a positional, not an option.
  EXPECT_EQ(ParsedAs<LayersOptions>({"layers", "-", "out.geojson", "-f", "GeoJSON"}).input, "-");
  // The value starts with '-' but follows an option that takes one, so it is read as the profile's
  // name.
  EXPECT_EQ(ParsedAs<InundationArguments>({"inundation", "a", "b", "c", "--profile", "-x-"})
                .options.profiles,
            std::vector<std::string>{"-x-"});
  // --help finds its command on either side of it. Without one the command stays empty, and main
  // then prints the usage of the whole program instead of one command's help.
  EXPECT_EQ(ParseCommandLine({"inundation", "--help"}).command, "inundation");
  EXPECT_EQ(ParseCommandLine({"--help", "inundation"}).command, "inundation");
  EXPECT_EQ(ParseCommandLine({"--help"}).command, "");
  EXPECT_EQ(ParseCommandLine({"-q", "--describe"}).action, CommandLine::Action::kDescribe);
  // --wse is an option of inundation, so alone it only lacks a command, while --force is in no
  // table and is named even though a command follows. --wse takes no value, so "--wse=1" is
  // refused as a whole spelling. An empty value after '=' counts as a missing file name.
  ExpectUsageErrors({
      {{"-q"}, "no command given"},
      {{"--wse"}, "no command given"},
      {{"--force", "layers", "a", "b"}, "unknown option '--force'"},
      {{"-q", "maps", "a"}, "unknown command 'maps'"},
      {{"layers", "a", "b", "--wse=1"}, "unknown option '--wse=1'"},
      {{"inundation", "a", "b", "c", "--z-factor", "-1"},
       "--z-factor needs a number greater than 0, not '-1'"},
      // Another command's option is named as such, its value passed over.
      {{"layers", "a", "b", "--out"}, "--out is not an option of layers"},
      {{"layers", "a", "b", "--layers=m.gpkg"}, "--layers is not an option of layers"},
      {{"compare", "a", "b", "--profile", "x", "--profile=y"}, "compare takes one --profile"},
      {{"compare", "a", "b", "--out="}, "--out needs a file name"},
      {{"inundation", "a", "b", "c", "--layers="}, "--layers needs a file name"},
  });
}

// The usage texts hold every entry of the tables, with its defaults, in
// lines of at most 79 columns.
TEST(CommandLine, HelpFromTheTables) {
  // The texts below are compared with the program's name written out, so it must be set before any
  // of them is made.
  SetProgramName("vadrel-map");
  // Gives the first line that is too long, or an empty text when all fit, so that a failed
  // comparison prints the line at fault. A line of 79 passes and one of 80 does not; size() counts
  // bytes, so a character beyond ASCII counts more than once.
  auto lines_fit = [](const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.size() > 79) return "too long: " + line;
    }
    return std::string();
  };
  const std::string usage = UsageText();
  EXPECT_TRUE(usage.starts_with("Usage: vadrel-map layers EXPORT OUTPUT [--crs SRS]")) << usage;
  EXPECT_EQ(lines_fit(usage), "");
  // The seven blanks are the width of "Usage: ", which sets the further lines of the usage under
  // the first one's program name.
  EXPECT_NE(usage.find("\n       vadrel-map --formats | --describe | --help | --version\n"),
            std::string::npos)
      << usage;
  for (const OptionTable* command : CommandTables()) {
    // front() needs at least one positional, so this loop relies on every command having one.
    EXPECT_NE(
        usage.find("vadrel-map " + command->Name() + " " + command->Positionals().front().metavar),
        std::string::npos)
        << command->Name();
    const std::string help = CommandHelp(command->Name());
    EXPECT_TRUE(help.starts_with("Usage: vadrel-map " + command->Name() + " ")) << help;
    EXPECT_EQ(lines_fit(help), "") << command->Name();
    for (const auto* rows : {&command->Positionals(), &command->Options()}) {
      for (const ArgumentRow& row : *rows) {
        // The line break and two blanks tie the match to the start of an entry; a spelling that is
        // only mentioned in another entry's help does not count.
        EXPECT_NE(help.find("\n  " + EntrySpelling(row)), std::string::npos)
            << command->Name() << " " << EntrySpelling(row);
      }
    }
  }
  // An entry's lines joined (its help goes on in column 24): help and default as one text.
  auto joined = [](const std::string& text) {
    return std::regex_replace(text, std::regex("\n {23}"), " ");
  };
  const std::string inundation = joined(CommandHelp("inundation"));
  // The line break after the default is part of the match: without it "default 1" would also be
  // found in "default 10".
  EXPECT_NE(inundation.find("(3.28084: a metre DEM, a feet model); default 1\n"), std::string::npos)
      << inundation;
  EXPECT_NE(inundation.find("refuse a DEM of more cells; default 10000000000\n"),
            std::string::npos);
  EXPECT_NE(joined(CommandHelp("project")).find("(NAME.qgs: not zipped); default flood.qgz\n"),
            std::string::npos);
}

// An unset or empty variable and "terminal" mean the same: a bar, provided that stderr is a
// terminal and the run is not quiet. "machine" wins over both, since a calling program reads the
// lines from a pipe or file and may still want the rest quiet.
TEST(CommandLine, ProgressForm) {
  const struct {
    const char* variable;
    bool quiet, terminal;
    ProgressForm form;
  } cases[] = {
      {nullptr, false, true, ProgressForm::kBar},
      {nullptr, false, false, ProgressForm::kNone},
      {nullptr, true, true, ProgressForm::kNone},
      {"", false, true, ProgressForm::kBar},
      {"terminal", false, true, ProgressForm::kBar},
      {"machine", false, false, ProgressForm::kMachine},
      {"machine", true, true, ProgressForm::kMachine},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressFormOf(c.variable, c.quiet, c.terminal), c.form)
        << (c.variable ? c.variable : "(unset)") << c.quiet << c.terminal;
  }
  // "bar" is refused although a form is called kBar: the variable has its own words. The exception
  // is caught here, not by a macro, so that its message can be compared; ADD_FAILURE is reached
  // only when nothing was thrown.
  try {
    ProgressFormOf("bar", false, true);
    ADD_FAILURE() << "accepted bar";
  } catch (const UsageError& error) {
    EXPECT_EQ(error.message, "VADREL_MAP_PROGRESS takes machine or terminal, not 'bar'");
  }
}

// The program itself with VADREL_MAP_PROGRESS=machine, stderr a file: lines
// a program can read, rising, "done" last; nothing else on stderr.
TEST(CommandLine, MachineProgressOfTheProgram) {
  // The variable is set in front of the command for this one process, so the environment of the
  // tests stays as it was. -q goes along with it to show that quiet does not silence the machine
  // form. The paths stand in single quotes for the shell.
  const std::string dir = MakeTestFolder("machine-progress");
  const std::string command = std::string("VADREL_MAP_PROGRESS=machine '") + VADREL_MAP_EXE +
                              "' layers '" + TEST_DATA_DIR + "/river_small.sdf' '" + dir +
                              "/river.gpkg' -q 2>'" + dir + "/err.txt'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream err(dir + "/err.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(err, line);) lines.push_back(line);
  // back() on an empty vector is undefined, so the test must stop here when nothing was written.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "PROGRESS 1.00 done");
  double last = 0;
  for (const std::string& line : lines) {
    // The whole line has to match, so any other text on stderr fails here. The test stops at a bad
    // line because the next step relies on the fixed columns.
    ASSERT_TRUE(std::regex_match(line, std::regex("PROGRESS [01]\\.[0-9][0-9] [^ ].*"))) << line;
    // "PROGRESS " is 9 characters long and the number 4, so "PROGRESS 1.00 done" gives "1.00".
    const double fraction = std::stod(line.substr(9, 4));
    // Equal fractions may follow each other, but none may fall. The upper bound is needed because
    // the pattern alone would let 1.50 through.
    EXPECT_TRUE(fraction >= last && fraction <= 1) << line;
    last = fraction;
  }
}

// The JSON of --describe read back by GDAL's JSON reader, member by member
// as a plug-in builds its parameters from it.
TEST(CommandDescription, ReadBackAsJson) {
  // The name is part of the description and is compared below, so it is set first.
  SetProgramName("vadrel-map");
  CPLJSONDocument document;
  ASSERT_TRUE(document.LoadMemory(DescribeCommands()));
  const CPLJSONObject root = document.GetRoot();
  EXPECT_EQ(root.GetInteger("format"), 1);
  EXPECT_EQ(root.GetString("program"), "vadrel-map");
  EXPECT_EQ(root.GetString("version"), ProgramVersion());
  // The '/' steps into a member: this reads "variable" inside the object "progress".
  EXPECT_EQ(root.GetString("progress/variable"), "VADREL_MAP_PROGRESS");
  EXPECT_EQ(root.GetString("progress/value"), "machine");

  // An entry: the command's positional or option of that name (the
  // program's lists under "program" and "global").
  auto entry = [&root](const std::string& command,
                       const std::string& name) -> std::optional<CPLJSONObject> {
    // An item is found by its "name" or by any of its "names", so "-f" finds the option that also
    // reads --format and -of. An item without "names" gives an array of size 0, and the inner loop
    // is passed over.
    auto find = [&name](const CPLJSONArray& list) -> std::optional<CPLJSONObject> {
      for (int i = 0; i < list.Size(); ++i) {
        const CPLJSONObject item = list[i];
        if (item.GetString("name") == name) return item;
        const CPLJSONArray names = item.GetArray("names");
        for (int j = 0; j < names.Size(); ++j) {
          if (names[j].ToString() == name) return item;
        }
      }
      return std::nullopt;
    };
    if (command == "program") return find(root.GetArray("program_options"));
    if (command == "global") return find(root.GetArray("global_options"));
    const CPLJSONArray commands = root.GetArray("commands");
    for (int i = 0; i < commands.Size(); ++i) {
      if (commands[i].GetString("name") != command) continue;
      const auto positional = find(commands[i].GetArray("positionals"));
      // The positionals are searched first; the options count only when no positional has the
      // name.
      return positional ? positional : find(commands[i].GetArray("options"));
    }
    // An unknown command gives no entry, just like an unknown name; the table test below stops on
    // either.
    return std::nullopt;
  };
  // A member as text: an array's items joined by ',', "-" when missing.
  auto member = [](const CPLJSONObject& item, const std::string& key) -> std::string {
    const CPLJSONObject value = item.GetObj(key);
    // The "-" lets a case state that a member must be absent, as with the default of --wse.
    if (!value.IsValid()) return "-";
    if (value.GetType() == CPLJSONObject::Type::Array) {
      std::string text;
      const CPLJSONArray items = value.ToArray();
      for (int i = 0; i < items.Size(); ++i) {
        // The comma goes before each item but the first, so two filters read "*.sdf,*.xml" with
        // none left at the end.
        if (i > 0) text += ',';
        text += items[i].ToString();
      }
      return text;
    }
    if (value.GetType() == CPLJSONObject::Type::Boolean) return value.ToBool() ? "true" : "false";
    // Numbers come out as text too, so a minimum of 0 is compared as "0".
    return value.ToString();
  };
  // Each case is a command, an entry, a member and its text. The bounds go in pairs: --z-factor
  // has minimum 0 with exclusive_minimum true, so 0 itself is refused, while --max-cells has
  // minimum 1 with false, so 1 is allowed. --hazard may stand without a value and then means aidr,
  // its bare_value.
  const struct {
    const char *command, *name, *key, *value;
  } cases[] = {
      {"layers", "EXPORT", "kind", "file"},
      {"layers", "EXPORT", "role", "input"},
      {"layers", "EXPORT", "filters", "*.sdf,*.xml"},
      {"layers", "-f", "names", "--format,-f,-of"},
      {"layers", "--format", "choices_from", "--formats"},
      {"layers", "--format", "default", "GPKG"},
      {"layers", "EXPORT", "data", "-"},
      {"layers", "OUTPUT", "data", "vector"},
      {"layers", "-lco", "kind", "pairs"},
      {"layers", "-lco", "repeatable", "true"},
      {"inundation", "OUTDIR", "kind", "folder"},
      {"inundation", "OUTDIR", "role", "output"},
      {"inundation", "DEM", "data", "raster"},
      {"inundation", "--z-factor", "kind", "number"},
      {"inundation", "--z-factor", "default", "1"},
      {"inundation", "--z-factor", "minimum", "0"},
      {"inundation", "--z-factor", "exclusive_minimum", "true"},
      {"inundation", "--max-cells", "kind", "integer"},
      {"inundation", "--max-cells", "default", "10000000000"},
      {"inundation", "--max-cells", "minimum", "1"},
      {"inundation", "--max-cells", "exclusive_minimum", "false"},
      {"inundation", "--hazard", "kind", "enum"},
      {"inundation", "--hazard", "choices", "aidr,uk"},
      {"inundation", "--hazard", "value", "optional"},
      {"inundation", "--hazard", "bare_value", "aidr"},
      {"inundation", "--crs", "kind", "crs"},
      {"inundation", "--wse", "value", "none"},
      {"inundation", "--wse", "default", "-"},
      {"inundation", "--layers", "filters", "*.gpkg"},
      {"compare", "A", "data", "raster,vector"},
      {"compare", "A", "layer_option", "--layer-a"},
      {"compare", "B", "layer_option", "--layer-b"},
      {"compare", "--out", "role", "output"},
      {"compare", "--out", "data", "raster"},
      {"compare", "--resolution", "default", "-"},
      {"project", "--out", "kind", "string"},
      {"project", "--out", "default", "flood.qgz"},
      {"global", "--config", "words", "2"},
      {"global", "-q", "names", "-q,--quiet"},
      {"program", "--describe", "for_programs", "true"},
      {"program", "--help", "for_programs", "-"},
  };
  for (const auto& c : cases) {
    const std::optional<CPLJSONObject> item = entry(c.command, c.name);
    // The entry is dereferenced next, so a missing one has to end the test here.
    ASSERT_TRUE(item) << c.command << " " << c.name;
    EXPECT_EQ(member(*item, c.key), c.value) << c.command << " " << c.name << " " << c.key;
  }
  // The files a folder holds after a run, each as "name file data named_by".
  auto products = [&](const std::string& command, const std::string& name) {
    std::string text;
    // The entry is used without a check, so products may be called only with a command and name
    // that the description holds.
    const CPLJSONArray list = entry(command, name)->GetArray("products");
    for (int i = 0; i < list.Size(); ++i) {
      text += list[i].GetString("name") + " " + list[i].GetString("file") + " " +
              list[i].GetString("data") + " " + member(list[i], "named_by") + "\n";
      // The help is only checked to be there; its wording is left out of the compared text.
      EXPECT_FALSE(list[i].GetString("help").empty()) << command << " " << name;
    }
    return text;
  };
  // The maps of the product table, a file each, in its order.
  EXPECT_EQ(products("inundation", "OUTDIR"),
            "depth depth_*.tif raster -\n"
            "wse wse_*.tif raster -\n"
            "velocity velocity_*.tif raster -\n"
            "hazard hazard_*.tif raster -\n"
            "annual_chance pac.tif raster -\n"
            "thirty_year_chance pct30.tif raster -\n"
            "summary summary.csv table -\n"
            "floodplain floodplain.gpkg vector -\n"
            "project flood.qgz project -\n"
            "hillshade hillshade.tif raster -\n"
            "plots plots.pdf document -\n"
            "report report.pdf document -\n");
  // The file of this product can be renamed by an option, so its last word is --out where the
  // products of inundation have "-".
  EXPECT_EQ(products("project", "DIR"), "project flood.qgz project --out\n");
  // An entry without products gives an empty text, as the loop then never runs.
  EXPECT_EQ(products("layers", "OUTPUT"), "");

  // Each command in the usage's order, with its section of the manual and
  // every help text as the table holds it (quotes and all).
  const CPLJSONArray commands = root.GetArray("commands");
  // The loop uses one index for the JSON and the tables, so the sizes must agree before it starts.
  ASSERT_EQ(commands.Size(), static_cast<int>(CommandTables().size()));
  for (int i = 0; i < commands.Size(); ++i) {
    const OptionTable& table = *CommandTables()[i];
    EXPECT_EQ(commands[i].GetString("name"), table.Name());
    EXPECT_EQ(commands[i].GetString("usage"), CommandSynopsis(table));
    const std::string manual = commands[i].GetString("manual");
    EXPECT_TRUE(manual.starts_with("## " + table.Name() + "\n")) << manual.substr(0, 40);
    // The section must stop before the next command's heading. A subheading "### " does not match,
    // because its third character is '#' and not a blank.
    EXPECT_EQ(manual.find("\n## "), std::string::npos) << table.Name();
    const CPLJSONArray options = commands[i].GetArray("options");
    // As with the commands, equal sizes keep the index j inside the table's options.
    ASSERT_EQ(options.Size(), static_cast<int>(table.Options().size()));
    for (int j = 0; j < options.Size(); ++j) {
      // Help texts with quotes must survive the writing and reading of the JSON unchanged.
      EXPECT_EQ(options[j].GetString("help"), table.Options()[j].help);
    }
  }
}

// The manual here is made up to hold the hard cases. "### Layers" stays inside the section of
// layers, while "## layered", a name that starts much alike, ends it. The last section ends at a
// heading of the level above, "# EXIT STATUS". The blank line before the next heading belongs to
// the section, and a command without one gives an empty text.
TEST(CommandDescription, ManualSections) {
  const std::string manual =
      "# DESCRIPTION\n\nintro\n\n## layers\n\nWrites.\n\n### Layers\n\nMore.\n\n"
      "## layered\n\nNot it.\n\n## project\n\nLast.\n\n# EXIT STATUS\n\n0\n";
  EXPECT_EQ(ManualSection(manual, "layers"), "## layers\n\nWrites.\n\n### Layers\n\nMore.\n\n");
  EXPECT_EQ(ManualSection(manual, "project"), "## project\n\nLast.\n\n");
  EXPECT_EQ(ManualSection(manual, "compare"), "");
}

}  // namespace
