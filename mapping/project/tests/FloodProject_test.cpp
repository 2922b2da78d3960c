/*
 * Builds small projects in memory, turns them into XML or QML text, parses that text again with
 * libxml2 and compares single nodes, found by XPath, with the expected values. Select gives the
 * text of a node and Count the value of a count() expression, so a test can also check that
 * something is absent or appears once. No file is read or written: layer sources such as
 * "./depth_Q.tif" are just names that go into the document. Layers are found by position, as in
 * maplayer[2], so the order in which a test fills project.layers matters to its paths.
 */
#include "mapping/project/FloodProject.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cstdio>
#include <memory>
#include <string>

#include "mapping/project/ProjectLayouts.h"

namespace {

// The text of the first node `path` selects in the document `xml`; fails
// the test when `xml` is not well-formed.
std::string Select(const std::string& xml, const char* path) {
  // The context and the result point into this document. Locals are destroyed in reverse order, so
  // declaring the document first means that it is freed last.
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document(
      xmlReadMemory(xml.data(), int(xml.size()), "project.qgs", nullptr, XML_PARSE_NONET),
      xmlFreeDoc);
  EXPECT_TRUE(document) << xml;
  // EXPECT_TRUE records the failure but does not stop the function, so the null document has to be
  // turned away here before XPath uses it.
  if (!document) return {};
  std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> context(
      xmlXPathNewContext(document.get()), xmlXPathFreeContext);
  std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> result(
      xmlXPathEvalExpression(BAD_CAST path, context.get()), xmlXPathFreeObject);
  // A marker is returned instead of an empty string, so that a missing node can be told from a
  // node with no text. Tests compare with "(none)" to show that an element or attribute was not
  // written. An expression that yields a number, such as count(), has no node set and gives the
  // marker too.
  if (!result || !result->nodesetval || result->nodesetval->nodeNr == 0) return "(none)";
  // libxml2 hands out a newly allocated copy of the content, with entities already resolved. The
  // caller owns it, hence the copy into a std::string and the xmlFree.
  xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[0]);
  std::string value = reinterpret_cast<const char*>(text);
  xmlFree(text);
  return value;
}

// The number `path` (an XPath count()) gives in the document `xml`.
int Count(const std::string& xml, const char* path) {
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document(
      xmlReadMemory(xml.data(), int(xml.size()), "project.qgs", nullptr, XML_PARSE_NONET),
      xmlFreeDoc);
  if (!document) return -1;
  std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> context(
      xmlXPathNewContext(document.get()), xmlXPathFreeContext);
  std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> result(
      xmlXPathEvalExpression(BAD_CAST path, context.get()), xmlXPathFreeObject);
  // No count is negative, so -1 can't be mistaken for one. It stands for text that does not parse,
  // an expression that fails, and a path that selects nodes instead of giving a number.
  return result && result->type == XPATH_NUMBER ? int(result->floatval) : -1;
}

TEST(FloodProject, NamesAndPathsAreEscaped) {
  FloodProject project;
  project.title = "A & B";
  ProjectLayer depth;
  // Holds all five characters that XML has predefined entities for. The parser undoes the
  // escaping, so the comparisons below are with the raw name; escaping twice would show up as a
  // literal "&amp;" in the text read back.
  depth.name = "Depth (ft): \"Q<100>\" & 'more'";
  depth.source = "./depth_Q_100_.tif";
  depth.group = "\"Q<100>\"";
  depth.unit = "ft";
  // The top of the range becomes the last ramp item, whose label is written with two decimals and
  // the unit: 4 gives "4.00 ft".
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
  // The literal "a\x01" "b\x1F" "c" is split because a hex escape takes in every hex digit after
  // it: "\x01b" would be read as one character. In "caf\xE9 \xC3" the E9 announces two more bytes
  // but a space follows, and the C3 is cut off by the end of the text. EF BF BE is sound UTF-8 for
  // U+FFFE, which XML forbids, so its three bytes are each escaped.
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
    // The same text goes into the title, layer name, group, unit and category, so that both
    // element content and attribute values are tried with it.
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
    floodplains.floodplains.expression = "profile_id";
    floodplains.floodplains.categories = {{c.text, c.text}};
    floodplains.floodplains.order_by = "$area";
    project.layers = {depth, floodplains};
    const std::string xml = FloodProjectXml(project);
    EXPECT_EQ(Select(xml, "/qgis/title"), c.read_back);
    EXPECT_EQ(Select(xml, "/qgis/@projectname"), c.read_back);
    EXPECT_EQ(Select(xml, "//maplayer[1]/layername"), c.read_back);
    // The legend suffix is the unit with a space before it, so the expected text gets that space
    // as well.
    EXPECT_EQ(Select(xml, "//rampLegendSettings/@suffix"), " " + c.read_back);
    EXPECT_EQ(Select(xml, "//category/@value"), c.read_back);
    EXPECT_EQ(Select(xml, "//category/@label"), c.read_back);
  }
}

