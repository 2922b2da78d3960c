// The levees section: each levee's identifier and surface line.
#include "converter/LineGrammar.h"
#include "converter/LineReader.h"
#include "converter/LineWriter.h"
#include "converter/clsConvertRASOutputToXML.h"

void clsConvertRASOutputToXML::ConvertLevees(LineReader& input, LineWriter& output) {
  ExportLine line;
  // The identifier line precedes its surface lines and stays in force for
  // every later levee of the section until the next identifier line.
  std::string levee_id;
  output.WriteLine("<Levees>");
  line.Read(input);
  // An empty first line ends the section element at once; the driver then
  // skips the section's remaining lines.
  if (!line.IsEmpty()) {
    // A later empty line has no section key: a missing-field failure.
    for (; line.SectionKey() != "ENDLEVEES:"; line.Read(input)) {
      std::string_view key = line.SectionKey();
      if (key == "SURFACELINE:") {
        ConvertLevee(input, output, levee_id);
      } else if (key == "LEVEEID:") {
        levee_id.assign(line.FieldValue());
      }
    }
  }
  output.WriteLine("</Levees>");
}

void clsConvertRASOutputToXML::ConvertLevee(LineReader& input, LineWriter& output,
                                            const std::string& leveeID) {
  ExportLine line;
  CommaFields fields;
  const bool missing_as_empty = MissingAsEmpty();
  output.WriteLine("<Levee>");
  output.Line("<LeveeID>", XmlText{TrimBlanks(leveeID)}, "</LeveeID>");
  output.WriteLine("<SurfaceLine>");
  output.WriteLine("<Part>");
  for (line.Read(input); !line.KeyIs("END:"); line.Read(input)) {
    if (line.IsKeyLine() || (missing_as_empty && line.IsEmpty())) continue;
    fields.Split(line.Text());
    output.Line("<Point X=\"", XmlAttr{fields.Vertex(1, missing_as_empty)}, "\" Y=\"",
                XmlAttr{fields.Vertex(2, missing_as_empty)}, "\" Z=\"",
                XmlAttr{fields.Vertex(3, missing_as_empty)}, "\"/>");
  }
  output.WriteLine("</Part>");
  output.WriteLine("</SurfaceLine>");
  output.WriteLine("</Levee>");
}
