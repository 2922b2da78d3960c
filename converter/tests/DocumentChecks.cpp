/*
 * Checks converted documents with libxml2 and runs conversions of fixture files or of text written
 * to a file. A conversion that should fail runs in a fresh folder; its error number, description
 * and partial output are gathered for the caller to compare, while the absence of the finished
 * output file is checked here.
 */
#include "converter/tests/DocumentChecks.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <filesystem>

#include "common/RunTimeError.h"
#include "converter/tests/ConverterTestAccess.h"

std::string XmlParseError(std::string_view document) {
  // The library keeps its last error between parses, so an old one is cleared before this parse.
  xmlResetLastError();
  xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), "test.xml",
                                nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  std::string message;
  if (doc == nullptr) {
    const xmlError* error = xmlGetLastError();
    message = error && error->message ? error->message : "";
    // An empty result must mean success, so a failed parse without a message gets a fixed text.
    if (message.empty()) message = "not well formed";
  }
  xmlFreeDoc(doc);
  return message;
}

std::string FixtureBytes(const std::string& file_name) {
  return ReadFileBytes(std::string(TEST_DATA_DIR) + "/" + file_name);
}

std::string ConvertFixture(const std::string& name) {
  clsConvertRASOutputToXML converter;
  return ConvertDataFile(converter, name + ".sdf");
}

Failure ConvertFailing(std::string_view input) {
  std::string dir = MakeTempFolder("failing");
  Failure failure;
  failure.file_name = dir + "/in.sdf";
  WriteFileBytes(failure.file_name, input);
  clsConvertRASOutputToXML converter;
  try {
    converter.ConvertToXMLFormat(failure.file_name, dir + "/out.xml");
    ADD_FAILURE() << "no error for:\n" << input;
  } catch (const RunTimeError& error) {
    failure.number = error.Number();
    failure.description = error.Description();
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/out.xml")) << input;
  const std::string note = "; the lines written before the error are kept in '" + dir +
                           "/out.xml.partial'";
  // With the note cut off, the description ends in the line context, which lets callers test it
  // with ends_with.
  if (failure.description.ends_with(note)) {
    failure.description.resize(failure.description.size() - note.size());
  } else {
    ADD_FAILURE() << "no note on the kept lines: " << failure.description.substr(0, 300);
  }
  failure.output = ReadFileBytes(dir + "/out.xml.partial");
  return failure;
}

std::string LineContext(long line, const std::string& file_name) {
  return " (line " + std::to_string(line) + " of " + file_name + ")";
}