TEST(FloodProject, ClassGridsArePalettedWhenTheyHaveColours) {
  ProjectLayer hazard;
  hazard.kind = ProjectLayer::Kind::kClasses;
  hazard.name = "Hazard class";
  // An entry is the class value, red, green, blue, alpha and the label. The second has 200, 200,
  // 0, and 200 is c8 in hex, hence the "#c8c800" expected below; the alpha is not part of that
  // colour text.
  hazard.palette = {{1, 0, 200, 0, 255, "H1"}, {2, 200, 200, 0, 255, "H2"}};
  ProjectLayer plain = hazard;
  // The kind stays kClasses. Only the missing palette switches the renderer to the pseudocolour
  // one, which needs a range, so a maximum is set.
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
  // The stored style is a whole QML document with its own doctype and root. The renderer has to
  // appear directly under maplayer, so its element is lifted out of that root and not pasted in
  // with it.
  reaches.style_qml =
      "<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n"
      "<qgis version=\"3.22.0\"><renderer-v2 type=\"singleSymbol\"/><blendMode>0</blendMode>"
      "</qgis>\n";
  ProjectLayer broken = reaches;
  broken.name = "levees";
  // Cut off inside a tag, so it can't be parsed. The project must still be written with this layer
  // in it, but without a renderer from the style.
  broken.style_qml = "<qgis><renderer-v2";
  FloodProject project;
  project.layers = {reaches, broken};
  std::vector<std::string> notes;
  const std::string xml = FloodProjectXml(project, &notes);
  EXPECT_EQ(Select(xml, "/qgis/projectlayers/maplayer[1]/renderer-v2/@type"), "singleSymbol");
  EXPECT_EQ(Select(xml, "/qgis/projectlayers/maplayer[2]/renderer-v2/@type"), "(none)");
  // ASSERT stops the test here if the count differs, since the next line reads notes[0]. One note
  // for two layers also shows that the good style is not reported.
  ASSERT_EQ(notes.size(), 1u);
  // rfind with start position 0 can match only at the beginning, so this tests that the note
  // starts with the layer's name.
  EXPECT_EQ(notes[0].rfind("layer levees: ", 0), 0u) << notes[0];
}

TEST(FloodProject, FloodplainStyleIsAQmlDocument) {
  FloodplainStyle style;
  style.expression = "profile_id";
  style.categories = {{"P1", "PF 1"}, {"P2", "PF 2"}};
  // The field name carries its own double quotes because order_by is an expression. With @asc at
  // "0" the order is descending: large polygons are drawn first and small ones stay visible on top
  // of them.
  style.order_by = "\"area_m2\"";
  const std::string qml = FloodplainStyleQml(style);
  EXPECT_EQ(Select(qml, "/qgis/renderer-v2/@type"), "categorizedSymbol");
  EXPECT_EQ(Select(qml, "/qgis/renderer-v2/@enableorderby"), "1");
  EXPECT_EQ(Select(qml, "/qgis/renderer-v2/categories/category[2]/@label"), "PF 2");
  EXPECT_EQ(Select(qml, "/qgis/renderer-v2/orderby/orderByClause/@asc"), "0");
}

