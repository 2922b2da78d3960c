#include "converter/LineGrammar.h"

#include "common/RunTimeError.h"
#include "common/modStringHandler.h"
#include "converter/LineReader.h"

void ThrowMissingField() { throw RunTimeError::MissingField(); }

namespace {

// Every line of the export file goes through AppendNormalizedKey, so it works
// from tables: which bytes a key drops, and each byte in upper case.
struct KeyTables {
  bool drop[256] = {};
  char upper[256] = {};
  char same[256] = {};
  constexpr KeyTables() {
    for (int c = 0; c < 256; ++c) {
      same[c] = static_cast<char>(c);
      upper[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    for (unsigned char c : std::string_view("\t -#")) drop[c] = true;
  }
};
constexpr KeyTables kKeyTables;

// Shorter texts cannot pass ReplaceString's 16-bit limits.
constexpr size_t kLongText = 32767;

}  // namespace

void AppendNormalizedKey(std::string_view text, bool upper, std::string& out) {
  std::string without_tabs;
  if (text.size() >= kLongText && text.find('\t') != std::string_view::npos) {
    without_tabs = ReplaceString(text, "\t", "");  // throws Overflow past the limits
    text = without_tabs;
  }
  const char* map = upper ? kKeyTables.upper : kKeyTables.same;
  const size_t start = out.size();
  out.resize(start + text.size());
  char* next = out.data() + start;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    *next = map[byte];
    next += !kKeyTables.drop[byte];
  }
  out.resize(static_cast<size_t>(next - out.data()));
}

void ExportLine::Read(LineReader& input) { Set(input.ReadLine()); }

void ExportLine::Set(std::string_view text) {
  text_ = TrimBlanks(text);
  key_done_ = name_done_ = false;
}

std::string_view ExportLine::Key() {
  if (!key_done_) {
    key_.clear();
    AppendNormalizedKey(text_, true, key_);
    key_done_ = true;
  }
  return key_;
}

bool ExportLine::KeyIs(std::string_view marker) {
  // Long texts may pass the 16-bit limits of the tab removal: Key() throws.
  if (key_done_ || text_.size() >= kLongText) return Key() == marker;
  size_t matched = 0;
  for (char c : text_) {
    const auto byte = static_cast<unsigned char>(c);
    if (kKeyTables.drop[byte]) continue;
    if (matched == marker.size() || kKeyTables.upper[byte] != marker[matched]) return false;
    ++matched;
  }
  return matched == marker.size();
}

std::string_view ExportLine::FieldName() {
  if (text_.empty()) ThrowMissingField();
  if (!name_done_) {
    name_.clear();
    AppendNormalizedKey(TrimBlanks(text_.substr(0, text_.find(':'))), true, name_);
    name_ += ':';  // kept for SectionKey(); FieldName() leaves it out
    name_done_ = true;
  }
  return std::string_view(name_).substr(0, name_.size() - 1);
}

std::string_view ExportLine::SectionKey() {
  FieldName();
  return name_;
}

std::string_view ExportLine::FieldValue() {
  size_t colon = text_.find(':');
  if (colon == std::string_view::npos) ThrowMissingField();
  std::string_view rest = text_.substr(colon + 1);
  return TrimBlanks(rest.substr(0, rest.find(':')));
}

CommaFields& CommaFields::Split(std::string_view text, bool trim) {
  fields_.clear();
  if (text.empty()) return *this;
  size_t pos = 0;
  for (;;) {
    size_t comma = text.find(',', pos);
    std::string_view piece =
        text.substr(pos, comma == std::string_view::npos ? text.npos : comma - pos);
    fields_.push_back(trim ? TrimBlanks(piece) : piece);
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return *this;
}
