// The cross-section section: one CrossSection element per block, with its
// identity, its cut line and surface line, reach lengths and bank positions.
// The per-profile results and position lists of a block are handled in
// CrossSectionProfileData.cpp.
#include "converter/CrossSectionProfileData.h"
#include "converter/LineGrammar.h"
#include "converter/LineReader.h"
#include "converter/LineWriter.h"
#include "converter/clsConvertRASOutputToXML.h"

namespace {

// The element that holds each list; the geometry lists also hold one Part.
std::string_view ListElement(BlockList list) {
  switch (list) {
    case BlockList::kCutLine:
      return "CutLine";
    case BlockList::kSurfaceLine:
      return "SurfaceLine";
    case BlockList::kVelocityValues:
      return "VelocityValues";
    case BlockList::kWaterSurfaceExtents:
      return "WaterSurfaceExtents";
    case BlockList::kNValues:
      return "NValues";
    case BlockList::kLeveePositions:
      return "LeveePositions";
    case BlockList::kIneffectivePositions:
      return "IneffectivePositions";
    case BlockList::kNone:
      break;
  }
  return {};
}

bool IsGeometryList(BlockList list) {
  return list == BlockList::kCutLine || list == BlockList::kSurfaceLine;
}

void OpenGeometryList(CrossSectionBlock& block, BlockList list) {
  block.list = list;
  block.output.Line("<", ListElement(list), ">");
  block.output.WriteLine("<Part>");
}

void CloseList(CrossSectionBlock& block) {
  if (block.list == BlockList::kNone) return;
  if (IsGeometryList(block.list)) block.output.WriteLine("</Part>");
  block.output.Line("</", ListElement(block.list), ">");
  block.list = BlockList::kNone;
}

void ConvertGeometryPoint(CrossSectionBlock& block, std::string_view line) {
  const bool empty_ok = block.missing_as_empty;
  if (empty_ok && line.empty()) return;
  const CommaFields& fields = block.fields.Split(line);
  if (block.list == BlockList::kCutLine) {
    block.output.Line("<Point X=\"", XmlAttr{fields.Vertex(1, empty_ok)}, "\" Y=\"",
                      XmlAttr{fields.Vertex(2, empty_ok)}, "\"/>");
  } else {
    block.output.Line("<Point X=\"", XmlAttr{fields.Vertex(1, empty_ok)}, "\" Y=\"",
                      XmlAttr{fields.Vertex(2, empty_ok)}, "\" Z=\"",
                      XmlAttr{fields.Vertex(3, empty_ok)}, "\"/>");
  }
}

// A "*" anywhere in the station marks an interpolated cross section; the
// station is written without it.
void WriteStation(CrossSectionBlock& block, std::string_view value) {
  bool interpolated = value.find('*') != std::string_view::npos;
  block.output.Line("<Interp>", interpolated ? "Y" : "N", "</Interp>");
  std::string& station = block.scratch;
  station.clear();
  for (char c : value) {
    if (c != '*') station += c;
  }
  block.output.Line("<Station>", XmlText{station}, "</Station>");
}

void WriteReachLengths(CrossSectionBlock& block, std::string_view value) {
  const CommaFields& raw = block.fields.Split(value, false);
  block.output.Line("<ReachLengths Left=\"", XmlAttr{raw[1]}, "\" Center=\"", XmlAttr{raw[2]},
                    "\" Right=\"", XmlAttr{raw[3]}, "\"/>");
}

void WriteBankPositions(CrossSectionBlock& block, std::string_view value) {
  block.bank_positions_seen = true;
  if (value.empty()) {
    block.output.WriteLine("<BankPositions LeftBank=\"0\" RightBank=\"0\" />");
    return;
  }
  const CommaFields& raw = block.fields.Split(value, false);
  block.output.Line("<BankPositions LeftBank=\"", XmlAttr{raw[1]}, "\" RightBank=\"", XmlAttr{raw[2]},
                    "\" />");
}

// The identity and geometry keys; false for every other field name.
bool ConvertGeometryKey(CrossSectionBlock& block, std::string_view name, std::string_view value) {
  LineWriter& output = block.output;
  if (name == "STREAMID") {
    output.Line("<StreamID>", XmlText{value}, "</StreamID>");
  } else if (name == "REACHID") {
    output.Line("<ReachID>", XmlText{value}, "</ReachID>");
  } else if (name == "STATION") {
    WriteStation(block, value);
  } else if (name == "CUTLINE") {
    OpenGeometryList(block, BlockList::kCutLine);
  } else if (name == "SURFACELINE") {
    OpenGeometryList(block, BlockList::kSurfaceLine);
  } else if (name == "REACHLENGTHS") {
    WriteReachLengths(block, value);
  } else if (name == "BANKPOSITIONS") {
    WriteBankPositions(block, value);
  } else {
    return false;
  }
  return true;
}

// A block without a bank-positions line gets this child-element form.
void WriteDefaultBankPositions(LineWriter& output) {
  output.WriteLine("<BankPositions>");
  output.WriteLine("<LeftBank Value=\"0\" />");
  output.WriteLine("<RightBank Value=\"0\" />");
  output.WriteLine("</BankPositions>");
}

}  // namespace

void clsConvertRASOutputToXML::ConvertCrossSections(LineReader& input, LineWriter& output) {
  output.WriteLine("<CrossSections>");
  ExportLine line;
  for (line.Read(input); line.Key() != "ENDCROSSSECTIONS:"; line.Read(input)) {
    if (line.Key() == "CROSSSECTION:") ConvertCrossSection(input, output);
  }
  output.WriteLine("</CrossSections>");
}

void clsConvertRASOutputToXML::ConvertCrossSection(LineReader& input, LineWriter& output) {
  output.WriteLine("<CrossSection>");
  CrossSectionBlock block(output, m_colProfiles, MissingAsEmpty());
  ExportLine line;
  // The end test comes first: "END:" is never taken as a key line. KeyIs
  // settles the many point lines of a block at their first character.
  for (line.Read(input); !line.KeyIs("END:"); line.Read(input)) {
    if (line.IsPointLine()) {
      if (IsGeometryList(block.list)) {
        ConvertGeometryPoint(block, line.Text());
      } else if (block.list != BlockList::kNone) {
        ConvertProfileDataEntry(block, line.Text());
      }
      continue;
    }
    std::string_view name = line.FieldName();
    std::string_view value = line.FieldValue();
    // Every key line, known or not, closes the current list.
    CloseList(block);
    StepVelocityGroup(block, name);
    if (name == "PROFILEID") {
      block.profile_id = LookupProfileID(value);
    } else if (!ConvertGeometryKey(block, name, value)) {
      ConvertProfileDataKey(block, name, value);
    }
  }
  CloseList(block);
  EndVelocityGroup(block);
  if (!block.bank_positions_seen) WriteDefaultBankPositions(output);
  output.WriteLine("</CrossSection>");
}
