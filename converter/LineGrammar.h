// The line grammar of the export file, shared by the driver and every
// section reader.
//
//   trimmed line   the line with leading and trailing blanks removed (only
//                  character 32; tabs stay)
//   line key       the whole trimmed line, upper-cased, without its tabs,
//                  blanks, "-" and "#" ("End Header:" -> "ENDHEADER:")
//   key line       a trimmed line holding a ":"; any other is a point line
//   field name     the text before the first ":", trimmed, keyed as above
//                  but without a colon; an empty line has none
//   field value    the text between the first and second ":", trimmed; a
//                  line without ":" has none
//   section key    the field name with ":" appended
//   comma fields   the pieces between the commas, numbered from 1, trimmed
//                  or raw; an empty text has no fields at all
//
// Asking for what a line does not have (a field value without ":", the
// field name of an empty line, a comma field past the last) throws
// RunTimeError::MissingField, "Subscript out of range".
#pragma once

#include <string>
#include <string_view>
#include <vector>

class LineReader;

// Every line and every comma field is trimmed: inline, and plain loops.
inline std::string_view TrimBlanks(std::string_view text) {
  const char* first = text.data();
  const char* last = first + text.size();
  while (first != last && *first == ' ') ++first;
  while (last != first && last[-1] == ' ') --last;
  return std::string_view(first, static_cast<size_t>(last - first));
}

// Appends `text` without its tabs, blanks, "-" and "#" to `out`, upper-cased
// when `upper` is set. Tabs are removed with ReplaceString's 16-bit limits.
void AppendNormalizedKey(std::string_view text, bool upper, std::string& out);

// [[noreturn]] helper for readers that test a missing field themselves.
[[noreturn]] void ThrowMissingField();

// One trimmed line of the export file and what the grammar derives from it.
// Derived texts are kept in buffers that the object reuses, so a reader that
// keeps one ExportLine for its whole loop allocates nothing per line.
// The views returned stay valid until the next Read() or Set().
class ExportLine {
 public:
  // Shorter texts cannot pass ReplaceString's 16-bit limits (tab removal).
  static constexpr size_t kLongText = 32767;

  // Reads the next line from `input` and trims it.
  void Read(LineReader& input);
  // Takes `text` as the current line (already trimmed by the caller or not:
  // it is trimmed here).
  void Set(std::string_view text);

  std::string_view Text() const { return text_; }
  bool IsEmpty() const { return text_.empty(); }
  bool IsKeyLine() const { return text_.find(':') != std::string_view::npos; }
  bool IsPointLine() const { return !IsKeyLine(); }

  std::string_view Key();
  // Key() == marker, found without building the key: a point line fails at
  // its first character. For the loops that test every line of a block.
  bool KeyIs(std::string_view marker) {
    // Most lines of a block are numbers: a digit is its own key character.
    if (!key_done_ && !text_.empty() && text_.size() < kLongText && text_[0] >= '0' &&
        text_[0] <= '9' && (marker.empty() || marker[0] != text_[0])) {
      return false;
    }
    return KeyMatches(marker);
  }
  std::string_view FieldName();   // throws on an empty line
  std::string_view FieldValue();  // throws when the line has no ":"
  std::string_view SectionKey();  // field name + ":"

 private:
  bool KeyMatches(std::string_view marker);

  std::string_view text_;
  std::string key_;
  std::string name_;
  bool key_done_ = false;
  bool name_done_ = false;
};

// The comma fields of a text, as views into it. Reuse one object per reader.
class CommaFields {
 public:
  // Splits `text` at every ","; `trim` trims each piece. An empty text gives
  // no fields.
  CommaFields& Split(std::string_view text, bool trim = true);
  size_t Count() const { return fields_.size(); }
  // Field `n`, counted from 1; throws MissingField past the last.
  std::string_view operator[](size_t n) const {
    if (n == 0 || n > fields_.size()) ThrowMissingField();
    return fields_[n - 1];
  }
  // Field `n` of a vertex: as operator[], or with `missing_as_empty` the
  // empty text for a field past the last and for one that says NULL (in any
  // case).
  std::string_view Vertex(size_t n, bool missing_as_empty) const {
    if (!missing_as_empty) return (*this)[n];
    if (n == 0 || n > fields_.size()) return {};
    return SaysNull(fields_[n - 1]) ? std::string_view() : fields_[n - 1];
  }
  // True for "NULL" in any case.
  static bool SaysNull(std::string_view field);

 private:
  std::vector<std::string_view> fields_;
};
