/*
 * Builds the argument table of a command and reads words into the variables its entries are bound
 * to. Add appends a row and returns a builder that edits it in place; the final Into, Clears or
 * Then gives the row a closure over the target variable. For reading, Find matches a word to an
 * option, TakeOption collects and checks its value and calls that closure, StorePositionals does
 * the same by position, and CheckRules comes last, once all values are in. Bad input is reported
 * by throwing UsageError. Targets are held by reference and must outlive the table.
 */
#include "mapping/app/OptionTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "mapping/core/CpuCount.h"
#include "mapping/input/DocumentNumber.h"

namespace {

// "a", "a and b", "a, b and c" (`last` "or": "a or b").
std::string JoinList(const std::vector<std::string>& items, const char* last) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? std::string(" ") + last + " " : ", ";
    text += items[i];
  }
  return text;
}

std::string Lower(std::string text) {
  // The cast matters: tolower is undefined for a negative char, which a non-ASCII byte can be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string NumberText(double value) {
  char text[32];
  // to_chars writes the shortest text that reads back as the same double, whatever the locale:
  // 3.28084 stays "3.28084" and 1.0 becomes "1". That never exceeds 24 characters, so the buffer
  // suffices; no terminating null is written, hence the end pointer.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// A finite number (above 0 when `positive`), else a usage error.
double ReadNumber(const std::string& name, const std::string& value, bool positive) {
  const std::optional<double> read = DocumentNumber(value);
  if (!read || (positive && !(*read > 0))) {
    throw UsageError{name + " needs a number" + (positive ? " greater than 0" : "") + ", not '" +
                     value + "'"};
  }
  return *read;
}

// The checks of the entry's kind, before any store: a choice among the
// choices, an option's file or folder named.
void CheckKind(const ArgumentRow& row, const std::string& name, const std::string& value) {
  if (row.kind == ValueKind::kEnum) {
    // Only the typed value is lowered, so choices must be declared in lower case. The store later
    // gets the value as typed, not the lowered one.
    const bool known = std::any_of(row.choices.begin(), row.choices.end(),
                                   [&](const std::string& c) { return Lower(value) == c; });
    if (!known) {
      throw UsageError{name + " takes the " + Lower(row.metavar) + " " +
                       JoinList(row.choices, "or") + ", not '" + value + "'"};
    }
  }
  if (row.IsOption() && value.empty()) {
    if (row.kind == ValueKind::kFile) throw UsageError{name + " needs a file name"};
    if (row.kind == ValueKind::kFolder) throw UsageError{name + " needs a folder name"};
  }
  // Runs last, on a value already accepted for its kind. A number is still unread text here,
  // because its conversion happens in the store.
  if (row.check) row.check(name, value);
}

}  // namespace

// Like the setters that follow, this writes into the table's own row and returns the builder, so
// that an entry is one chain of calls.
ArgumentBuilder& ArgumentBuilder::Help(std::string text) {
  row_.help = std::move(text);
  return *this;
}

// Text for display only. It must be set before Into, which fills in the target's current value
// just when this is empty.
ArgumentBuilder& ArgumentBuilder::Default(std::string text) {
  row_.default_text = std::move(text);
  return *this;
}

ArgumentBuilder& ArgumentBuilder::Input() {
  row_.role = FileRole::kInput;
  return *this;
}

ArgumentBuilder& ArgumentBuilder::Output() {
  row_.role = FileRole::kOutput;
  return *this;
}

ArgumentBuilder& ArgumentBuilder::Filters(std::vector<std::string> patterns) {
  row_.filters = std::move(patterns);
  return *this;
}

ArgumentBuilder& ArgumentBuilder::Data(std::vector<std::string> kinds) {
  row_.data = std::move(kinds);
  return *this;
}

ArgumentBuilder& ArgumentBuilder::LayerOption(std::string option) {
  row_.layer_option = std::move(option);
  return *this;
}

ArgumentBuilder& ArgumentBuilder::Products(std::vector<ProductEntry> products) {
  row_.products = std::move(products);
  return *this;
}

ArgumentBuilder& ArgumentBuilder::ChoicesFrom(std::string program_option) {
  row_.choices_from = std::move(program_option);
  return *this;
}

ArgumentBuilder& ArgumentBuilder::Repeatable() {
  row_.repeatable = true;
  return *this;
}

