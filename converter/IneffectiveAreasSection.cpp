// The ineffective-areas section: each area's identifier and polygon.
#include "converter/LineGrammar.h"
#include "converter/LineReader.h"
#include "converter/LineWriter.h"
#include "converter/clsConvertRASOutputToXML.h"

void clsConvertRASOutputToXML::ConvertIneffectiveAreas(LineReader& input, LineWriter& output) {
  ExportLine line;
  // The identifier line precedes its polygons and stays in force for every
  // later polygon of the section until the next identifier line.
  std::string ineffective_id;
  output.WriteLine("<IneffectiveAreas>");
  // An empty line at section level, the first one included, has no section
  // key: a missing-field failure.
  for (line.Read(input); line.SectionKey() != "ENDINEFFECTIVEAREAS:"; line.Read(input)) {
    std::string_view key = line.SectionKey();
    if (key == "POLYGON:") {
      ConvertIneffectiveArea(input, output, ineffective_id);
    } else if (key == "INEFFECTIVEID:") {
      ineffective_id.assign(line.FieldValue());
    }
  }
  output.WriteLine("</IneffectiveAreas>");
}

void clsConvertRASOutputToXML::ConvertIneffectiveArea(LineReader& input, LineWriter& output,
                                                      const std::string& ineffectiveID) {
  ExportLine line;
  CommaFields fields;
  const bool missing_as_empty = MissingAsEmpty();
  output.WriteLine("<IneffectiveArea>");
  output.Line("<IneffectiveID>", XmlText{TrimBlanks(ineffectiveID)}, "</IneffectiveID>");
  output.WriteLine("<Polygon>");
  output.WriteLine("<Part>");
  for (line.Read(input); !line.KeyIs("END:"); line.Read(input)) {
    if (line.IsKeyLine() || (missing_as_empty && line.IsEmpty())) continue;
    fields.Split(line.Text());
    output.Line("<Point X=\"", XmlAttr{fields.Vertex(1, missing_as_empty)}, "\" Y=\"",
                XmlAttr{fields.Vertex(2, missing_as_empty)}, "\"/>");
  }
  output.WriteLine("</Part>");
  output.WriteLine("</Polygon>");
  output.WriteLine("</IneffectiveArea>");
}
