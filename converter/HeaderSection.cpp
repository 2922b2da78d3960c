// The header section: projection, extent, terrain and layer paths, and the
// list of profiles, which it registers as P001, P002, ... for the sections
// that follow.
#include <array>
#include <cstdint>
#include <string>

#include "common/RunTimeError.h"
#include "common/modStringHandler.h"
#include "converter/LineGrammar.h"
#include "converter/LineReader.h"
#include "converter/LineWriter.h"
#include "converter/clsConvertRASOutputToXML.h"

namespace {

// Values held until they are used: the five written at the section end, the
// terrain type for the DTM line and the number of profiles for the list.
struct HeaderValues {
  std::string map_projection, projection_zone, datum, map_units, vertical_datum;
  std::string dtm_type;
  std::string number_of_profiles;
};

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// The number of profiles as a 32-bit integer. Accepted: a decimal integer
// with an optional sign, blanks or tabs around it and after the sign, and a
// fraction made only of zeros ("3", " +03 ", "- 2", "3.0"). Anything else,
// the empty text, other fractions and exponents included, is a type mismatch;
// a number beyond the 32-bit range is an overflow.
int32_t ProfileCount(std::string_view text) {
  std::string_view rest = text;
  while (!rest.empty() && IsBlankOrTab(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && IsBlankOrTab(rest.back())) rest.remove_suffix(1);
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
    while (!rest.empty() && IsBlankOrTab(rest.front())) rest.remove_prefix(1);
  }
  size_t point = rest.find('.');
  std::string_view digits = rest.substr(0, point);
  if (point != std::string_view::npos) {
    std::string_view fraction = rest.substr(point + 1);
    if (fraction.find_first_not_of('0') != std::string_view::npos) {
      throw RunTimeError::TypeMismatch(text);
    }
    if (digits.empty() && fraction.empty()) throw RunTimeError::TypeMismatch(text);
  }
  if (digits.empty() && point == std::string_view::npos) throw RunTimeError::TypeMismatch(text);
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') throw RunTimeError::TypeMismatch(text);
    value = value * 10 + (c - '0');
    if (value > int64_t{INT32_MAX} + 1) throw RunTimeError::Overflow();
  }
  if (negative) value = -value;
  if (value > INT32_MAX) throw RunTimeError::Overflow();
  return static_cast<int32_t>(value);
}

// The field value of a header line. A drive line (one holding ":\") gets the
// colon of its drive letter back: pieces 2 and 3, trimmed, joined by ":".
std::string_view HeaderFieldValue(ExportLine& line, std::string& buffer) {
  std::string_view text = line.Text();
  if (text.find(":\\") == std::string_view::npos) return line.FieldValue();
  size_t first = text.find(':');
  size_t second = text.find(':', first + 1);
  if (second == std::string_view::npos) ThrowMissingField();
  size_t third = text.find(':', second + 1);
  std::string_view drive = TrimBlanks(text.substr(first + 1, second - first - 1));
  std::string_view path =
      TrimBlanks(text.substr(second + 1, third == text.npos ? text.npos : third - second - 1));
  buffer.assign(drive);
  buffer += ':';
  buffer += path;
  return buffer;
}

// A path value cut at its last "\" (or, without one, its last "/") into the
// folder, written without its "&", and the last path element.
struct PathParts {
  bool found = false;
  std::string workspace;
  std::string_view layer;
};

void SplitPath(std::string_view value, PathParts& parts) {
  size_t pos = value.rfind('\\');
  if (pos == std::string_view::npos) pos = value.rfind('/');
  parts.found = pos != std::string_view::npos;
  parts.workspace.clear();
  parts.layer = {};
  if (!parts.found) return;
  // Positions are 16-bit counts of characters.
  if (pos >= 32767 && CharacterCount(value.substr(0, pos)) >= 32767) {
    throw RunTimeError::Overflow();
  }
  for (char c : value.substr(0, pos)) {
    if (c != '&') parts.workspace += c;
  }
  parts.layer = value.substr(pos + 1);
}

// Buffers reused for every header line.
struct HeaderScratch {
  std::string value;    // the field value of a drive line
  std::string element;  // the element name of any other item
  PathParts path;
};

// The header's own name for an extent key, or nullptr when the line is none.
const char* ExtentAttribute(std::string_view name) {
  if (name == "XMIN") return " XMin=\"";
  if (name == "XMAX") return " XMax=\"";
  if (name == "YMIN") return " YMin=\"";
  if (name == "YMAX") return " YMax=\"";
  return nullptr;
}

// Holds the value of a key whose line is written later; false for others.
bool HoldValue(std::string_view name, std::string_view value, HeaderValues& held) {
  if (name == "NUMBEROFPROFILES") {
    // Held as the number's own decimal text: " 03" becomes "3".
    held.number_of_profiles = std::to_string(ProfileCount(value));
    return true;
  }
  static constexpr struct {
    std::string_view name;
    std::string HeaderValues::*member;
  } kHeld[] = {
      {"MAPPROJECTION", &HeaderValues::map_projection},
      {"PROJECTIONZONE", &HeaderValues::projection_zone},
      {"DATUM", &HeaderValues::datum},
      {"UNITS", &HeaderValues::map_units},
      {"VERTICALDATUM", &HeaderValues::vertical_datum},
      {"DTMTYPE", &HeaderValues::dtm_type},
  };
  for (const auto& entry : kHeld) {
    if (name != entry.name) continue;
    (held.*entry.member).assign(value);
    return true;
  }
  return false;
}