// Has to precede Into, which copies the limit into the store; only the uint64_t form of Into
// enforces it.
ArgumentBuilder& ArgumentBuilder::AtMost(double most) {
  row_.maximum = most;
  return *this;
}

// Depends on the kind that Add has set: whole numbers get the inclusive minimum 1, others an
// exclusive 0, so 0.5 passes for a Number. The Into forms only look at whether a minimum exists.
ArgumentBuilder& ArgumentBuilder::Positive() {
  row_.minimum = row_.kind == ValueKind::kInteger ? 1 : 0;
  row_.exclusive_minimum = row_.kind != ValueKind::kInteger;
  return *this;
}

// The flag is kept apart from the value, so that an empty text can be the bare value too.
ArgumentBuilder& ArgumentBuilder::Bare(std::string value) {
  row_.optional_value = true;
  row_.bare_value = std::move(value);
  return *this;
}

ArgumentBuilder& ArgumentBuilder::Once(std::string message) {
  row_.once_message = std::move(message);
  return *this;
}

ArgumentBuilder& ArgumentBuilder::ForPrograms() {
  row_.for_programs = true;
  return *this;
}

ArgumentBuilder& ArgumentBuilder::Stops() {
  row_.stops = true;
  return *this;
}

ArgumentBuilder& ArgumentBuilder::Check(
    std::function<void(const std::string& name, const std::string& value)> check) {
  row_.check = std::move(check);
  return *this;
}

// Nothing is stored when the flag is absent, so the target keeps its initial value.
void ArgumentBuilder::Into(bool& flag) {
  row_.store = [&flag](const std::string&, const std::string&) { flag = true; };
}

void ArgumentBuilder::Clears(bool& flag) {
  row_.store = [&flag](const std::string&, const std::string&) { flag = false; };
}

void ArgumentBuilder::Into(std::string& text) {
  if (row_.default_text.empty()) row_.default_text = text;
  row_.store = [&text](const std::string&, const std::string& value) { text = value; };
}

void ArgumentBuilder::Into(std::optional<std::string>& text) {
  row_.store = [&text](const std::string&, const std::string& value) { text = value; };
}

// Kind and metavar are copied into the closure, because the row may move when the table's vector
// grows; a reference to it would dangle.
void ArgumentBuilder::Into(std::vector<std::string>& texts) {
  row_.repeatable = true;
  const bool pairs = row_.kind == ValueKind::kPairs;
  const std::string metavar = row_.metavar;
  row_.store = [&texts, pairs, metavar](const std::string& name, const std::string& value) {
    const size_t equals = value.find('=');
    // "=x" and "x" are refused while "x=" passes with an empty value. The text is stored whole,
    // not split.
    if (pairs && (equals == std::string::npos || equals == 0)) {
      throw UsageError{name + " needs " + metavar + ", not '" + value + "'"};
    }
    texts.push_back(value);
  };
}

void ArgumentBuilder::Into(double& number) {
  if (row_.default_text.empty()) row_.default_text = NumberText(number);
  const bool positive = row_.minimum.has_value();
  row_.store = [&number, positive](const std::string& name, const std::string& value) {
    number = ReadNumber(name, value, positive);
  };
}

// Records no default text: an empty optional means the option was not given.
void ArgumentBuilder::Into(std::optional<double>& number) {
  const bool positive = row_.minimum.has_value();
  row_.store = [&number, positive](const std::string& name, const std::string& value) {
    number = ReadNumber(name, value, positive);
  };
}

void ArgumentBuilder::Into(uint64_t& number) {
  const bool positive = row_.minimum.has_value();
  // A 0 that the option itself would refuse stands for "not given" and is not shown as a default.
  if (row_.default_text.empty() && !(positive && number == 0)) {
    row_.default_text = std::to_string(number);
  }
  const std::optional<double> most = row_.maximum;
  row_.store = [&number, positive, most](const std::string& name, const std::string& value) {
    const std::optional<double> read = DocumentNumber(value);
    // Below 2^63: exactly representable bounds of uint64_t arithmetic.
    if (!read || !(*read >= (positive ? 1 : 0)) || *read != std::floor(*read) ||
        !(*read < 9.2e18)) {
      throw UsageError{name + " needs a whole number" + (positive ? " greater than 0" : "") +
                       ", not '" + value + "'"};
    }
    if (most && *read > *most) {
      throw UsageError{name + " takes at most " + NumberText(*most) + ", not '" + value + "'"};
    }
    number = static_cast<uint64_t>(*read);
  };
}