// Labels: the water-surface lines level over their middle, the cross
// sections along them from their start, each layer with labels enabled;
// a model layer whose stored style labels it keeps its own. The shaded
// terrain is grey over its range.
TEST(FloodProject, LabelsAndShadedTerrain) {
  ProjectLayer lines;
  lines.kind = ProjectLayer::Kind::kLines;
  lines.name = "lines";
  lines.geometry = "Line";
  // The fourth value, 8, comes back as the placement's @priority, and kLevel as @placement "4".
  // The cross sections' kFromStart gives "2" with the anchor at 0 percent of the line.
  lines.line.labels = {"\"elevation\"", LabelStyle::Place::kLevel, 7, 8, {0, 0, 0}};
  ProjectLayer sections;
  sections.kind = ProjectLayer::Kind::kModelLayer;
  sections.name = "cross_sections";
  sections.geometry = "Line";
  // This stored style has a renderer and no labeling element, so the layer's own labels are added
  // next to the renderer taken from the style.
  sections.style_qml = "<qgis><renderer-v2 type=\"singleSymbol\"/></qgis>";
  sections.labels = {"\"station\"", LabelStyle::Place::kFromStart, 6, 3, {0, 0, 0}};
  // The copy keeps the "station" labels of `sections`, so this layer has two possible sources of
  // labels. The one in its stored style must win, and the count of 1 below shows that the other is
  // not written as well.
  ProjectLayer labelled = sections;
  labelled.name = "levees";
  labelled.style_qml =
      "<qgis><renderer-v2 type=\"singleSymbol\"/><labeling type=\"rule-based\"/></qgis>";
  ProjectLayer shade;
  shade.kind = ProjectLayer::Kind::kShade;
  shade.name = "Shaded terrain";
  shade.min = 12;
  shade.max = 240;
  FloodProject project;
  project.layers = {lines, sections, labelled, shade};
  const std::string xml = FloodProjectXml(project);
  // All expected values are text, even the counts, so that one table can hold both kinds of check.
  // The loop tells them apart by the "count(" at the start of the path.
  const struct {
    const char* path;
    const char* value;
  } cases[] = {
      {"//maplayer[1]/@labelsEnabled", "1"},
      {"//maplayer[1]/renderer-v2/symbols/symbol/@type", "line"},
      {"//maplayer[1]/labeling/settings/text-style/@fieldName", "\"elevation\""},
      {"//maplayer[1]/labeling/settings/text-style/@isExpression", "1"},
      {"//maplayer[1]/labeling/settings/placement/@placement", "4"},
      {"//maplayer[1]/labeling/settings/placement/@priority", "8"},
      {"//maplayer[2]/@labelsEnabled", "1"},
      {"//maplayer[2]/renderer-v2/@type", "singleSymbol"},
      {"//maplayer[2]/labeling/settings/text-style/@fieldName", "\"station\""},
      {"//maplayer[2]/labeling/settings/placement/@placement", "2"},
      {"//maplayer[2]/labeling/settings/placement/@lineAnchorPercent", "0"},
      {"//maplayer[3]/@labelsEnabled", "1"},
      {"//maplayer[3]/labeling/@type", "rule-based"},
      {"count(//maplayer[3]/labeling)", "1"},
      {"//maplayer[4]/@type", "raster"},
      {"//maplayer[4]/@labelsEnabled", "(none)"},
      {"//maplayer[4]//rasterrenderer/@type", "singlebandgray"},
      {"//maplayer[4]//contrastEnhancement/minValue", "12"},
      {"//maplayer[4]//contrastEnhancement/maxValue", "240"},
  };
  for (const auto& c : cases) {
    if (std::string(c.path).rfind("count(", 0) == 0) {
      EXPECT_EQ(Count(xml, c.path), std::stoi(c.value)) << c.path;
    } else {
      EXPECT_EQ(Select(xml, c.path), c.value) << c.path;
    }
  }
  // The same line style written as a document of its own has to switch its labels on at the qgis
  // root, where the project does so on the maplayer.
  const std::string qml = LineStyleQml(lines.line);
  EXPECT_EQ(Select(qml, "/qgis/@labelsEnabled"), "1");
  EXPECT_EQ(Select(qml, "/qgis/labeling/settings/text-style/@fieldName"), "\"elevation\"");
}

