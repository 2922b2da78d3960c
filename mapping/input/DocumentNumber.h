// Numbers of the RIZ2ARO document: values are texts copied from the export
// file, often blank-padded (" 721.73"), sometimes empty or not numbers at all.
#pragma once

#include <optional>
#include <string_view>

// The number that `text` holds after trimming blanks (and tabs, CR, LF): a
// decimal number with an optional sign, fraction and exponent ("721.73",
// "-1.5E3", "+.5"). Nothing for an empty text, any other character, or a
// value that is not finite: a missing number is never taken as 0.
std::optional<double> DocumentNumber(std::string_view text);

// The text without the blanks, tabs, CR and LF at either end.
std::string_view TrimSpace(std::string_view text);
