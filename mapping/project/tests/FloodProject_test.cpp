#include "mapping/project/FloodProject.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cstdio>
#include <memory>

namespace {

// The text of the first node `path` selects in the document `xml`; fails
// the test when `xml` is not well-formed.
std::string Select(const std::string& xml, const char* path) {
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document(
      xmlReadMemory(xml.data(), int(xml.size()), "project.qgs", nullptr, XML_PARSE_NONET),
      xmlFreeDoc);
  EXPECT_TRUE(document) << xml;
  if (!document) return {};
  std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> context(
      xmlXPathNewContext(document.get()), xmlXPathFreeContext);
  std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> result(
      xmlXPathEvalExpression(BAD_CAST path, context.get()), xmlXPathFreeObject);
  if (!result || !result->nodesetval || result->nodesetval->nodeNr == 0) return "(none)";
  xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[0]);
  std::string value = reinterpret_cast<const char*>(text);
  xmlFree(text);
  return value;
}

TEST(FloodProject, NamesAndPathsAreEscaped) {
  FloodProject project;
  project.title = "A & B";
  ProjectLayer depth;
  depth.name = "Depth (ft): \"Q<100>\" & 'more'";
  depth.source = "./depth_Q_100_.tif";
  depth.group = "\"Q<100>\"";
  depth.unit = "ft";
  depth.max = 4;
  project.layers = {depth};
  const std::string xml = FloodProjectXml(project);
  EXPECT_EQ(Select(xml, "/qgis/projectlayers/maplayer/layername"), depth.name);
  EXPECT_EQ(Select(xml, "/qgis/layer-tree-group/layer-tree-group/@name"), depth.group);
  EXPECT_EQ(Select(xml, "//colorrampshader/item[last()]/@label"), "4.00 ft");
  EXPECT_EQ(Select(xml, "//rampLegendSettings/@suffix"), " ft");
  EXPECT_EQ(Select(xml, "/qgis/properties/Paths/Absolute"), "false");
}

// Every text of a project from outside (the folder's name, descriptions,
// labels, a layer's name) may hold any bytes: the document stays well-formed
// XML, what XML can hold comes back as it was, the rest shown escaped.
TEST(FloodProject, AnyTextKeepsTheDocumentWellFormed) {
  const struct {
    std::string text, read_back;
  } cases[] = {
      {"A & B <c> \"d\" 'e' ]]> f", "A & B <c> \"d\" 'e' ]]> f"},
      {"été 水 \xF0\x9F\x8C\x8A", "été 水 \xF0\x9F\x8C\x8A"},
      {"a\x01" "b\x1F" "c", "a\\x01b\\x1Fc"},
      {"caf\xE9 \xC3", "caf\\xE9 \\xC3"},
      {"\xEF\xBF\xBE", "\\xEF\\xBF\\xBE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read_back);
    FloodProject project;
    project.title = c.text;
    ProjectLayer depth;
    depth.name = c.text;
    depth.source = "./depth_Q.tif";
    depth.group = c.text;
    depth.unit = c.text;
    ProjectLayer floodplains;
    floodplains.kind = ProjectLayer::Kind::kFloodplains;
    floodplains.name = "floodplain";
    floodplains.geometry = "Polygon";
    floodplains.floodplains = {"profile_id", {{c.text, c.text}}, "$area"};
    project.layers = {depth, floodplains};
    const std::string xml = FloodProjectXml(project);
    EXPECT_EQ(Select(xml, "/qgis/title"), c.read_back);
    EXPECT_EQ(Select(xml, "/qgis/@projectname"), c.read_back);
    EXPECT_EQ(Select(xml, "//maplayer[1]/layername"), c.read_back);
    EXPECT_EQ(Select(xml, "//rampLegendSettings/@suffix"), " " + c.read_back);
    EXPECT_EQ(Select(xml, "//category/@value"), c.read_back);
    EXPECT_EQ(Select(xml, "//category/@label"), c.read_back);
  }
}

TEST(FloodProject, ClassGridsArePalettedWhenTheyHaveColours) {
  ProjectLayer hazard;
  hazard.kind = ProjectLayer::Kind::kClasses;
  hazard.name = "Hazard class";
  hazard.palette = {{1, 0, 200, 0, 255, "H1"}, {2, 200, 200, 0, 255, "H2"}};
  ProjectLayer plain = hazard;
  plain.palette.clear();
  plain.max = 6;
  FloodProject project;
  project.layers = {hazard, plain};
  const std::string xml = FloodProjectXml(project);
  EXPECT_EQ(Select(xml, "//maplayer[1]//rasterrenderer/@type"), "paletted");
  EXPECT_EQ(Select(xml, "//maplayer[1]//paletteEntry[2]/@color"), "#c8c800");
  EXPECT_EQ(Select(xml, "//maplayer[1]//paletteEntry[2]/@label"), "H2");
  EXPECT_EQ(Select(xml, "//maplayer[2]//rasterrenderer/@type"), "singlebandpseudocolor");
}

TEST(FloodProject, StoredStylesAreCarriedOverOrNoted) {
  ProjectLayer reaches;
  reaches.kind = ProjectLayer::Kind::kModelLayer;
  reaches.name = "reaches";
  reaches.geometry = "Line";
  reaches.style_qml =
      "<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n"
      "<qgis version=\"3.22.0\"><renderer-v2 type=\"singleSymbol\"/><blendMode>0</blendMode>"
      "</qgis>\n";
  ProjectLayer broken = reaches;
  broken.name = "levees";
  broken.style_qml = "<qgis><renderer-v2";
  FloodProject project;
  project.layers = {reaches, broken};
  std::vector<std::string> notes;
  const std::string xml = FloodProjectXml(project, &notes);
  EXPECT_EQ(Select(xml, "/qgis/projectlayers/maplayer[1]/renderer-v2/@type"), "singleSymbol");
  EXPECT_EQ(Select(xml, "/qgis/projectlayers/maplayer[2]/renderer-v2/@type"), "(none)");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].rfind("layer levees: ", 0), 0u) << notes[0];
}

