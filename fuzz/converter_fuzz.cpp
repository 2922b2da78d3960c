// The converter over memory, fed any bytes as an export file, in each of its
// vertex modes (the export's own form, and vertices short of fields taken).
//
// A conversion may fail with a RunTimeError: that is how it refuses input.
// One that succeeds must give a well-formed document (checked by libxml2,
// which loads no DTD and no entity and never goes to the network) whose root
// element is RIZ2ARO and whose lines all end with CR LF. Any other outcome (a
// crash, another exception, a sanitizer report) is a fault.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/RunTimeError.h"
#include "converter/LineReader.h"
#include "converter/LineWriter.h"
#include "converter/clsConvertRASOutputToXML.h"

namespace {

[[noreturn]] void Fail(std::string_view what, std::string_view document) {
  std::fprintf(stderr, "converter_fuzz: %.*s\n--- document (first 2000 bytes) ---\n%.*s\n",
               static_cast<int>(what.size()), what.data(),
               static_cast<int>(std::min<size_t>(document.size(), 2000)), document.data());
  std::abort();
}

void CheckLineEnds(std::string_view document) {
  for (size_t i = 0; i < document.size(); ++i) {
    if (document[i] == '\n' && (i == 0 || document[i - 1] != '\r')) Fail("a bare LF", document);
    if (document[i] == '\r' && (i + 1 == document.size() || document[i + 1] != '\n')) {
      Fail("a bare CR", document);
    }
  }
}

void CheckWellFormed(std::string_view document) {
  xmlResetLastError();
  xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), "fuzz.xml",
                                nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) {
    const xmlError* error = xmlGetLastError();
    Fail(std::string("not well-formed: ") + (error && error->message ? error->message : "?"),
         document);
  }
  const xmlNode* root = xmlDocGetRootElement(doc);
  const bool riz2aro = root && xmlStrEqual(root->name, BAD_CAST "RIZ2ARO");
  xmlFreeDoc(doc);
  if (!riz2aro) Fail("the root element is not RIZ2ARO", document);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xmlInitParser();
  return 0;
}

namespace {

void ConvertAndCheck(std::string_view input, clsConvertRASOutputToXML::VertexFields mode) {
  std::string document;
  {
    clsConvertRASOutputToXML converter;
    converter.SetVertexFields(mode);
    auto reader = LineReader::FromMemory(input, "fuzz.sdf");
    auto writer = LineWriter::ToMemory(&document);
    try {
      converter.ConvertStream(*reader, *writer);
      writer->Close();
    } catch (const RunTimeError&) {
      return;
    }
  }
  if (!document.starts_with("<?xml version=\"1.0\"?>\r\n<RIZ2ARO>\r\n")) {
    Fail("the document does not start with the declaration and <RIZ2ARO>", document);
  }
  CheckLineEnds(document);
  CheckWellFormed(document);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  using Mode = clsConvertRASOutputToXML::VertexFields;
  for (Mode mode : {Mode::kAllRequired, Mode::kMissingAsEmpty}) ConvertAndCheck(input, mode);
  return 0;
}