// Goes with KeyValue entries: TakeOption calls store_two only for rows with two_words set.
void ArgumentBuilder::Into(std::vector<std::pair<std::string, std::string>>& pairs) {
  row_.repeatable = true;
  row_.store_two = [&pairs](const std::string& key, const std::string& value) {
    pairs.emplace_back(key, value);
  };
}

// Replaces the conversions of Into, so the callback gets raw text and must do its own number or
// NAME=VALUE checks; an entry that may recur has to call Repeatable.
void ArgumentBuilder::Then(
    std::function<void(const std::string& name, const std::string& value)> store) {
  row_.store = std::move(store);
}

void OptionTable::Command(std::string name, std::string summary, std::string about) {
  name_ = std::move(name);
  summary_ = std::move(summary);
  about_ = std::move(about);
}

// The first name alone decides: without a leading '-' the row is a positional, that name becomes
// its metavar and the `metavar` argument is ignored. The row is stored before the builder is made,
// so the builder edits the stored one. The next Add may reallocate the vector, so a builder must
// not be kept beyond its statement.
ArgumentBuilder OptionTable::Add(OptionNames names, std::string metavar, ValueKind kind) {
  ArgumentRow row;
  row.kind = kind;
  if (!names.list.empty() && !names.list[0].starts_with("-")) {
    row.metavar = names.list[0];
    positionals_.push_back(std::move(row));
    return ArgumentBuilder(positionals_.back());
  }
  row.names = std::move(names.list);
  row.metavar = std::move(metavar);
  options_.push_back(std::move(row));
  return ArgumentBuilder(options_.back());
}

ArgumentBuilder OptionTable::Flag(OptionNames names) {
  return Add(std::move(names), "", ValueKind::kFlag);
}

ArgumentBuilder OptionTable::Text(OptionNames names, std::string metavar) {
  return Add(std::move(names), std::move(metavar), ValueKind::kString);
}

ArgumentBuilder OptionTable::Integer(OptionNames names, std::string metavar) {
  return Add(std::move(names), std::move(metavar), ValueKind::kInteger);
}

// Positive and the cap are set here, ahead of the caller's Into, which needs both.
ArgumentBuilder OptionTable::Threads(const std::string& what) {
  ArgumentBuilder builder = Integer("--threads", "N");
  builder.Positive().AtMost(kMaxThreads).Help(
      what + " (default: GDAL_NUM_THREADS when set, else the CPUs the process may use)");
  return builder;
}

ArgumentBuilder OptionTable::Number(OptionNames names, std::string metavar) {
  return Add(std::move(names), std::move(metavar), ValueKind::kNumber);
}

ArgumentBuilder OptionTable::Enum(OptionNames names, std::string metavar,
                                  std::vector<std::string> choices) {
  ArgumentBuilder builder = Add(std::move(names), std::move(metavar), ValueKind::kEnum);
  // Relies on Add having just appended to `options_`, so an Enum name must start with '-';
  // KeyValue below relies on the same.
  options_.back().choices = std::move(choices);
  return builder;
}

ArgumentBuilder OptionTable::Crs(OptionNames names, std::string metavar) {
  return Add(std::move(names), std::move(metavar), ValueKind::kCrs);
}

ArgumentBuilder OptionTable::Pairs(OptionNames names, std::string metavar) {
  return Add(std::move(names), std::move(metavar), ValueKind::kPairs);
}

ArgumentBuilder OptionTable::KeyValue(OptionNames names, std::string metavar) {
  ArgumentBuilder builder = Add(std::move(names), std::move(metavar), ValueKind::kPairs);
  options_.back().two_words = true;
  return builder;
}

ArgumentBuilder OptionTable::File(OptionNames names, std::string metavar) {
  return Add(std::move(names), std::move(metavar), ValueKind::kFile);
}

ArgumentBuilder OptionTable::Folder(OptionNames names, std::string metavar) {
  return Add(std::move(names), std::move(metavar), ValueKind::kFolder);
}

const ArgumentRow* OptionTable::Find(const std::string& word, std::string* spelling,
                                      std::optional<std::string>* inline_value) const {
  for (const ArgumentRow& row : options_) {
    for (const std::string& name : row.names) {
      if (word == name) {
        *spelling = name;
        inline_value->reset();
        return &row;
      }
      // Requiring '=' right after the name keeps "--wse-lines-profile=A" from matching
      // "--wse-lines". "--crs=" gives an empty inline value, which is not the same as none, and a
      // flag written with '=' matches nothing.
      if (row.TakesValue() && word.size() > name.size() && word.starts_with(name) &&
          word[name.size()] == '=') {
        *spelling = name;
        *inline_value = word.substr(name.size() + 1);
        return &row;
      }
    }
  }
  return nullptr;
}

