/*
 * Builds one JSON document that describes the whole command line for other programs to read.
 * DescribeCommands walks the global, program and command option tables and hands a single
 * JsonWriter down through the Write functions, which all append to its text. The writer works out
 * commas, line breaks and indents from its own state, so callers must pair each Begin with an End
 * and follow each Key with exactly one value. ManualSection cuts a command's part out of the
 * manual text for its entry.
 */
#include "mapping/app/CommandDescription.h"

#include <cstdio>
#include <vector>

#include "common/ProgramInfo.h"
#include "common/ProgramName.h"
#include "mapping/app/CommandLine.h"
#include "mapping/app/ManualText.h"

namespace {

// JSON written as it goes, two spaces an indent.
class JsonWriter {
 public:
  // Value() runs before the push, so the comma and indent belong to the enclosing container; the
  // new entry then records that nothing is written inside yet.
  void Begin(char bracket) {
    Value();
    text_ += bracket;
    first_.push_back(true);
  }
  // The pop comes before NewLine, so that the closing bracket gets the outer container's indent.
  // An empty container stays on one line, as [].
  void End(char bracket) {
    const bool empty = first_.back();
    first_.pop_back();
    if (!empty) NewLine();
    text_ += bracket;
  }
  // Needs an open object, because Separate reads first_.back(). The flag set here makes the next
  // value follow the colon on the same line.
  void Key(std::string_view key) {
    Separate();
    Quote(key);
    text_ += ": ";
    after_key_ = true;
  }
  void String(std::string_view value) {
    Value();
    Quote(value);
  }
  void Raw(std::string_view token) {  // a number, true, false
    Value();
    text_ += token;
  }
  void Bool(bool value) { Raw(value ? "true" : "false"); }
  void Strings(const std::vector<std::string>& values) {
    Begin('[');
    for (const std::string& value : values) String(value);
    End(']');
  }
  // Moves the text out, so this has to be the last call on the writer.
  std::string Take() { return std::move(text_) + "\n"; }

 private:
  void Value() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (!first_.empty()) Separate();
  }
  void Separate() {
    if (!first_.back()) text_ += ',';
    first_.back() = false;
    NewLine();
  }
  void NewLine() { text_ += '\n' + std::string(2 * first_.size(), ' '); }
  void Quote(std::string_view value) {
    text_ += '"';
    for (const char c : value) {
      // Unsigned, because where char is signed the bytes of a multi-byte character are negative
      // and would pass the test for being below 0x20.
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        text_ += '\\';
        text_ += c;
      } else if (c == '\n') {
        text_ += "\\n";
      } else if (c == '\t') {
        text_ += "\\t";
      } else if (byte < 0x20) {
        // The backslash, the u, four digits and the closing NUL take 7 of the 8 bytes.
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
        text_ += escaped;
      } else {
        text_ += c;  // UTF-8 as it is
      }
    }
    text_ += '"';
  }

  std::string text_;
  // One entry for each open container, innermost last: true until something is written in it. The
  // size gives the indent, so two open containers mean four spaces.
  std::vector<bool> first_;
  bool after_key_ = false;
};

const char* KindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::kFlag:
      return "flag";
    case ValueKind::kString:
      return "string";
    case ValueKind::kInteger:
      return "integer";
    case ValueKind::kNumber:
      return "number";
    case ValueKind::kEnum:
      return "enum";
    case ValueKind::kFile:
      return "file";
    case ValueKind::kFolder:
      return "folder";
    case ValueKind::kCrs:
      return "crs";
    case ValueKind::kPairs:
      return "pairs";
  }
  return "string";
}

void WriteFileRole(JsonWriter& json, const ArgumentRow& row) {
  if (row.role != FileRole::kNone) {
    json.Key("role");
    json.String(row.role == FileRole::kInput ? "input" : "output");
  }
  if (!row.filters.empty()) {
    json.Key("filters");
    json.Strings(row.filters);
  }
  if (!row.data.empty()) {
    json.Key("data");
    json.Strings(row.data);
  }
  if (!row.layer_option.empty()) {
    json.Key("layer_option");
    json.String(row.layer_option);
  }
  // Products stay last because of this return: a property added below it would be missing from
  // rows without products.
  if (row.products.empty()) return;
  json.Key("products");
  json.Begin('[');
  for (const ProductEntry& product : row.products) {
    json.Begin('{');
    json.Key("name");
    json.String(product.name);
    json.Key("file");
    json.String(product.file);
    json.Key("data");
    json.String(product.data);
    json.Key("help");
    json.String(product.help);
    if (!product.named_by.empty()) {
      json.Key("named_by");
      json.String(product.named_by);
    }
    json.End('}');
  }
  json.End(']');
}

void WritePositional(JsonWriter& json, const ArgumentRow& row) {
  json.Begin('{');
  json.Key("name");
  json.String(row.metavar);
  json.Key("kind");
  json.String(KindName(row.kind));
  json.Key("help");
  json.String(row.help);
  json.Key("required");
  json.Bool(true);
  WriteFileRole(json, row);
  json.End('}');
}

