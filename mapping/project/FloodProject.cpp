#include "mapping/project/FloodProject.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <tuple>

#include "mapping/project/ProjectLayouts.h"
#include "mapping/project/XmlOut.h"
#include "mapping/project/XmlText.h"

void ProjectExtent::Add(const ProjectExtent& other) {
  if (!other.valid) return;
  if (!valid) {
    *this = other;
    return;
  }
  xmin = std::min(xmin, other.xmin), ymin = std::min(ymin, other.ymin);
  xmax = std::max(xmax, other.xmax), ymax = std::max(ymax, other.ymax);
}

namespace {

// One colour per floodplain category, told apart at a glance.
const std::vector<Rgb> kCategoryColours = {{31, 120, 180},  {227, 26, 28},   {51, 160, 44},
                                           {255, 127, 0},   {106, 61, 154},  {177, 89, 40},
                                           {166, 206, 227}, {251, 154, 153}, {178, 223, 138},
                                           {253, 191, 111}, {202, 178, 214}, {255, 255, 153}};

// The decimals a ramp's labels need over `range`.
int Decimals(double range) { return range >= 100 ? 0 : range >= 10 ? 1 : range >= 1 ? 2 : 3; }

// A value of a ramp's legend, with as many decimals as its range needs.
std::string Label(double value, double range, const std::string& unit) {
  const int decimals = Decimals(range);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string label = text;
  if (label.find_first_not_of("-0.") == std::string::npos) label = label.substr(label[0] == '-');
  return unit.empty() ? label : label + " " + unit;
}

void WriteCrs(XmlOut& xml, const std::string& wkt) {
  xml.Start("spatialrefsys");
  xml.Attr("nativeFormat", "Wkt");
  xml.Element("wkt", wkt);
  xml.End();
}

void WriteExtent(XmlOut& xml, const ProjectExtent& extent) {
  if (!extent.valid) return;
  xml.Start("extent");
  xml.Element("xmin", Number(extent.xmin));
  xml.Element("ymin", Number(extent.ymin));
  xml.Element("xmax", Number(extent.xmax));
  xml.Element("ymax", Number(extent.ymax));
  xml.End();
}

void WriteMinMaxOrigin(XmlOut& xml) {
  xml.Start("minMaxOrigin");
  xml.Element("limits", "None");
  xml.Element("extent", "WholeRaster");
  xml.Element("statAccuracy", "Estimated");
  xml.Element("cumulativeCutLower", "0.02");
  xml.Element("cumulativeCutUpper", "0.98");
  xml.Element("stdDevFactor", "2");
  xml.End();
}

// A continuous ramp over [min, max] through `ramp`'s colours, labelled in `unit`.
void WriteRamp(XmlOut& xml, const ProjectLayer& layer, const ColourRamp& colours, double min,
               double max) {
  const std::vector<Rgb>& ramp = colours.stops;
  if (!(max > min)) max = min + 1;
  xml.Start("rasterrenderer");
  xml.Attr("type", "singlebandpseudocolor");
  xml.Attr("band", "1");
  xml.Attr("opacity", "1");
  xml.Attr("alphaBand", "-1");
  xml.Attr("classificationMin", Number(min));
  xml.Attr("classificationMax", Number(max));
  xml.Empty("rasterTransparency");
  WriteMinMaxOrigin(xml);
  xml.Start("rastershader");
  xml.Start("colorrampshader");
  xml.Attr("colorRampType", "INTERPOLATED");
  xml.Attr("classificationMode", "1");
  xml.Attr("clip", "0");
  xml.Attr("minimumValue", Number(min));
  xml.Attr("maximumValue", Number(max));
  xml.Attr("labelPrecision", "2");
  xml.Start("colorramp");
  xml.Attr("type", "gradient");
  xml.Attr("name", "[source]");
  xml.Start("Option");
  xml.Attr("type", "Map");
  xml.Option("color1", RgbaText(ramp.front(), 255));
  xml.Option("color2", RgbaText(ramp.back(), 255));
  xml.Option("discrete", "0");
  xml.Option("rampType", "gradient");
  std::string stops;
  for (size_t i = 1; i + 1 < ramp.size(); ++i) {
    if (!stops.empty()) stops += ":";
    stops += Number(double(i) / double(ramp.size() - 1)) + ";" + RgbaText(ramp[i], 255);
  }
  xml.Option("stops", stops);
  xml.End();  // Option
  xml.End();  // colorramp
  for (size_t i = 0; i < ramp.size(); ++i) {
    const double value = min + (max - min) * double(i) / double(ramp.size() - 1);
    xml.Start("item");
    xml.Attr("value", Number(value));
    xml.Attr("label", Label(value, max - min, layer.unit));
    xml.Attr("alpha", "255");
    xml.Attr("color", HexColour(ramp[i].r, ramp[i].g, ramp[i].b));
    xml.End();
  }
  xml.Start("rampLegendSettings");
  xml.Attr("minimumLabel", "");
  xml.Attr("maximumLabel", "");
  xml.Attr("prefix", "");
  xml.Attr("suffix", layer.unit.empty() ? "" : " " + layer.unit);
  xml.Attr("orientation", "2");
  xml.Attr("direction", "0");
  xml.Attr("useContinuousLegend", "1");
  // The legend's ends with the decimals their range needs, as the items'.
  xml.Start("numericFormat");
  xml.Attr("id", "basic");
  xml.Start("Option");
  xml.Attr("type", "Map");
  for (const auto& [name, type, value] :
       {std::tuple{"decimals", "int", std::to_string(Decimals(max - min))},
        std::tuple{"rounding_type", "int", std::string("0")},
        std::tuple{"show_plus", "bool", std::string("false")},
        std::tuple{"show_thousand_separator", "bool", std::string("true")},
        std::tuple{"show_trailing_zeros", "bool", std::string("false")}}) {
    xml.Start("Option");
    xml.Attr("type", type);
    xml.Attr("name", name);
    xml.Attr("value", value);
    xml.End();
  }
  xml.End();  // Option
  xml.End();  // numericFormat
  xml.End();  // rampLegendSettings
  xml.End();  // colorrampshader
  xml.End();  // rastershader
  xml.End();  // rasterrenderer
}

void WritePalette(XmlOut& xml, const ProjectLayer& layer) {
  xml.Start("rasterrenderer");
  xml.Attr("type", "paletted");
  xml.Attr("band", "1");
  xml.Attr("opacity", "1");
  xml.Attr("alphaBand", "-1");
  xml.Empty("rasterTransparency");
  WriteMinMaxOrigin(xml);
  xml.Start("colorPalette");
  for (const PaletteEntry& entry : layer.palette) {
    xml.Start("paletteEntry");
    xml.Attr("value", std::to_string(entry.value));
    xml.Attr("color", HexColour(entry.red, entry.green, entry.blue));
    xml.Attr("alpha", std::to_string(entry.alpha));
    xml.Attr("label", entry.label);
    xml.End();
  }
  xml.End();  // colorPalette
  xml.End();  // rasterrenderer
}

// The lower end of a ramp's range by its rule.
double RampMinimum(const ProjectLayer& layer) {
  switch (layer.range) {
    case RampRange::kFromZero:
      return 0;
    case RampRange::kMinToMax:
      return layer.min;
    default:
      return std::min(0.0, layer.min);
  }
}

// Grey from black at `min` to white at `max`: shaded terrain.
void WriteGrey(XmlOut& xml, const ProjectLayer& layer) {
  xml.Start("rasterrenderer");
  xml.Attr("type", "singlebandgray");
  xml.Attr("grayBand", "1");
  xml.Attr("gradient", "BlackToWhite");
  xml.Attr("opacity", "1");
  xml.Attr("alphaBand", "-1");
  xml.Empty("rasterTransparency");
  WriteMinMaxOrigin(xml);
  xml.Start("contrastEnhancement");
  xml.Element("minValue", Number(layer.min));
  xml.Element("maxValue", Number(layer.max > layer.min ? layer.max : layer.min + 1));
  xml.Element("algorithm", "StretchToMinimumMaximum");
  xml.End();
  xml.End();  // rasterrenderer
}

void WriteGridStyle(XmlOut& xml, const ProjectLayer& layer) {
  xml.Start("pipe");
  if (layer.kind == ProjectLayer::Kind::kShade) {
    WriteGrey(xml, layer);
  } else if (layer.kind == ProjectLayer::Kind::kRamp) {
    WriteRamp(xml, layer, *layer.ramp, RampMinimum(layer), layer.max);
  } else if (layer.palette.empty()) {
    // A class grid without a colour table still shows its classes.
    WriteRamp(xml, layer, *layer.ramp, layer.min, layer.max);
  } else {
    WritePalette(xml, layer);
  }
  xml.End();
  xml.Element("blendMode", "0");
}

// A semi-transparent fill with an opaque outline of the same colour.
void WriteFillSymbol(XmlOut& xml, const std::string& name, const Rgb& colour, int alpha) {
  xml.Start("symbol");
  xml.Attr("type", "fill");
  xml.Attr("name", name);
  xml.Attr("alpha", "1");
  xml.Attr("clip_to_extent", "1");
  xml.Attr("force_rhr", "0");
  xml.Start("layer");
  xml.Attr("class", "SimpleFill");
  xml.Attr("enabled", "1");
  xml.Attr("pass", "0");
  xml.Attr("locked", "0");
  xml.Start("Option");
  xml.Attr("type", "Map");
  xml.Option("color", RgbaText(colour, alpha));
  xml.Option("style", "solid");
  xml.Option("outline_color", RgbaText(colour, 255));
  xml.Option("outline_style", "solid");
  xml.Option("outline_width", "0.4");
  xml.Option("outline_width_unit", "MM");
  xml.Option("joinstyle", "round");
  xml.End();  // Option
  xml.End();  // layer
  xml.End();  // symbol
}

void WriteFloodplainRenderer(XmlOut& xml, const FloodplainStyle& style) {
  const bool categorised = !style.expression.empty() && !style.categories.empty();
  xml.Start("renderer-v2");
  xml.Attr("type", categorised ? "categorizedSymbol" : "singleSymbol");
  if (categorised) xml.Attr("attr", style.expression);
  xml.Attr("symbollevels", "0");
  xml.Attr("enableorderby", style.order_by.empty() ? "0" : "1");
  xml.Attr("forceraster", "0");
  if (categorised) {
    xml.Start("categories");
    for (size_t i = 0; i < style.categories.size(); ++i) {
      xml.Start("category");
      xml.Attr("value", style.categories[i].value);
      xml.Attr("label", style.categories[i].label);
      xml.Attr("symbol", std::to_string(i));
      xml.Attr("render", "true");
      xml.End();
    }
    xml.End();
  }
  xml.Start("symbols");
  const size_t count = categorised ? style.categories.size() : 1;
  for (size_t i = 0; i < count; ++i) {
    const Rgb& colour =
        i < style.colours.size() ? style.colours[i] : kCategoryColours[i % kCategoryColours.size()];
    WriteFillSymbol(xml, std::to_string(i), colour, style.fill_alpha);
  }
  xml.End();  // symbols
  xml.Empty("rotation");
  xml.Empty("sizescale");
  if (!style.order_by.empty()) {
    xml.Start("orderby");
    xml.Start("orderByClause");
    xml.Attr("asc", "0");
    xml.Attr("nullsFirst", "0");
    xml.Text(style.order_by);
    xml.End();  // orderByClause
    xml.End();  // orderby
  }
  xml.End();  // renderer-v2
}

// The elements of a QML document (a style as QGIS saves it) that a map layer
// of a project holds: everything under its root. Empty when `qml` is not a
// QML document.
std::vector<std::string> StyleElements(const std::string& qml) {
  std::vector<std::string> elements;
  // No network, no entities, no DTD loaded: the style is only read.
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document(
      xmlReadMemory(qml.data(), int(qml.size()), "style.qml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  const xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
  if (root == nullptr || xmlStrcmp(root->name, BAD_CAST "qgis") != 0) return elements;
  for (xmlNode* child = root->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buffer(xmlBufferCreate(), xmlBufferFree);
    if (!buffer || xmlNodeDump(buffer.get(), document.get(), child, 0, 0) < 0) {
      throw std::bad_alloc();
    }
    elements.emplace_back(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                          xmlBufferLength(buffer.get()));
  }
  return elements;
}

bool IsGrid(const ProjectLayer& layer) {
  return layer.kind == ProjectLayer::Kind::kRamp || layer.kind == ProjectLayer::Kind::kClasses ||
         layer.kind == ProjectLayer::Kind::kShade;
}

void WriteLineRenderer(XmlOut& xml, const LayerLineStyle& style) {
  xml.Start("renderer-v2");
  xml.Attr("type", "singleSymbol");
  xml.Attr("symbollevels", "0");
  xml.Attr("enableorderby", "0");
  xml.Attr("forceraster", "0");
  xml.Start("symbols");
  xml.Start("symbol");
  xml.Attr("type", "line");
  xml.Attr("name", "0");
  xml.Attr("alpha", "1");
  xml.Attr("clip_to_extent", "1");
  xml.Attr("force_rhr", "0");
  xml.Start("layer");
  xml.Attr("class", "SimpleLine");
  xml.Attr("enabled", "1");
  xml.Attr("pass", "0");
  xml.Attr("locked", "0");
  xml.Start("Option");
  xml.Attr("type", "Map");
  xml.Option("line_color", RgbaText(style.colour, 255));
  xml.Option("line_style", "solid");
  xml.Option("line_width", Number(style.width));
  xml.Option("line_width_unit", "MM");
  xml.Option("capstyle", "round");
  xml.Option("joinstyle", "round");
  xml.End();  // Option
  xml.End();  // layer
  xml.End();  // symbol
  xml.End();  // symbols
  xml.Empty("rotation");
  xml.Empty("sizescale");
  xml.End();  // renderer-v2
}

// Labels of `style`, along the lines (parallel, over them) or over points.
void WriteLabels(XmlOut& xml, const LabelStyle& style, bool lines) {
  xml.Start("labeling");
  xml.Attr("type", "simple");
  xml.Start("settings");
  xml.Attr("calloutType", "simple");
  xml.Start("text-style");
  xml.Attr("fieldName", style.expression);
  xml.Attr("isExpression", "1");
  xml.Attr("fontSize", Number(style.size));
  xml.Attr("fontSizeUnit", "Point");
  xml.Attr("fontWeight", "50");
  xml.Attr("textColor", RgbaText(style.colour, 255));
  xml.Attr("textOpacity", "1");
  xml.Start("text-buffer");
  xml.Attr("bufferDraw", "1");
  xml.Attr("bufferSize", "0.8");
  xml.Attr("bufferSizeUnits", "MM");
  xml.Attr("bufferColor", "255,255,255,255");
  xml.Attr("bufferOpacity", "0.85");
  xml.Attr("bufferNoFill", "1");
  xml.Attr("bufferJoinStyle", "128");
  xml.End();  // text-buffer
  xml.End();  // text-style
  xml.Start("placement");
  const bool from_start = lines && style.place == LabelStyle::Place::kFromStart;
  // Lines: 4 level over the middle, 2 parallel (flags 2 | 8: beside the
  // line, upright on the map) from the start; points and polygons: 1 over.
  xml.Attr("placement", !lines ? "1" : from_start ? "2" : "4");
  xml.Attr("placementFlags", from_start ? "10" : "9");
  xml.Attr("lineAnchorPercent", from_start ? "0" : "0.5");
  xml.Attr("lineAnchorType", "0");
  xml.Attr("dist", "0.5");
  xml.Attr("distUnits", "MM");
  xml.Attr("priority", std::to_string(style.priority));
  xml.Attr("repeatDistance", "0");
  xml.End();
  xml.Start("rendering");
  xml.Attr("obstacle", "1");
  xml.Attr("obstacleType", "1");
  xml.Attr("mergeLines", "0");
  xml.Attr("displayAll", "0");
  xml.Attr("labelPerPart", "0");
  xml.End();
  xml.End();  // settings
  xml.End();  // labeling
}

bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

void WriteVectorStyle(XmlOut& xml, const ProjectLayer& layer, std::vector<std::string>* notes) {
  switch (layer.kind) {
    case ProjectLayer::Kind::kFloodplains:
    case ProjectLayer::Kind::kZones:
      WriteFloodplainRenderer(xml, layer.floodplains);
      break;
    case ProjectLayer::Kind::kLines:
      WriteLineRenderer(xml, layer.line);
      if (!layer.line.labels.expression.empty()) WriteLabels(xml, layer.line.labels, true);
      break;
    default: {
      if (layer.style_qml.empty()) return;
      const std::vector<std::string> elements = StyleElements(layer.style_qml);
      if (elements.empty() && notes) {
        notes->push_back("layer " + layer.name +
                         ": its stored style is not a QGIS style document; the project shows "
                         "it in QGIS's default style");
      }
      for (const std::string& element : elements) xml.Raw(element);
      return;
    }
  }
  xml.Element("blendMode", "0");
  xml.Element("featureBlendMode", "0");
  xml.Element("layerOpacity", "1");
}

// Whether the layer's labels are drawn: ours, or its stored style's.
bool Labelled(const ProjectLayer& layer) {
  if (layer.kind == ProjectLayer::Kind::kLines) return !layer.line.labels.expression.empty();
  if (layer.kind != ProjectLayer::Kind::kModelLayer) return false;
  if (!layer.labels.expression.empty()) return true;
  for (const std::string& element : StyleElements(layer.style_qml)) {
    if (StartsWith(element, "<labeling")) return true;
  }
  return false;
}

// The model layer's own labels, unless its stored style has some.
bool AddsLabels(const ProjectLayer& layer) {
  if (layer.kind != ProjectLayer::Kind::kModelLayer || layer.labels.expression.empty()) {
    return false;
  }
  for (const std::string& element : StyleElements(layer.style_qml)) {
    if (StartsWith(element, "<labeling")) return false;
  }
  return true;
}

void WriteMapLayer(XmlOut& xml, const ProjectLayer& layer, const std::string& id,
                   std::vector<std::string>* notes) {
  xml.Start("maplayer");
  xml.Attr("type", IsGrid(layer) ? "raster" : "vector");
  if (!IsGrid(layer)) xml.Attr("geometry", layer.geometry);
  xml.Attr("hasScaleBasedVisibilityFlag", "0");
  xml.Attr("styleCategories", "AllStyleCategories");
  if (Labelled(layer)) xml.Attr("labelsEnabled", "1");
  WriteExtent(xml, layer.extent);
  xml.Element("id", id);
  xml.Element("datasource", layer.source);
  xml.Element("layername", layer.name);
  xml.Start("srs");
  WriteCrs(xml, layer.crs_wkt);
  xml.End();
  if (IsGrid(layer)) {
    xml.Element("provider", "gdal");
    xml.Start("noData");
    xml.Start("noDataList");
    xml.Attr("bandNo", "1");
    xml.Attr("useSrcNoData", "1");
    xml.End();
    xml.End();
    WriteGridStyle(xml, layer);
  } else {
    xml.Start("provider");
    xml.Attr("encoding", "UTF-8");
    xml.Text("ogr");
    xml.End();
    WriteVectorStyle(xml, layer, notes);
    if (AddsLabels(layer)) WriteLabels(xml, layer.labels, layer.geometry == "Line");
  }
  xml.End();  // maplayer
}

void WriteTreeLayer(XmlOut& xml, const ProjectLayer& layer, const std::string& id) {
  xml.Start("layer-tree-layer");
  xml.Attr("id", id);
  xml.Attr("name", layer.name);
  xml.Attr("source", layer.source);
  xml.Attr("providerKey", IsGrid(layer) ? "gdal" : "ogr");
  xml.Attr("checked", layer.visible ? "Qt::Checked" : "Qt::Unchecked");
  xml.Attr("expanded", layer.kind == ProjectLayer::Kind::kModelLayer ? "0" : "1");
  xml.Empty("customproperties");
  xml.End();
}

// The layer list: each group where its first layer is, holding all of its
// layers.
void WriteLayerTree(XmlOut& xml, const FloodProject& project, const std::vector<std::string>& ids) {
  xml.Start("layer-tree-group");
  xml.Empty("customproperties");
  std::vector<bool> written(project.layers.size(), false);
  for (size_t i = 0; i < project.layers.size(); ++i) {
    if (written[i]) continue;
    const ProjectLayer& layer = project.layers[i];
    if (layer.group.empty()) {
      WriteTreeLayer(xml, layer, ids[i]);
      continue;
    }
    const bool visible = layer.group_visible;
    xml.Start("layer-tree-group");
    xml.Attr("name", layer.group);
    xml.Attr("checked", visible ? "Qt::Checked" : "Qt::Unchecked");
    xml.Attr("expanded", visible ? "1" : "0");
    xml.Empty("customproperties");
    for (size_t j = i; j < project.layers.size(); ++j) {
      if (project.layers[j].group != layer.group) continue;
      WriteTreeLayer(xml, project.layers[j], ids[j]);
      written[j] = true;
    }
    xml.End();
  }
  xml.End();
}

void WriteViewExtent(XmlOut& xml, const FloodProject& project) {
  const ProjectExtent& e = project.extent;
  if (!e.valid) return;
  xml.Start("mapcanvas");
  xml.Attr("name", "theMapCanvas");
  WriteExtent(xml, e);
  xml.Element("rotation", "0");
  xml.Start("destinationsrs");
  WriteCrs(xml, project.crs_wkt);
  xml.End();
  xml.End();
}

}  // namespace

std::string FloodProjectXml(const FloodProject& project, std::vector<std::string>* notes) {
  std::vector<std::string> ids;
  for (size_t i = 0; i < project.layers.size(); ++i) {
    ids.push_back(ProjectLayerId(i, project.layers[i]));
  }
  XmlOut xml;
  xml.Doctype();
  xml.Start("qgis");
  xml.Attr("version", "3.22.0");
  xml.Attr("projectname", project.title);
  xml.Start("homePath");
  xml.Attr("path", "");
  xml.End();
  xml.Element("title", project.title);
  xml.Start("projectCrs");
  WriteCrs(xml, project.crs_wkt);
  xml.End();
  WriteLayerTree(xml, project, ids);
  WriteViewExtent(xml, project);
  xml.Start("projectlayers");
  for (size_t i = 0; i < project.layers.size(); ++i) {
    WriteMapLayer(xml, project.layers[i], ids[i], notes);
  }
  xml.End();
  xml.Start("properties");
  xml.Start("Paths");
  xml.Start("Absolute");
  xml.Attr("type", "bool");
  xml.Text("false");
  xml.End();
  xml.End();  // Paths
  // Without it QGIS reads no project system.
  xml.Start("SpatialRefSys");
  xml.Start("ProjectionsEnabled");
  xml.Attr("type", "int");
  xml.Text("1");
  xml.End();
  xml.End();  // SpatialRefSys
  xml.End();  // properties
  xml.Start("ProjectViewSettings");
  xml.Attr("UseProjectScales", "0");
  xml.Attr("rotation", "0");
  xml.Empty("Scales");
  if (project.extent.valid) {
    xml.Start("DefaultViewExtent");
    xml.Attr("xmin", Number(project.extent.xmin));
    xml.Attr("ymin", Number(project.extent.ymin));
    xml.Attr("xmax", Number(project.extent.xmax));
    xml.Attr("ymax", Number(project.extent.ymax));
    WriteCrs(xml, project.crs_wkt);
    xml.End();
  }
  xml.End();  // ProjectViewSettings
  WriteLayouts(xml, project, ids);
  xml.End();  // qgis
  return xml.Finish();
}

std::string ProjectLayerId(size_t index, const ProjectLayer& layer) {
  std::string id = "layer" + std::to_string(index + 1) + "_";
  for (const char c : layer.name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    id += plain ? c : '_';
  }
  return id;
}

std::string LineStyleQml(const LayerLineStyle& style) {
  XmlOut xml;
  xml.Doctype();
  xml.Start("qgis");
  xml.Attr("version", "3.22.0");
  xml.Attr("styleCategories", "Symbology|Labeling|Rendering");
  xml.Attr("labelsEnabled", style.labels.expression.empty() ? "0" : "1");
  WriteLineRenderer(xml, style);
  if (!style.labels.expression.empty()) WriteLabels(xml, style.labels, true);
  xml.Element("blendMode", "0");
  xml.Element("featureBlendMode", "0");
  xml.Element("layerOpacity", "1");
  xml.Element("layerGeometryType", "1");
  xml.End();
  return xml.Finish();
}

std::string FloodplainStyleQml(const FloodplainStyle& style) {
  XmlOut xml;
  xml.Doctype();
  xml.Start("qgis");
  xml.Attr("version", "3.22.0");
  xml.Attr("styleCategories", "Symbology|Rendering");
  WriteFloodplainRenderer(xml, style);
  xml.Element("blendMode", "0");
  xml.Element("featureBlendMode", "0");
  xml.Element("layerOpacity", "1");
  xml.Element("layerGeometryType", "2");
  xml.End();
  return xml.Finish();
}
