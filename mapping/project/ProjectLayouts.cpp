/*
 * Writes the print layouts of a QGIS project, one landscape A4 sheet for each PrintLayout.
 * WriteLayouts goes through the sheets and calls one writer per item; each opens its element with
 * StartItem, adds its own attributes, calls ItemColours and closes it. The items of a sheet are
 * tied together by ids computed from the sheet and item numbers, so the legend, north arrow and
 * scale bar can name the map without any shared state. The remaining functions fit the map's
 * extent to its frame and read the unit and name out of the WKT.
 */
#include "mapping/project/ProjectLayouts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "mapping/project/XmlOut.h"

namespace {

// QGIS's numbers of its layout items.
constexpr const char* kPage = "65638";
constexpr const char* kMap = "65639";
constexpr const char* kPicture = "65640";
constexpr const char* kLabel = "65641";
constexpr const char* kLegend = "65642";
constexpr const char* kScaleBar = "65646";

constexpr double kPageWidth = 297, kPageHeight = 210;  // A4, landscape
// 216 + 71 = 287, which leaves 10 mm to the page's right edge. The title labels, 277 mm wide from
// x = 10, end at the same place.
constexpr double kSideX = 216, kSideWidth = 71;        // the column right of the map

// Where an item lies on the page, in millimetres.
struct Box {
  double x, y, width, height;
};

std::string Millimetres(double a, double b) { return Number(a) + "," + Number(b) + ",mm"; }

// An item's id: the same for the same layout and item in every run.
std::string Uuid(size_t layout, int item) {
  // The last twelve hex digits are six for the layout and six for the item: layout 1, item 2 gives
  // "{00000000-0000-4000-8000-000001000002}". The modulo and the mask keep each part to six
  // digits, so the text has a fixed length and fits the buffer.
  char text[64];
  std::snprintf(text, sizeof text, "{00000000-0000-4000-8000-%06zx%06x}", layout % 0x1000000,
                item & 0xffffff);
  return text;
}

// Starts a layout item: what every item has, before its own attributes.
void StartItem(XmlOut& xml, const char* type, const std::string& uuid, const std::string& id,
               const Box& box, int z) {
  // The element is still open on return. The caller adds its attributes, calls ItemColours and
  // then ends it.
  xml.Start("LayoutItem");
  xml.Attr("type", type);
  xml.Attr("uuid", uuid);
  xml.Attr("templateUuid", uuid);
  xml.Attr("id", id);
  xml.Attr("position", Millimetres(box.x, box.y));
  xml.Attr("positionOnPage", Millimetres(box.x, box.y));
  xml.Attr("size", Millimetres(box.width, box.height));
  // Point 0 is the upper left corner, so the position is that of the box's corner.
  xml.Attr("referencePoint", "0");
  // Callers pass the item number here as well, so an item with a higher number lies over one with
  // a lower number.
  xml.Attr("zValue", std::to_string(z));
  xml.Attr("visibility", "1");
  xml.Attr("opacity", "1");
  xml.Attr("itemRotation", "0");
  xml.Attr("positionLock", "false");
  xml.Attr("excludeFromExports", "0");
  xml.Attr("blendMode", "0");
  xml.Attr("groupUuid", "");
  xml.Attr("outlineWidthM", "0.3,mm");
  xml.Attr("frameJoinStyle", "miter");
}

// The colours of its frame and background, after its own attributes.
void ItemColours(XmlOut& xml, bool frame, bool background) {
  // These two flags decide what is drawn; the colours below are written either way. Attributes
  // must precede child elements, so an item's own attributes cannot follow this call.
  xml.Attr("frame", frame ? "true" : "false");
  xml.Attr("background", background ? "true" : "false");
  for (const char* element : {"FrameColor", "BackgroundColor"}) {
    // The first letter tells the two elements apart: the frame is black, the background white.
    const bool black = element[0] == 'F';
    xml.Start(element);
    for (const char* channel : {"red", "green", "blue"}) xml.Attr(channel, black ? "0" : "255");
    xml.Attr("alpha", "255");
    xml.End();
  }
}

void WritePage(XmlOut& xml, size_t layout) {
  xml.Start("PageCollection");
  // The page is a layout item itself, number 0, at the origin and under everything else. Its
  // background gives the white sheet.
  StartItem(xml, kPage, Uuid(layout, 0), "", {0, 0, kPageWidth, kPageHeight}, 0);
  ItemColours(xml, false, true);
  xml.End();
  xml.Start("GuideCollection");
  xml.Attr("visible", "1");
  xml.End();
  xml.End();  // PageCollection
}

// QFont's text of DejaVu Sans (which the packages install) of `size` points.
std::string FontDescription(double size, bool bold) {
  // Weight 75 is bold and 50 normal on Qt 5's scale, and -1 leaves the pixel size unset because
  // the point size counts. Size 16 in bold gives "DejaVu Sans,16,-1,5,75,0,0,0,0,0".
  return "DejaVu Sans," + Number(size) + ",-1,5," + (bold ? "75" : "50") + ",0,0,0,0,0";
}

// A text on the page of `size` points.
void WriteLabel(XmlOut& xml, size_t layout, int item, const std::string& id, const Box& box,
                const std::string& text, double size, bool bold) {
  StartItem(xml, kLabel, Uuid(layout, item), id, box, item);
  xml.Attr("labelText", text);
  // The text is plain, not HTML, so a "<" in a title prints as it is.
  xml.Attr("htmlState", "0");
  xml.Attr("halign", "1");   // Qt::AlignLeft
  xml.Attr("valign", "32");  // Qt::AlignTop
  xml.Attr("marginX", "0");
  xml.Attr("marginY", "0");
  ItemColours(xml, false, false);
  xml.Start("LabelFont");
  xml.Attr("description", FontDescription(size, bold));
  xml.Attr("style", bold ? "Bold" : "");
  xml.End();
  xml.Start("FontColor");
  xml.Attr("red", "0");
  xml.Attr("green", "0");
  xml.Attr("blue", "0");
  xml.Attr("alpha", "255");
  xml.End();
  xml.End();  // LayoutItem
}

void WriteMap(XmlOut& xml, size_t layout, const PrintLayout& sheet, const FloodProject& project,
              const std::vector<std::string>& ids, const MapFrame& frame) {
  // The map has to stay item 1: the legend, north arrow and scale bar refer to it as Uuid(layout,
  // 1).
  StartItem(xml, kMap, Uuid(layout, 1), "map", {frame.x, frame.y, frame.width, frame.height}, 1);
  // Holds the map to the LayerSet below, whatever is ticked in the layer list.
  xml.Attr("keepLayerSet", "true");
  xml.Attr("followPreset", "false");
  xml.Attr("followPresetName", "");
  xml.Attr("drawCanvasItems", "true");
  xml.Attr("mapRotation", "0");
  xml.Attr("mapFlags", "0");
  xml.Attr("labelMargin", "0,mm");
  xml.Attr("isTemporal", "0");
  ItemColours(xml, true, true);
  // The extent gets the frame's proportions, so the map fills its box without cutting off any of
  // the sheet's extent.
  const ProjectExtent extent = FitToFrame(sheet.extent, frame);
  xml.Start("Extent");
  xml.Attr("xmin", Number(extent.xmin));
  xml.Attr("ymin", Number(extent.ymin));
  xml.Attr("xmax", Number(extent.xmax));
  xml.Attr("ymax", Number(extent.ymax));
  xml.End();
  if (!project.crs_wkt.empty()) {
    xml.Start("crs");
    xml.Start("spatialrefsys");
    xml.Attr("nativeFormat", "Wkt");
    xml.Element("wkt", project.crs_wkt);
    xml.End();
    xml.End();
  }
  xml.Start("LayerSet");
  // Each index must be valid in project.layers, and `ids` must hold one id per layer in that same
  // order. Neither is checked here.
  for (size_t index : sheet.layers) {
    const ProjectLayer& layer = project.layers[index];
    xml.Start("Layer");
    xml.Attr("source", layer.source);
    // The three grid kinds are read through GDAL, all others as vectors through OGR. A new grid
    // kind has to be added to this test.
    xml.Attr("provider", layer.kind == ProjectLayer::Kind::kRamp ||
                                 layer.kind == ProjectLayer::Kind::kClasses ||
                                 layer.kind == ProjectLayer::Kind::kShade
                             ? "gdal"
                             : "ogr");
    xml.Attr("name", layer.name);
    xml.Text(ids[index]);
    xml.End();
  }
  xml.End();  // LayerSet
  xml.End();  // LayoutItem
}

void WriteLegend(XmlOut& xml, size_t layout, const PrintLayout& sheet, const FloodProject& project,
                 const std::vector<std::string>& ids) {
  StartItem(xml, kLegend, Uuid(layout, 2), "legend", {kSideX, 26, kSideWidth, 110}, 2);
  xml.Attr("title", "Legend");
  // Ties the legend to this sheet's map.
  xml.Attr("map_uuid", Uuid(layout, 1));
  xml.Attr("resizeToContents", "1");
  xml.Attr("symbolWidth", "7");
  xml.Attr("symbolHeight", "4");
  xml.Attr("wrapChar", "");
  xml.Attr("columnCount", "1");
  xml.Attr("splitLayer", "0");
  xml.Attr("equalColumnWidth", "0");
  xml.Attr("legendFilterByAtlas", "0");
  xml.Attr("fontColor", "#000000");
  xml.Attr("boxSpace", "2");
  ItemColours(xml, false, true);
  xml.Start("styles");
  // Font sizes are in points, margins in millimetres.
  const struct {
    const char* name;
    double size;
    bool bold;
    const char* margin;
  } styles[] = {{"title", 11, true, "3"},
                {"group", 9, true, "2.5"},
                {"subgroup", 8, false, "2"},
                {"symbol", 8, false, "2"},
                {"symbolLabel", 8, false, "1.5"}};
  for (const auto& style : styles) {
    xml.Start("style");
    xml.Attr("name", style.name);
    xml.Attr("alignment", "1");
    xml.Attr("indent", "0");
    // The title keeps its distance from what follows, the other styles from what precedes them.
    xml.Attr(std::string(style.name) == "title" ? "marginBottom" : "marginTop", style.margin);
    if (std::string(style.name) == "symbolLabel") xml.Attr("marginLeft", "2");
    xml.Start("styleFont");
    xml.Attr("description", FontDescription(style.size, style.bold));
    xml.Attr("style", "");
    xml.End();
    xml.End();
  }
  xml.End();  // styles
  // A legend of its own layers, not the layer list's, each under a short
  // name; a ramp without the band's name over it.
  xml.Start("layer-tree-group");
  xml.Empty("customproperties");
  // This list is separate from the map's, so a layer can be drawn without a legend entry. The same
  // rule for indices and ids holds as in WriteMap.
  for (size_t index : sheet.legend) {
    const ProjectLayer& layer = project.layers[index];
    xml.Start("layer-tree-layer");
    xml.Attr("id", ids[index]);
    xml.Attr("name", layer.name);
    xml.Attr("source", layer.source);
    xml.Attr("checked", "Qt::Checked");
    xml.Attr("expanded", "1");
    xml.Start("customproperties");
    xml.Start("Option");
    xml.Attr("type", "Map");
    // Lists the only legend node to show, the ramp itself, which drops the band's name.
    if (layer.kind == ProjectLayer::Kind::kRamp) xml.Option("legend/node-order", "1");
    xml.Option("legend/title-label", layer.legend_name.empty() ? layer.name : layer.legend_name);
    xml.End();  // Option
    xml.End();  // customproperties
    xml.End();
  }
  xml.End();  // layer-tree-group
  xml.End();  // LayoutItem
}

void WriteNorthArrow(XmlOut& xml, size_t layout) {
  StartItem(xml, kPicture, Uuid(layout, 3), "north arrow", {kSideX, 140, 14, 20}, 3);
  // QGIS's own arrow, turned with the map's grid north.
  xml.Attr("file", ":/images/north_arrows/layout_default_north_arrow.svg");
  // The arrow takes its rotation from this map. As the map is written with rotation 0, it points
  // straight up.
  xml.Attr("mapUuid", Uuid(layout, 1));
  xml.Attr("northMode", "0");
  xml.Attr("northOffset", "0");
  xml.Attr("pictureRotation", "0");
  xml.Attr("resizeMode", "0");
  xml.Attr("anchorPoint", "0");
  xml.Attr("svgFillColor", "0,0,0,255");
  xml.Attr("svgBorderColor", "0,0,0,255");
  xml.Attr("svgBorderWidth", "0.2");
  ItemColours(xml, false, false);
  xml.End();
}

void WriteScaleBar(XmlOut& xml, size_t layout, const std::string& unit) {
  StartItem(xml, kScaleBar, Uuid(layout, 4), "scale bar", {kSideX, 164, kSideWidth, 12}, 4);
  xml.Attr("mapUuid", Uuid(layout, 1));
  xml.Attr("style", "Single Box");
  xml.Attr("unitType", unit);
  // Covers the three words ScaleBarUnit returns. A unit added there needs its label here, or the
  // bar shows none.
  xml.Attr("unitLabel", unit == "feet"      ? "ft"
                        : unit == "meters"  ? "m"
                        : unit == "degrees" ? "°"
                                            : "");
  // Lengths are shown in the map's own unit, with no change to miles or kilometres.
  xml.Attr("numMapUnitsPerScaleBarUnit", "1");
  xml.Attr("numSegments", "2");
  xml.Attr("numSegmentsLeft", "0");
  xml.Attr("numSubdivisions", "1");
  xml.Attr("numUnitsPerSegment", "100");
  // Segments of a round length between these widths, whatever the scale.
  xml.Attr("segmentSizeMode", "1");
  // Two segments of 22 to 32 mm make a bar of 44 to 64 mm, which fits the 71 mm column.
  xml.Attr("minBarWidth", "22");
  xml.Attr("maxBarWidth", "32");
  xml.Attr("segmentMillimeters", "25");
  xml.Attr("height", "3");
  xml.Attr("labelBarSpace", "2");
  xml.Attr("boxContentSpace", "1");
  xml.Attr("alignment", "0");
  ItemColours(xml, false, false);
  xml.Start("text-style");
  xml.Attr("fontFamily", "DejaVu Sans");
  xml.Attr("fontSize", "7");
  xml.Attr("fontSizeUnit", "Point");
  xml.Attr("fontWeight", "50");
  xml.Attr("textColor", "0,0,0,255");
  xml.Attr("textOpacity", "1");
  xml.End();
  xml.End();
}

}  // namespace

