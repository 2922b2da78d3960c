// The storage-areas section: polygon, elevation-volume and terrain blocks,
// written one after the other directly inside StorageAreas.
#include "converter/LineGrammar.h"
#include "converter/LineReader.h"
#include "converter/LineWriter.h"
#include "converter/clsConvertRASOutputToXML.h"

namespace {

// Block start keys and the block type each starts (the key without colon).
constexpr std::string_view kBlockTypes[] = {"POLYGON", "ELEVATIONVOLUME", "TERRAIN"};

// The block type that `key` starts, or the empty text.
std::string_view BlockTypeOf(std::string_view key) {
  for (std::string_view type : kBlockTypes) {
    if (key.size() == type.size() + 1 && key.starts_with(type) && key.back() == ':') return type;
  }
  return {};
}

// Turns a block type into its element name in place: "ElevationVolume", or
// the first letter upper-case and the rest lower-case ("Polygon", "Terrain").
void MakeElementName(std::string& blockType) {
  if (blockType == "ELEVATIONVOLUME") {
    blockType = "ElevationVolume";
    return;
  }
  for (size_t i = 0; i < blockType.size(); ++i) {
    char& c = blockType[i];
    if (i == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (i > 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// The section key of a line, or the empty text for an empty line.
std::string_view SectionKeyOrEmpty(ExportLine& line) {
  return line.IsEmpty() ? std::string_view() : line.SectionKey();
}

}  // namespace

void clsConvertRASOutputToXML::ConvertStorageAreas(LineReader& input, LineWriter& output) {
  ExportLine line;
  std::string block_type;
  // The storage area that the following blocks belong to. The document has
  // no element for it: blocks are written ungrouped, in input order.
  std::string storage_area_id;
  output.WriteLine("<StorageAreas>");
  line.Read(input);
  std::string_view key;
  if (line.IsEmpty()) {
    // After an empty first line the next line is matched by its whole line
    // key, so a block start line with text after its colon is not one.
    line.Read(input);
    key = line.Key();
  } else {
    key = line.SectionKey();
  }
  while (key != "ENDSTORAGEAREAS:") {
    if (std::string_view type = BlockTypeOf(key); !type.empty()) {
      block_type.assign(type);
      ConvertStorageArea(input, output, block_type);
    } else if (key == "SAID:" && line.IsKeyLine()) {
      storage_area_id.assign(line.FieldValue());
    }
    line.Read(input);
    key = SectionKeyOrEmpty(line);
  }
  output.WriteLine("</StorageAreas>");
}

void clsConvertRASOutputToXML::ConvertStorageArea(LineReader& input, LineWriter& output,
                                                  std::string& blockType) {
  ExportLine line;
  CommaFields fields;
  MakeElementName(blockType);
  const bool polygon = blockType == "Polygon";
  const bool terrain = blockType == "Terrain";
  // The rows of an elevation-volume table are no vertices: all their fields
  // are needed.
  const bool missing_as_empty = MissingAsEmpty() && (polygon || terrain);
  output.Line("<", blockType, ">");
  if (polygon) output.WriteLine("<Part>");
  // Every line but the end line is a point line here, colon or not.
  for (line.Read(input); !line.KeyIs("END:"); line.Read(input)) {
    if (missing_as_empty && line.IsEmpty()) continue;
    fields.Split(line.Text());
    if (terrain) {
      output.Line("<Point X=\"", XmlAttr{fields.Vertex(1, missing_as_empty)}, "\" Y=\"",
                  XmlAttr{fields.Vertex(2, missing_as_empty)}, "\" Z=\"",
                  XmlAttr{fields.Vertex(3, missing_as_empty)}, "\"/>");
    } else if (polygon) {
      output.Line("<Point X=\"", XmlAttr{fields.Vertex(1, missing_as_empty)}, "\" Y=\"",
                  XmlAttr{fields.Vertex(2, missing_as_empty)}, "\"/>");
    } else {
      output.Line("<Point Elevation=\"", XmlAttr{fields[1]}, "\" Vol=\"", XmlAttr{fields[2]}, "\"/>");
    }
  }
  if (polygon) output.WriteLine("</Part>");
  output.Line("</", blockType, ">");
}
