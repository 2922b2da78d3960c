// The bounds section: the limits of each profile as polygons.
#include "converter/LineGrammar.h"
#include "converter/LineReader.h"
#include "converter/LineWriter.h"
#include "converter/clsConvertRASOutputToXML.h"

namespace {

void ClosePolygon(LineWriter& output) {
  output.WriteLine("</Part>");
  output.WriteLine("</Polygon>");
}

}  // namespace

void clsConvertRASOutputToXML::ConvertBounds(LineReader& input, LineWriter& output) {
  ExportLine line;
  output.WriteLine("<Boundaries>");
  for (line.Read(input); line.Key() != "ENDBOUNDS:"; line.Read(input)) {
    if (line.Key() == "PROFILELIMITS:") ConvertProfileLimits(input, output);
  }
  output.WriteLine("</Boundaries>");
}

// A block is expected to hold one profile line ahead of its polygons. Each
// profile line opens a Polygons element, closing the one an earlier profile
// line of the block opened; the block end closes only an open one. So a block
// without a profile line, or with several, still gives a well-formed document.
void clsConvertRASOutputToXML::ConvertProfileLimits(LineReader& input, LineWriter& output) {
  ExportLine line;
  CommaFields fields;
  bool polygon_open = false;
  bool polygons_open = false;
  const bool missing_as_empty = MissingAsEmpty();
  output.WriteLine("<ProfileLimits>");
  for (line.Read(input); !line.KeyIs("END:"); line.Read(input)) {
    if (line.IsPointLine()) {
      if (!polygon_open || (missing_as_empty && line.IsEmpty())) continue;
      fields.Split(line.Text());
      output.Line("<Point X=\"", XmlAttr{fields.Vertex(1, missing_as_empty)}, "\" Y=\"",
                  XmlAttr{fields.Vertex(2, missing_as_empty)}, "\"/>");
      continue;
    }
    // Every key line ends the polygon, known key or not.
    if (polygon_open) ClosePolygon(output);
    polygon_open = false;
    std::string_view name = line.FieldName();
    if (name == "POLYGON") {
      output.WriteLine("<Polygon>");
      output.WriteLine("<Part>");
      polygon_open = true;
    } else if (name == "PROFILEID") {
      std::string_view profile = line.FieldValue();
      if (polygons_open) output.WriteLine("</Polygons>");
      output.Line("<Profile ID=\"", XmlAttr{LookupProfileID(profile)}, "\" Alias=\"",
                  XmlAttr{MakeAlias(profile)}, "\" Description=\"", XmlAttr{profile}, "\"/>");
      output.WriteLine("<Polygons>");
      polygons_open = true;
    }
  }
  if (polygon_open) ClosePolygon(output);
  if (polygons_open) output.WriteLine("</Polygons>");
  output.WriteLine("</ProfileLimits>");
}
