#include "common/modStringHandler.h"

#include "common/RunTimeError.h"

namespace {

constexpr size_t kInt16Max = 32767;

// Visits the pieces of `text` cut at `delimiter` after checking every 16-bit
// limit first, so that a failing call has no effect on the caller's data.
// One pass to check and one to visit, each linear in the length of the text.
template <typename Visit>
int16_t ForEachPiece(std::string_view text, std::string_view delimiter, Visit visit) {
  if (delimiter.empty()) throw RunTimeError::Overflow();  // the piece count runs away
  if (delimiter.size() > kInt16Max && CharacterCount(delimiter) > kInt16Max) {
    throw RunTimeError::Overflow();
  }

  size_t leading = 0;  // occurrences in the run that opens the text
  size_t pos = 0;
  while (text.substr(pos, delimiter.size()) == delimiter) {
    ++leading;
    pos += delimiter.size();
    if (leading >= kInt16Max) throw RunTimeError::Overflow();
  }
  const size_t rest_start = pos;

  size_t count = leading;
  for (size_t found = text.find(delimiter, pos); found != std::string_view::npos;
       found = text.find(delimiter, pos)) {
    if (count == leading && text.size() > kInt16Max && CharacterCount(text) > kInt16Max) {
      throw RunTimeError::Overflow();  // positions past 32767 characters
    }
    if (++count >= kInt16Max) throw RunTimeError::Overflow();
    pos = found + delimiter.size();
  }

  for (size_t i = 0; i < leading; ++i) visit(std::string_view{});
  pos = rest_start;
  for (size_t found = text.find(delimiter, pos); found != std::string_view::npos;
       found = text.find(delimiter, pos)) {
    visit(text.substr(pos, found - pos));
    pos = found + delimiter.size();
  }
  visit(text.substr(pos));
  return static_cast<int16_t>(count + 1);
}

}  // namespace

size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

int16_t SplitString(std::string_view text, std::string_view delimiter,
                    std::vector<std::string>& pieces) {
  std::vector<std::string> result;
  const int16_t count = ForEachPiece(text, delimiter, [&](std::string_view piece) {
    result.emplace_back(piece);
  });
  pieces.swap(result);
  return count;
}

std::string ReplaceString(std::string_view text, std::string_view find,
                          std::string_view replacement) {
  std::string result;
  result.reserve(text.size());
  bool first = true;
  ForEachPiece(text, find, [&](std::string_view piece) {
    if (!first) result += replacement;
    first = false;
    result += piece;
  });
  return result;
}
