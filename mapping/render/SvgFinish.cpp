/*
 * Rewrites a finished SVG by searching its text, without parsing it. FinishSvg renumbers cairo's
 * names first and only then inserts the title and the text layer, so a title or label containing
 * something like #image7 is never renumbered. An empty title, an empty list of lines or a missing
 * root tag just leaves out the insertion concerned.
 */
#include "mapping/render/SvgFinish.h"

#include <cctype>
#include <charconv>
#include <map>

namespace {

// A number as SVG takes it, to a thousandth of a point, whatever the locale.
std::string Number(double value) {
  char text[64];
  // Three decimals are always written, so the trimming below cannot eat zeros before the point:
  // 100 goes through "100.000" and "100." to "100", and 12.5 ends as "12.5".
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
  std::string number(text, result.ptr);
  while (number.back() == '0') number.pop_back();
  if (number.back() == '.') number.pop_back();
  // A tiny negative such as -0.0001 is rounded to "-0.000" and trimmed to "-0".
  return number == "-0" ? "0" : number;
}

// The names cairo numbers after the process's counter of surfaces.
constexpr const char* kCountedNames[] = {"surface", "image"};

// At `at`: a counted name and its digits, as one token; their length, or 0.
size_t CountedToken(std::string_view svg, size_t at, std::string_view* name,
                    std::string_view* digits) {
  for (const char* counted : kCountedNames) {
    const std::string_view prefix(counted);
    if (svg.substr(at, prefix.size()) != prefix) continue;
    size_t end = at + prefix.size();
    while (end < svg.size() && std::isdigit(static_cast<unsigned char>(svg[end]))) ++end;
    // The name without digits, or with a letter after them as in "image7a", is some other
    // identifier and stays as it is.
    if (end == at + prefix.size()) return 0;
    if (end < svg.size() && std::isalnum(static_cast<unsigned char>(svg[end]))) return 0;
    *name = prefix;
    *digits = svg.substr(at + prefix.size(), end - at - prefix.size());
    return end - at;
  }
  return 0;
}

// Every id="NAMEn" and reference #NAMEn of a counted name, numbered from 1
// in the order the numbers first appear.
std::string Renumbered(std::string_view svg) {
  std::map<std::string, std::map<std::string, int, std::less<>>, std::less<>> numbers;
  std::string out;
  out.reserve(svg.size());
  for (size_t i = 0; i < svg.size();) {
    size_t token = std::string_view::npos;
    if (svg.substr(i, 4) == "id=\"") token = i + 4;
    if (svg[i] == '#') token = i + 1;
    std::string_view name, digits;
    const size_t length =
        token != std::string_view::npos ? CountedToken(svg, token, &name, &digits) : 0;
    if (length == 0) {
      out += svg[i++];
      continue;
    }
    auto& of_name = numbers[std::string(name)];
    // The size is read before the insertion, so the first number seen gets 1. A number met again
    // keeps its entry: surface12, image7, image9, #image7 become surface1, image1, image2,
    // #image1.
    auto found = of_name.try_emplace(std::string(digits), static_cast<int>(of_name.size()) + 1);
    out.append(svg.substr(i, token - i)).append(name) += std::to_string(found.first->second);
    i = token + length;
  }
  return out;
}

std::string TextElement(const PlacedLine& line) {
  std::string element = "<text x=\"" + Number(line.anchor.x + line.x) + "\" y=\"" +
                        Number(line.anchor.y + line.y) + "\"";
  if (line.angle != 0) {
    // SVG rotates clockwise for positive angles, hence the minus: 90 degrees at (30, 90) gives
    // "rotate(-90 30 90)". The x and y above are the position before this turn.
    element += " transform=\"rotate(" + Number(-line.angle) + " " + Number(line.anchor.x) + " " +
               Number(line.anchor.y) + ")\"";
  }
  element += " font-size=\"" + Number(line.size) + "\"";
  if (line.bold) element += " font-weight=\"bold\"";
  if (line.italic) element += " font-style=\"oblique\"";
  if (line.width > 0) {
    element += " textLength=\"" + Number(line.width) + "\" lengthAdjust=\"spacingAndGlyphs\"";
  }
  return element + ">" + XmlEscaped(line.text) + "</text>\n";
}

}  // namespace

std::string XmlEscaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string FinishSvg(std::string_view svg, const std::string& title,
                      const std::vector<PlacedLine>& lines) {
  std::string out = Renumbered(svg);
  if (!title.empty()) {
    const size_t root = out.find("<svg");
    const size_t end = root == std::string::npos ? root : out.find('>', root);
    if (end != std::string::npos) out.insert(end + 1, "\n<title>" + XmlEscaped(title) + "</title>");
  }
  if (!lines.empty()) {
    // The last closing tag is the root's, so the layer comes after everything drawn and lies on
    // top of it.
    const size_t close = out.rfind("</svg>");
    if (close != std::string::npos) {
      std::string layer =
          "<g font-family=\"DejaVu Sans\" fill=\"#000000\" fill-opacity=\"0\" "
          "xml:space=\"preserve\">\n";
      for (const PlacedLine& line : lines) layer += TextElement(line);
      out.insert(close, layer + "</g>\n");
    }
  }
  return out;
}
