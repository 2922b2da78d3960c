// The QGIS project of a folder whose names and texts come from outside: the
// bytes are split at NUL (which no file name holds) into a file's name, the
// folder's name (the title), a band's description (a group's name), the
// name of a model layer and a floodplain category.
//
// A name the project writer would refuse (FileNameProblem) is left out, as
// WriteFloodProject leaves it out. The project must be well-formed XML
// (libxml2's parser, no recovery), and every name kept must come back from
// it byte for byte: as a layer's data source (element text) and in the
// layer list's source (an attribute, where XML would turn a tab or a line end
// into a space), and as the print layouts' sources. Any other outcome (a crash, an exception, a
// sanitizer report) is a fault.
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mapping/project/FloodProject.h"
#include "mapping/project/ProjectPlan.h"
#include "mapping/project/XmlText.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "project_names_fuzz: %s: %s\n", what, EscapedForMessage(detail).c_str());
  std::abort();
}

std::vector<std::string> Pieces(std::string_view bytes, size_t count) {
  std::vector<std::string> pieces;
  while (pieces.size() + 1 < count) {
    const size_t nul = bytes.find('\0');
    if (nul == std::string_view::npos) break;
    pieces.emplace_back(bytes.substr(0, nul));
    bytes.remove_prefix(nul + 1);
  }
  pieces.emplace_back(bytes);
  pieces.resize(count);
  return pieces;
}

// The texts every node `path` selects in `document`.
std::multiset<std::string> Selected(xmlDoc* document, const char* path) {
  std::multiset<std::string> texts;
  std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> context(
      xmlXPathNewContext(document), xmlXPathFreeContext);
  std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> result(
      xmlXPathEvalExpression(BAD_CAST path, context.get()), xmlXPathFreeObject);
  if (!result || !result->nodesetval) return texts;
  for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
    xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
    texts.insert(text ? reinterpret_cast<const char*>(text) : "");
    xmlFree(text);
  }
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xmlInitParser();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> piece =
      Pieces(std::string_view(reinterpret_cast<const char*>(data), size), 5);
  const std::string &name = piece[0], &title = piece[1], &description = piece[2],
                    &layer = piece[3], &category = piece[4];

  FoundFiles found;
  std::multiset<std::string> expected;
  if (!name.empty() && !FileNameProblem(name)) {
    FoundGrid grid;
    std::string stem = name;
    grid.role = ProductOfFile(name, &stem).value_or(Product::kDepth);
    const ProjectStyle::Look look = RowOf(grid.role).style.look;
    if (look != ProjectStyle::Look::kRamp && look != ProjectStyle::Look::kClasses) {
      grid.role = Product::kDepth;
    }
    grid.file = name;
    grid.stem = stem;
    grid.description = description;
    found.grids.push_back(grid);
    expected.insert("./" + name);
  }
  if (!layer.empty() && !FileNameProblem(layer)) {
    FoundVector vector;
    vector.source = "./layers.gpkg";
    vector.layer = layer;
    vector.geometry = "Line";
    found.model_layers.push_back(vector);
    expected.insert("./layers.gpkg|layername=" + layer);
  }
  FoundVector floodplain;
  floodplain.source = "./floodplain.gpkg";
  floodplain.layer = "floodplain";
  floodplain.geometry = "Polygon";
  floodplain.fields = {"profile_id", "description"};
  floodplain.rows = {{category, description}};
  found.floodplains.push_back(floodplain);
  expected.insert("./floodplain.gpkg|layername=floodplain");

  const std::string xml = FloodProjectXml(PlanFloodProject(found, title));
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document(
      xmlReadMemory(xml.data(), int(xml.size()), "fuzz.qgs", "UTF-8",
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  if (!document) Fail("the project is not well-formed XML", xml);
  if (Selected(document.get(), "//maplayer/datasource") != expected) {
    Fail("a data source did not come back as it was", name + " | " + layer);
  }
  if (Selected(document.get(), "/qgis/layer-tree-group//layer-tree-layer/@source") != expected) {
    Fail("a layer list's source did not come back as it was", name + " | " + layer);
  }
  // The print layouts name the same layers (their maps' and legends').
  for (const std::string& source : Selected(document.get(), "/qgis/Layouts//@source")) {
    if (!expected.count(source)) {
      Fail("a print layout's source did not come back as it was", name + " | " + layer);
    }
  }
  if (Selected(document.get(), "/qgis/title") != std::multiset<std::string>{XmlShown(title)}) {
    Fail("the title did not come back as it was shown", title);
  }
  return 0;
}
