// Splitting a text at a delimiter and replacing text by splitting and joining.
//
// Both count in 16-bit signed integers, as the programs always have: lengths
// and positions are counted in characters (UTF-8 sequences are never split),
// and passing 32767 raises RunTimeError::Overflow instead of wrapping around.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Cuts `text` at every non-overlapping occurrence of `delimiter`, left to
// right, and stores the pieces in `pieces` (its old content is dropped).
// Returns the number of pieces, always at least 1: a text with n occurrences
// gives n + 1 pieces, empty ones included; the empty text gives one empty piece.
//
// Throws Overflow, leaving `pieces` unchanged, when the delimiter is empty or
// longer than 32767 characters, when there would be more than 32767 pieces, or
// when the text is longer than 32767 characters and the delimiter occurs in it
// after the run of delimiters that may open it.
int16_t SplitString(std::string_view text, std::string_view delimiter,
                    std::vector<std::string>& pieces);

// Returns `text` with every occurrence of `find` replaced by `replacement`
// (split at `find`, joined with `replacement`); same limits as SplitString.
std::string ReplaceString(std::string_view text, std::string_view find,
                          std::string_view replacement);

// Number of characters (UTF-8 sequences) in `text`.
size_t CharacterCount(std::string_view text);
