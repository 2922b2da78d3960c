// Whether a text is a number, as Quillmere's command line and its window read
// the show flag.
#pragma once

#include <optional>
#include <string_view>

// The value of `token` when it is numeric: blanks and tabs around it ignored,
// an optional sign, digits with an optional decimal point and fraction (at
// least one digit in all), an optional exponent. Nothing otherwise.
std::optional<double> NumericValue(std::string_view token);