void OptionTable::StorePositionals(const std::vector<std::string>& given) const {
  // The count is checked before anything is stored, so a wrong number of words leaves the targets
  // untouched.
  if (given.size() != positionals_.size()) {
    std::vector<std::string> names;
    for (const ArgumentRow& row : positionals_) names.push_back(row.metavar);
    throw UsageError{name_ + " needs " + JoinList(names, "and") +
                     (positional_note_.empty() ? "" : " " + positional_note_)};
  }
  for (size_t i = 0; i < given.size(); ++i) {
    if (positionals_[i].store) positionals_[i].store(positionals_[i].metavar, given[i]);
  }
}

void OptionTable::CheckRules() const {
  // Rules run in the order declared, and the first to throw hides the later ones.
  for (const auto& rule : rules_) rule();
}

// "-5" counts as an option word as well, so a negative number is not picked up as an optional
// value.
bool IsOptionWord(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// On return `i` stands on the last word used; the step to the following word is the caller's. A
// flag leaves it unmoved. With `store` false the same words are passed over, but nothing is
// checked or stored.
void TakeOption(const ArgumentRow& row, const std::string& spelling,
                const std::optional<std::string>& inline_value,
                const std::vector<std::string>& words, size_t& i, bool store) {
  if (!row.TakesValue()) {
    if (store && row.store) row.store(spelling, "");
    return;
  }
  std::optional<std::string> value = inline_value;
  const bool next = i + 1 < words.size();
  if (!value && row.optional_value) {
    if (next && !IsOptionWord(words[i + 1])) value = words[++i];
  } else if (!value) {
    if (!next) {
      if (store) throw UsageError{spelling + " needs a value"};
      return;
    }
    // A required value takes the next word whatever it looks like, so "--z-factor -1" reaches the
    // number check instead of being reported as missing.
    value = words[++i];
  }
  if (row.two_words) {
    const std::string& key = *value;
    const size_t equals = key.find('=');
    const std::string needs = spelling + " needs " + row.metavar;
    // Split at the first '=', so "A=b=c" gives the key "A" and the value "b=c", and no further
    // word is used.
    if (equals != std::string::npos) {
      if (!store) return;
      if (equals == 0) throw UsageError{needs + ", not '" + key + "'"};
      row.store_two(key.substr(0, equals), key.substr(equals + 1));
      return;
    }
    if (key.empty()) {
      if (store) throw UsageError{needs + ", not ''"};
      return;
    }
    if (i + 1 >= words.size()) {
      if (store) throw UsageError{needs};
      return;
    }
    // The index moves even when nothing is stored, otherwise a skipping pass would take the second
    // word for a positional. With the option at i = 4, KEY is word 5 and VALUE word 6.
    const std::string& second = words[++i];
    if (store) row.store_two(key, second);
    return;
  }
  if (!store) return;
  // Only an optional value can be absent here. The bare value passes through CheckKind too, so for
  // an Enum it must be one of the choices.
  const std::string text = value ? *value : row.bare_value;
  CheckKind(row, spelling, text);
  if (row.store) row.store(spelling, text);
}

std::string EntrySpelling(const ArgumentRow& row) {
  if (!row.IsOption()) return row.metavar;
  std::string text;
  for (const std::string& name : row.names) text += (text.empty() ? "" : ", ") + name;
  if (row.TakesValue()) {
    // The metavar is bracketed when it may be left out.
    text += " " + (row.optional_value ? "[" + row.metavar + "]" : row.metavar);
  }
  return text;
}

// Shows the main spelling only. The dots go outside the brackets, as it is the whole option that
// repeats; an optional value nests, as in "[--zones [PERCENTS]]".
std::string SynopsisItem(const ArgumentRow& row) {
  if (!row.IsOption()) return row.metavar;
  std::string text = "[" + row.names[0];
  if (row.TakesValue()) {
    text += " " + (row.optional_value ? "[" + row.metavar + "]" : row.metavar);
  }
  return text + "]" + (row.repeatable ? "..." : "");
}
