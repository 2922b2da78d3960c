// Test access to the converter's private operations, and helpers that run a
// conversion over memory.
#pragma once

#include <string>
#include <string_view>

#include "common/RunTimeError.h"
#include "converter/LineReader.h"
#include "converter/LineWriter.h"
#include "converter/clsConvertRASOutputToXML.h"

class ConverterTestAccess {
 public:
  static std::string NormalizeKey(std::string_view text) {
    return clsConvertRASOutputToXML::NormalizeKey(text);
  }
  static std::string MakeAlias(std::string_view name) {
    return clsConvertRASOutputToXML::MakeAlias(name);
  }
  static std::string NextProfileID(clsConvertRASOutputToXML& c) { return c.NextProfileID(); }
  static std::string LookupProfileID(const clsConvertRASOutputToXML& c, std::string_view name) {
    return c.LookupProfileID(name);
  }
  static void Register(clsConvertRASOutputToXML& c, const std::string& name) {
    std::string id = c.NextProfileID();
    c.m_colProfiles.Add(id, name);
  }
};

// Converts `input` (LF line ends are fine) with `converter` and returns the
// document, or the part written before an error when `error` is given.
std::string Convert(clsConvertRASOutputToXML& converter, std::string_view input);
// Converts `input` expecting a failure: stores the error in `*error`, with the
// line context that ConvertToXMLFormat adds (" (line N of test.sdf)"), and
// returns the lines written before it. A conversion that succeeds fails the test.
std::string Convert(clsConvertRASOutputToXML& converter, std::string_view input,
                    RunTimeError* error);

// A conversion and the whole document it must give.
struct ConversionCase {
  const char* name;
  std::string input;
  std::string expected;
};
// Converts each input with a fresh converter, in which the profile names
// `profiles` are registered first (P001, P002, ...), and compares the document.
void ExpectConversions(std::initializer_list<ConversionCase> cases,
                       std::initializer_list<std::string> profiles = {});

// A conversion that must fail: its input, the error's number and the line of
// the export file that its description names.
struct ConversionErrorCase {
  const char* input;
  int number;
  long line;
};
// Converts each input with a fresh converter and checks the error it raises.
void ExpectConversionErrors(std::initializer_list<ConversionErrorCase> cases);

// Converts the export file TEST_DATA_DIR/`name` through real files and returns
// the document written.
std::string ConvertDataFile(clsConvertRASOutputToXML& converter, const std::string& name);

// Joins lines, each followed by CR LF: the expected form of a document.
std::string Lines(std::initializer_list<std::string_view> lines);

// The whole document of a conversion: the declaration and the RIZ2ARO frame
// around `elementLines`, each line followed by CR LF.
std::string Document(std::initializer_list<std::string_view> elementLines);

// The whole content of a file, or an empty text when it cannot be read.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);

// A fresh empty folder under the test temporary folder.
std::string MakeTempFolder(const std::string& tag);