TEST(FloodProject, FloodplainStyleIsAQmlDocument) {
  FloodplainStyle style;
  style.expression = "profile_id";
  style.categories = {{"P1", "PF 1"}, {"P2", "PF 2"}};
  style.order_by = "\"area_m2\"";
  const std::string qml = FloodplainStyleQml(style);
  EXPECT_EQ(Select(qml, "/qgis/renderer-v2/@type"), "categorizedSymbol");
  EXPECT_EQ(Select(qml, "/qgis/renderer-v2/@enableorderby"), "1");
  EXPECT_EQ(Select(qml, "/qgis/renderer-v2/categories/category[2]/@label"), "PF 2");
  EXPECT_EQ(Select(qml, "/qgis/renderer-v2/orderby/orderByClause/@asc"), "0");
}

}  // namespace

// A grid's ramp in the project is the shared ramp the previews draw with:
// one legend item per stop, in the stops' colours, from 0 to the highest.
TEST(FloodProject, RampsAreTheSharedOnes) {
  for (const ColourRamp* ramp : {&DepthRamp(), &VelocityRamp(), &WaterSurfaceRamp()}) {
    FloodProject project;
    ProjectLayer grid;
    grid.source = "./depth_Q.tif";
    grid.ramp = ramp;
    grid.max = 6;
    project.layers = {grid};
    const std::string xml = FloodProjectXml(project);
    for (size_t i = 0; i < ramp->stops.size(); ++i) {
      const Rgb c = ramp->stops[i];
      char colour[8];
      std::snprintf(colour, sizeof colour, "#%02x%02x%02x", c.r, c.g, c.b);
      const std::string item = "//colorrampshader/item[" + std::to_string(i + 1) + "]/@color";
      EXPECT_EQ(Select(xml, item.c_str()), colour) << i;
    }
    const std::string after = "//colorrampshader/item[" + std::to_string(ramp->stops.size() + 1) + "]";
    EXPECT_EQ(Select(xml, after.c_str()), "(none)");
    EXPECT_EQ(Select(xml, "//colorrampshader/item[last()]/@value"), "6");
  }
}