void WriteOption(JsonWriter& json, const ArgumentRow& row) {
  json.Begin('{');
  json.Key("names");
  json.Strings(row.names);
  if (!row.metavar.empty()) {
    json.Key("metavar");
    json.String(row.metavar);
  }
  json.Key("kind");
  json.String(KindName(row.kind));
  json.Key("help");
  json.String(row.help);
  json.Key("repeatable");
  json.Bool(row.repeatable);
  json.Key("value");
  json.String(!row.TakesValue() ? "none" : row.optional_value ? "optional" : "required");
  if (!row.default_text.empty()) {
    json.Key("default");
    // Raw writes without quotes, so the default text of a numeric option must itself be a valid
    // JSON number.
    if (row.kind == ValueKind::kInteger || row.kind == ValueKind::kNumber) {
      json.Raw(row.default_text);
    } else {
      json.String(row.default_text);
    }
  }
  if (row.minimum) {
    char number[32];
    // 17 significant digits are enough to read back the same double: 0.5 stays 0.5, while 0.1
    // shows as 0.10000000000000001. The bound must be finite, since JSON has no token for infinity
    // or NaN.
    std::snprintf(number, sizeof number, "%.17g", *row.minimum);
    json.Key("minimum");
    json.Raw(number);
    json.Key("exclusive_minimum");
    json.Bool(row.exclusive_minimum);
  }
  if (row.maximum) {
    char number[32];
    std::snprintf(number, sizeof number, "%.17g", *row.maximum);
    json.Key("maximum");
    json.Raw(number);
  }
  if (!row.choices.empty()) {
    json.Key("choices");
    json.Strings(row.choices);
  }
  if (!row.choices_from.empty()) {
    json.Key("choices_from");
    json.String(row.choices_from);
  }
  if (row.optional_value) {
    json.Key("bare_value");
    json.String(row.bare_value);
  }
  if (row.two_words) {
    json.Key("words");
    json.Raw("2");
  }
  if (row.for_programs) {
    json.Key("for_programs");
    json.Bool(true);
  }
  WriteFileRole(json, row);
  json.End('}');
}

void WriteOptions(JsonWriter& json, const char* key, const OptionTable& table) {
  json.Key(key);
  json.Begin('[');
  for (const ArgumentRow& row : table.Options()) WriteOption(json, row);
  json.End(']');
}

void WriteCommand(JsonWriter& json, const OptionTable& command) {
  json.Begin('{');
  json.Key("name");
  json.String(command.Name());
  json.Key("summary");
  json.String(command.Summary());
  json.Key("about");
  json.String(command.About());
  json.Key("usage");
  json.String(CommandSynopsis(command));
  json.Key("manual");
  // An empty string when the manual has no section of that name; the key is written all the same.
  json.String(ManualSection(ManualText(), command.Name()));
  json.Key("positionals");
  json.Begin('[');
  for (const ArgumentRow& row : command.Positionals()) WritePositional(json, row);
  json.End(']');
  WriteOptions(json, "options", command);
  json.End('}');
}

}  // namespace

std::string ManualSection(std::string_view manual, const std::string& command) {
  // The line breaks on both sides make the match a whole line, so a command `map` does not find
  // `## mapping`. A heading on the manual's very first line has no break before it and is not
  // found.
  const std::string heading = "\n## " + command + "\n";
  const size_t start = manual.find(heading);
  if (start == std::string_view::npos) return "";
  size_t end = start + heading.size();
  while (end < manual.size()) {
    const size_t line = manual.find('\n', end);
    if (line == std::string_view::npos) {
      end = manual.size();
      break;
    }
    // A deeper heading such as `### ` matches neither test, so subsections stay in the section.
    // After a final line break substr starts at the manual's size, which is allowed and gives an
    // empty view.
    const std::string_view next = manual.substr(line + 1, 3);
    if (next == "## " || next.starts_with("# ")) {
      end = line;
      break;
    }
    end = line + 1;
  }
  // `start` is the line break before the heading, hence the + 1 to leave it out.
  return std::string(manual.substr(start + 1, end - start - 1)) + "\n";
}

std::string DescribeCommands() {
  JsonWriter json;
  json.Begin('{');
  json.Key("format");
  json.Raw("1");
  json.Key("program");
  json.String(ProgramName());
  json.Key("version");
  json.String(ProgramVersion());
  json.Key("progress");
  json.Begin('{');
  json.Key("variable");
  json.String(kProgressVariable);
  json.Key("value");
  json.String("machine");
  json.Key("stream");
  json.String("stderr");
  json.Key("line");
  // The line forms here are literals, not taken from TerminalProgress, so a change to what it
  // prints must be repeated here.
  json.String("PROGRESS FRACTION LABEL");
  json.Key("last_line");
  json.String("PROGRESS 1.00 done");
  json.End('}');
  json.Key("exit_status");
  json.Begin('{');
  json.Key("0");
  json.String("done");
  json.Key("1");
  json.String("failed: one line on stderr names the cause; no output left changed");
  json.Key("2");
  json.String("a command line that cannot be run: nothing read or written");
  json.End('}');
  WriteOptions(json, "global_options", GlobalOptionTable());
  WriteOptions(json, "program_options", ProgramOptionTable());
  json.Key("commands");
  json.Begin('[');
  for (const OptionTable* command : CommandTables()) WriteCommand(json, *command);
  json.End(']');
  json.End('}');
  return json.Take();
}
