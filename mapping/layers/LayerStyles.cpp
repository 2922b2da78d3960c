#include "mapping/layers/LayerStyles.h"

#include <string_view>

namespace {

struct Style {
  std::string_view layer;
  std::string_view color;    // "R,G,B,A"
  std::string_view outline;  // polygons and markers
  std::string_view width;    // lines and outlines, mm
  std::string_view marker;   // point shape; "" for lines and polygons
  std::string_view fill;     // polygon brush style
  std::string_view line;     // line pen style
};

// One row per layer with geometry.
constexpr Style kStyles[] = {
    {"endpoints", "20,20,20,255", "255,255,255,255", "0.2", "circle", "", ""},
    {"reaches", "31,78,160,255", "", "0.8", "", "", "solid"},
    {"cross_sections", "215,25,28,255", "", "0.4", "", "", "solid"},
    {"ground_lines", "140,90,40,255", "", "0.26", "", "", "dot"},
    {"bank_points", "215,25,28,255", "255,255,255,255", "0.2", "circle", "", ""},
    {"bank_lines", "215,25,28,255", "", "0.6", "", "", "dash"},
    {"water_extents", "31,120,230,255", "", "0.8", "", "", "solid"},
    {"velocities", "0,90,200,255", "0,90,200,255", "0", "circle", "", ""},
    {"ineffective_positions", "110,110,110,255", "", "1.2", "", "", "solid"},
    {"levee_points", "60,120,40,255", "255,255,255,255", "0.2", "triangle", "", ""},
    {"levees", "60,120,40,255", "", "0.8", "", "", "solid"},
    {"ineffective_areas", "150,150,150,255", "110,110,110,255", "0.3", "", "b_diagonal", ""},
    {"storage_areas", "150,200,240,140", "31,120,230,255", "0.4", "", "solid", ""},
    {"storage_area_terrain", "140,90,40,255", "140,90,40,255", "0", "circle", "", ""},
    {"floodplain_bounds", "60,140,230,80", "31,100,210,255", "0.4", "", "solid", ""},
};

void Option(std::string& qml, std::string_view name, std::string_view value) {
  qml += "            <Option type=\"QString\" name=\"";
  qml += name;
  qml += "\" value=\"";
  qml += value;
  qml += "\"/>\n";
}

// The options of the symbol of `type` ("marker", "line", "fill") in `style`.
void SymbolOptions(std::string& qml, std::string_view type, const Style& style,
                   const std::string& layer) {
  if (type == "marker") {
    Option(qml, "name", style.marker);
    Option(qml, "color", style.color);
    Option(qml, "outline_color", style.outline);
    Option(qml, "outline_width", style.width);
    Option(qml, "outline_width_unit", "MM");
    Option(qml, "size", layer == "velocities" || layer == "storage_area_terrain" ? "1" : "2");
    Option(qml, "size_unit", "MM");
  } else if (type == "line") {
    Option(qml, "line_color", style.color);
    Option(qml, "line_width", style.width);
    Option(qml, "line_width_unit", "MM");
    Option(qml, "line_style", style.line);
    Option(qml, "capstyle", "round");
    Option(qml, "joinstyle", "round");
  } else {
    Option(qml, "color", style.color);
    Option(qml, "style", style.fill);
    Option(qml, "outline_color", style.outline);
    Option(qml, "outline_width", style.width);
    Option(qml, "outline_width_unit", "MM");
    Option(qml, "outline_style", "solid");
  }
}

}  // namespace

std::string LayerStyleQml(const LayerSpec& layer) {
  const Style* style = nullptr;
  for (const Style& s : kStyles) {
    if (s.layer == layer.name) style = &s;
  }
  if (style == nullptr || layer.geometry == GeometryType::kNone) return {};

  std::string_view type, symbol_class;
  switch (layer.geometry) {
    case GeometryType::kPoint:
    case GeometryType::kPointZ:
      type = "marker", symbol_class = "SimpleMarker";
      break;
    case GeometryType::kPolygon:
    case GeometryType::kMultiPolygon:
      type = "fill", symbol_class = "SimpleFill";
      break;
    default:
      type = "line", symbol_class = "SimpleLine";
      break;
  }
  std::string qml =
      "<!DOCTYPE qgis PUBLIC 'http://mrcc.com/qgis.dtd' 'SYSTEM'>\n"
      "<qgis version=\"3.22.0\" styleCategories=\"Symbology\">\n"
      "  <renderer-v2 type=\"singleSymbol\" symbollevels=\"0\" enableorderby=\"0\" "
      "forceraster=\"0\">\n"
      "    <symbols>\n"
      "      <symbol type=\"";
  qml += type;
  qml += "\" name=\"0\" alpha=\"1\" clip_to_extent=\"1\" force_rhr=\"0\">\n";
  qml += "        <layer class=\"";
  qml += symbol_class;
  qml += "\" enabled=\"1\" pass=\"0\" locked=\"0\">\n          <Option type=\"Map\">\n";
  SymbolOptions(qml, type, *style, layer.name);
  qml +=
      "          </Option>\n"
      "        </layer>\n"
      "      </symbol>\n"
      "    </symbols>\n"
      "    <rotation/>\n"
      "    <sizescale/>\n"
      "  </renderer-v2>\n"
      "  <blendMode>0</blendMode>\n"
      "  <featureBlendMode>0</featureBlendMode>\n"
      "  <layerGeometryType>";
  qml += type == "marker" ? "0" : type == "line" ? "1" : "2";
  qml += "</layerGeometryType>\n</qgis>\n";
  return qml;
}