// A print layout: a page, its map with the sheet's layers by their ids
// (top first) in an extent of the frame's shape around the sheet's, tied to
// its legend (the sheet's legend layers), scale bar (in the map's unit) and
// north arrow, and its texts.
TEST(FloodProject, PrintLayoutsNameTheirLayersAndTexts) {
  FloodProject project;
  // The name contains a slash and brackets, and the unit is a survey foot. The sheet's text must
  // show the name unchanged, and the scale bar must come out in "feet".
  project.crs_wkt =
      "PROJCRS[\"NAD83 / Pennsylvania South (ftUS)\",CS[Cartesian,2],"
      "LENGTHUNIT[\"US survey foot\",0.304800609601219]]";
  for (const char* name : {"Depth", "Lines", "Shade"}) {
    ProjectLayer layer;
    layer.name = name;
    layer.source = std::string("./") + name + ".tif";
    layer.legend_name = std::string(name) + " for the legend";
    project.layers.push_back(layer);
  }
  project.layers[2].kind = ProjectLayer::Kind::kShade;
  PrintLayout layout;
  layout.name = "Q100 & more";
  layout.title = "Flood depth: <Q100>";
  layout.subtitle = "Study: run";
  // These are indices into project.layers, top first: 1 is Lines, 0 is Depth and 2 is Shade. The
  // legend leaves out index 2, so the map lists three layers and the legend two.
  layout.layers = {1, 0, 2};
  layout.legend = {1, 0};
  // Ten times as wide as it is high, so the width decides the map's extent. With the margin it
  // grows from 100 to 110, and the height follows from the frame: 110 * 174 / 200 = 95.7, centred
  // on y = 5, about -42.85 to 52.85.
  layout.extent = {0, 0, 100, 10, true};
  layout.crs = CrsName(project.crs_wkt);
  layout.source = "Flood maps by vadrel-map";
  // Two sheets with the same content show that the identifiers don't clash: the map's uuid ends in
  // 000000000001 on the first sheet and in 000001000001 on the second. The legend, scale bar and
  // arrow refer to their map by that uuid, so a shared one would make the link ambiguous.
  project.layouts = {layout, layout};
  project.layouts[1].name = "second";
  const std::string xml = FloodProjectXml(project);
  const std::string map = "//Layout[1]/LayoutItem[@type='65639']";
  const std::string legend = "//Layout[1]/LayoutItem[@type='65642']";
  // Taken from the function itself, so the test does not fix how an id looks, only that map and
  // legend both use it. Index 1 comes first in both lists, so both first entries must equal it.
  const std::string id2 = ProjectLayerId(1, project.layers[1]);
  const struct {
    std::string path;
    std::string value;
  } cases[] = {
      {"count(//Layouts/Layout)", "2"},
      {"//Layout[1]/@name", "Q100 & more"},
      {"//Layout[2]/@name", "second"},
      {"//Layout[1]/PageCollection/LayoutItem/@size", "297,210,mm"},
      {"//Layout[1]/LayoutItem[@id='title']/@labelText", "Flood depth: <Q100>"},
      {"//Layout[1]/LayoutItem[@id='subtitle']/@labelText", "Study: run"},
      {"//Layout[1]/LayoutItem[@id='coordinate system']/@labelText",
       "Coordinate system: NAD83 / Pennsylvania South (ftUS)"},
      {"//Layout[1]/LayoutItem[@id='source']/@labelText", "Flood maps by vadrel-map"},
      {map + "/@keepLayerSet", "true"},
      {"count(" + map + "/LayerSet/Layer)", "3"},
      {map + "/LayerSet/Layer[1]", id2},
      {map + "/LayerSet/Layer[3]/@provider", "gdal"},
      {legend + "/@map_uuid", "{00000000-0000-4000-8000-000000000001}"},
      {map + "/@uuid", "{00000000-0000-4000-8000-000000000001}"},
      {"//Layout[2]/LayoutItem[@type='65639']/@uuid", "{00000000-0000-4000-8000-000001000001}"},
      {"count(" + legend + "/layer-tree-group/layer-tree-layer)", "2"},
      {legend + "/layer-tree-group/layer-tree-layer[1]/@id", id2},
      {legend + "/layer-tree-group/layer-tree-layer[1]//Option[@name='legend/title-label']/@value",
       "Lines for the legend"},
      {"//Layout[1]/LayoutItem[@type='65646']/@unitType", "feet"},
      {"//Layout[1]/LayoutItem[@type='65646']/@mapUuid", "{00000000-0000-4000-8000-000000000001}"},
      {"//Layout[1]/LayoutItem[@type='65640']/@mapUuid", "{00000000-0000-4000-8000-000000000001}"},
  };
  for (const auto& c : cases) {
    if (c.path.rfind("count(", 0) == 0) {
      EXPECT_EQ(Count(xml, c.path.c_str()), std::stoi(c.value)) << c.path;
    } else {
      EXPECT_EQ(Select(xml, c.path.c_str()), c.value) << c.path;
    }
  }
  // The extent keeps the sheet's centre, takes a margin and the frame's
  // shape (200 x 174 mm).
  const double xmin = std::stod(Select(xml, (map + "/Extent/@xmin").c_str()));
  const double xmax = std::stod(Select(xml, (map + "/Extent/@xmax").c_str()));
  const double ymin = std::stod(Select(xml, (map + "/Extent/@ymin").c_str()));
  const double ymax = std::stod(Select(xml, (map + "/Extent/@ymax").c_str()));
  EXPECT_DOUBLE_EQ(xmax - xmin, 110);
  // The height comes from a division, so the ratio is compared with a small tolerance.
  EXPECT_NEAR((xmax - xmin) / (ymax - ymin), 200.0 / 174.0, 1e-12);
  EXPECT_DOUBLE_EQ((ymin + ymax) / 2, 5);
}