// Writes the line of a path, number or other header item as soon as it is read.
void WriteHeaderItem(ExportLine& line, std::string_view name, std::string_view value,
                     const HeaderValues& held, LineWriter& output, HeaderScratch& scratch) {
  PathParts& path = scratch.path;
  if (name == "DTM") {
    SplitPath(value, path);
    output.Line("<DTM Type=\"", XmlAttr{held.dtm_type}, "\" Layer=\"", XmlAttr{path.layer},
                "\" Workspace=\"", XmlAttr{path.workspace}, "\"/>");
  } else if (name == "STREAMLAYER") {
    SplitPath(value, path);
    output.Line("<StreamLayer Layer=\"", XmlAttr{path.layer}, "\" Workspace=\"", XmlAttr{path.workspace},
                "\"/>");
  } else if (name == "CROSSSECTIONLAYER") {
    SplitPath(value, path);
    // Without a separator the workspace of this layer is a single apostrophe.
    std::string_view workspace = path.found ? std::string_view(path.workspace) : "'";
    output.Line("<CrossSectionLayer Layer=\"", XmlAttr{path.layer}, "\" Workspace=\"", XmlAttr{workspace},
                "\"/>");
  } else if (name == "NUMBEROFREACHES") {
    output.Line("<NumberOfReaches>", XmlText{value}, "</NumberOfReaches>");
  } else if (name == "NUMBEROFCROSSSECTIONS") {
    output.Line("<NumberOfCrossSections>", XmlText{value}, "</NumberOfCrossSections>");
  } else {
    // Any other item is named by its key as written (letter case kept), made
    // a valid element name by the writer.
    std::string& element = scratch.element;
    element.clear();
    std::string_view text = line.Text();
    AppendNormalizedKey(TrimBlanks(text.substr(0, text.find(':'))), false, element);
    output.Line("<", XmlName{element}, ">", XmlText{value}, "</", XmlName{element}, ">");
  }
}

// Writes the SpatialExtent line.
void ConvertSpatialExtent(LineReader& input, LineWriter& output) {
  // Four extent lines, each giving at most one attribute, then one more line
  // (the end of the extent) that is dropped unseen.
  struct Slot {
    const char* open = "";
    std::string value;
    const char* close = "";
  };
  std::array<Slot, 4> slots;
  ExportLine line;
  for (Slot& slot : slots) {
    line.Read(input);
    std::string_view value = line.FieldValue();
    const char* open = ExtentAttribute(line.FieldName());
    if (!open) continue;
    // An attribute may occur once in an element: a repeated key replaces
    // the earlier value and keeps its place.
    Slot* target = &slot;
    for (Slot& earlier : slots) {
      if (&earlier == &slot || earlier.open == open) {
        target = &earlier;
        break;
      }
    }
    target->open = open;
    target->value.assign(value);
    target->close = "\"";
  }
  output.Line("<SpatialExtent",                                     //
              slots[0].open, XmlAttr{slots[0].value}, slots[0].close,  //
              slots[1].open, XmlAttr{slots[1].value}, slots[1].close,  //
              slots[2].open, XmlAttr{slots[2].value}, slots[2].close,  //
              slots[3].open, XmlAttr{slots[3].value}, slots[3].close, "/>");
  input.ReadLine();
}

}  // namespace

void clsConvertRASOutputToXML::ConvertHeader(LineReader& input, LineWriter& output) {
  HeaderValues held;
  HeaderScratch scratch;
  ExportLine line;
  output.WriteLine("<Header>");
  for (line.Read(input); line.Key() != "ENDHEADER:"; line.Read(input)) {
    std::string_view name = line.FieldName();
    std::string_view value = HeaderFieldValue(line, scratch.value);
    if (HoldValue(name, value, held)) continue;
    if (name == "BEGINSPATIALEXTENT") {
      ConvertSpatialExtent(input, output);
    } else if (name == "PROFILENAMES") {
      ConvertProfileNames(input, output, held.number_of_profiles);
    } else {
      WriteHeaderItem(line, name, value, held, output, scratch);
    }
  }
  output.Line("<MapProjection>", XmlText{held.map_projection}, "</MapProjection>");
  output.Line("<ProjectionZone>", XmlText{held.projection_zone}, "</ProjectionZone>");
  output.Line("<Datum>", XmlText{held.datum}, "</Datum>");
  output.Line("<MapUnits>", XmlText{held.map_units}, "</MapUnits>");
  output.Line("<VerticalDatum>", XmlText{held.vertical_datum}, "</VerticalDatum>");
  output.WriteLine("</Header>");
}

void clsConvertRASOutputToXML::ConvertProfileNames(LineReader& input, LineWriter& output,
                                                   const std::string& number_of_profiles) {
  output.Line("<Profiles NumberOf=\"", XmlAttr{number_of_profiles}, "\">");
  int32_t count = ProfileCount(number_of_profiles);
  ExportLine line;
  for (int32_t i = 1; i <= count; ++i) {
    std::string id = NextProfileID();
    line.Read(input);
    // The whole trimmed line is the name: colons and blanks included.
    std::string name(line.Text());
    m_colProfiles.Add(id, name);
    std::string alias = MakeAlias(name);
    output.Line("<Profile ID=\"", XmlAttr{id}, "\" Alias=\"", XmlAttr{alias}, "\" Description=\"",
                XmlAttr{name}, "\"/>");
  }
  output.WriteLine("</Profiles>");
}