ProjectExtent FitToFrame(const ProjectExtent& extent, const MapFrame& frame) {
  // An invalid extent has no meaningful centre or size, so it is passed back unchanged.
  if (!extent.valid) return extent;
  const double cx = (extent.xmin + extent.xmax) / 2, cy = (extent.ymin + extent.ymax) / 2;
  // The 1e-9 keeps the extent of a single point or a level line from having no size, which would
  // make the division below fail. The factor 1.1 leaves a margin of 5 percent on each side.
  double width = std::max(extent.xmax - extent.xmin, 1e-9) * 1.1;
  double height = std::max(extent.ymax - extent.ymin, 1e-9) * 1.1;
  const double shape = frame.width / frame.height;
  // Only the side that is too short grows, about the same centre. With a frame of 200 by 100, an
  // extent from 0 to 100 both ways becomes 110 by 110, then 220 by 110: x from -60 to 160, y from
  // -5 to 105.
  if (width / height < shape) {
    width = height * shape;
  } else {
    height = width / shape;
  }
  return {cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2, true};
}

std::string ScaleBarUnit(const std::string& crs_wkt) {
  // The last unit a WKT names is its coordinates' (WKT1 UNIT, WKT2
  // LENGTHUNIT or ANGLEUNIT of its coordinate system).
  size_t at = std::string::npos;
  // The longer keys contain the first, so one unit may be found twice, at two positions. The later
  // one wins, and either lies before the quote that opens the name.
  for (const char* key : {"UNIT[\"", "LENGTHUNIT[\"", "ANGLEUNIT[\""}) {
    const size_t found = crs_wkt.rfind(key);
    if (found != std::string::npos && (at == std::string::npos || found > at)) at = found;
  }
  // Metres are assumed when the WKT names no unit or is empty, and below for a unit that is
  // neither feet nor degrees.
  if (at == std::string::npos) return "meters";
  std::string unit = crs_wkt.substr(crs_wkt.find('"', at) + 1);
  unit = unit.substr(0, unit.find('"'));
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes beyond ASCII can have.
  for (char& c : unit) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Matches part of the name, so "US survey foot" and "Foot_US" both give feet.
  if (unit.find("foot") != std::string::npos || unit.find("feet") != std::string::npos) {
    return "feet";
  }
  if (unit.find("degree") != std::string::npos) return "degrees";
  return "meters";
}