TEST(FloodProject, UnitsAndNamesOfCoordinateSystems) {
  // The projected systems nest a geographic one whose degree unit comes before the length unit, so
  // taking the first unit in the text would give degrees. The first two rows use the newer
  // LENGTHUNIT and the older UNIT keyword. With no system at all the unit falls back to "meters"
  // and the name is empty.
  const struct {
    const char* wkt;
    const char* unit;
    const char* name;
  } cases[] = {
      {"PROJCRS[\"NAD83 / UTM zone 15N\",BASEGEOGCRS[\"NAD83\",ANGLEUNIT[\"degree\",0.01]],"
       "CS[Cartesian,2],LENGTHUNIT[\"metre\",1]]",
       "meters", "NAD83 / UTM zone 15N"},
      {"PROJCS[\"NAD83 / Pennsylvania South (ftUS)\",GEOGCS[\"NAD83\",UNIT[\"degree\",0.01]],"
       "UNIT[\"US survey foot\",0.3048006]]",
       "feet", "NAD83 / Pennsylvania South (ftUS)"},
      {"GEOGCRS[\"WGS 84\",CS[ellipsoidal,2],ANGLEUNIT[\"degree\",0.0174532925199433]]", "degrees",
       "WGS 84"},
      {"", "meters", ""},
  };
  for (const auto& c : cases) {
    // The WKT is streamed into the message because all rows share these lines, and a failure would
    // not show which one it came from.
    EXPECT_EQ(ScaleBarUnit(c.wkt), c.unit) << c.wkt;
    EXPECT_EQ(CrsName(c.wkt), c.name) << c.wkt;
  }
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
      // Room for "#", six hex digits and the closing null, exactly eight.
      char colour[8];
      std::snprintf(colour, sizeof colour, "#%02x%02x%02x", c.r, c.g, c.b);
      // XPath positions start at 1, so stop i is item i + 1.
      const std::string item = "//colorrampshader/item[" + std::to_string(i + 1) + "]/@color";
      EXPECT_EQ(Select(xml, item.c_str()), colour) << i;
    }
    // One place past the last stop must be empty. Without this check, extra items after the
    // matching ones would go unnoticed.
    const std::string after = "//colorrampshader/item[" + std::to_string(ramp->stops.size() + 1) + "]";
    EXPECT_EQ(Select(xml, after.c_str()), "(none)");
    EXPECT_EQ(Select(xml, "//colorrampshader/item[last()]/@value"), "6");
  }
}
