// Checks shared by the section tests: well-formedness with libxml2's parser,
// conversions of fixture files, and conversions that fail.
#pragma once

#include <string>
#include <string_view>

// The parser's first error for `document`, or the empty text when it is
// well formed.
std::string XmlParseError(std::string_view document);

// Converts tests/data/NAME.sdf into a temporary file and returns the result;
// the expected document is tests/data/NAME.xml.
std::string ConvertFixture(const std::string& name);
std::string FixtureBytes(const std::string& file_name);

// A conversion of `input` (written to a file) that is expected to fail. The
// output file must not be there; the lines written before the error must be
// kept in OUTPUT.partial, and the error must end by saying so.
struct Failure {
  int number = 0;
  std::string description;  // without the note that names OUTPUT.partial
  std::string output;       // the lines kept in OUTPUT.partial
  std::string file_name;    // the input file
};
Failure ConvertFailing(std::string_view input);

// " (line N of FILE)", the context that every reading error carries.
std::string LineContext(long line, const std::string& file_name);