std::string CrsName(const std::string& crs_wkt) {
  const size_t open = crs_wkt.find("[\"");
  if (open == std::string::npos) return {};
  // The name starts two characters after `open`, past the bracket and quote. In PROJCS["UTM 17N",
  // the bracket is at 6 and the closing quote at 15, so 15 - 6 - 2 = 7 characters are taken. A
  // name without a closing quote gives an empty text.
  const size_t close = crs_wkt.find('"', open + 2);
  return close == std::string::npos ? std::string() : crs_wkt.substr(open + 2, close - open - 2);
}

void WriteLayouts(XmlOut& xml, const FloodProject& project, const std::vector<std::string>& ids) {
  // Without sheets, no Layouts element is written at all.
  if (project.layouts.empty()) return;
  const MapFrame frame;
  // Worked out once, since all sheets share the project's system.
  const std::string unit = ScaleBarUnit(project.crs_wkt);
  xml.Start("Layouts");
  for (size_t k = 0; k < project.layouts.size(); ++k) {
    const PrintLayout& sheet = project.layouts[k];
    xml.Start("Layout");
    xml.Attr("name", sheet.name);
    xml.Attr("units", "mm");
    xml.Attr("printResolution", "300");
    xml.Attr("worldFileMap", "");
    // Item numbers must be unique within a sheet, as both the ids and the stacking come from them:
    // 0 is the page, 1 the map, 2 the legend, 3 the arrow, 4 the scale bar, 5 to 8 the labels. A
    // new item can take 9.
    WritePage(xml, k);
    WriteLabel(xml, k, 5, "title", {10, 7, kPageWidth - 20, 10}, sheet.title, 16, true);
    WriteLabel(xml, k, 6, "subtitle", {10, 17, kPageWidth - 20, 7}, sheet.subtitle, 10, false);
    WriteMap(xml, k, sheet, project, ids, frame);
    WriteLegend(xml, k, sheet, project, ids);
    WriteNorthArrow(xml, k);
    WriteScaleBar(xml, k, unit);
    const std::string crs =
        sheet.crs.empty() ? "Coordinate system: none given" : "Coordinate system: " + sheet.crs;
    // Below the legend the column holds the arrow from 140 to 160 mm, the scale bar from 164 to
    // 176, this label from 179 to 187 and the source down to 200, 10 mm above the page's edge.
    // Making one taller means moving those under it.
    WriteLabel(xml, k, 7, "coordinate system", {kSideX, 179, kSideWidth, 8}, crs, 7, false);
    WriteLabel(xml, k, 8, "source", {kSideX, 187, kSideWidth, 13}, sheet.source, 7, false);
    xml.End();  // Layout
  }
  xml.End();  // Layouts
}
