// The stream-network section: end points and reaches with their center lines.
#include "converter/LineGrammar.h"
#include "converter/LineReader.h"
#include "converter/LineWriter.h"
#include "converter/clsConvertRASOutputToXML.h"

namespace {

constexpr std::string_view kEndPointMarker = "ENDPOINT:";

// Closes in the reverse of the order in which ConvertReach opens the two elements; the caller
// tracks whether they are open.
void CloseCenterLine(LineWriter& output) {
  output.WriteLine("</Part>");
  output.WriteLine("</CenterLine>");
}

// <{tag}>{value}</{tag}> for the reach's identifier lines.
void WriteValueElement(LineWriter& output, std::string_view tag, std::string_view value) {
  // Only the value is escaped, so "A&B" is written as "A&amp;B"; the tag goes out as it stands and
  // must already be a valid element name.
  output.Line("<", tag, ">", XmlText{value}, "</", tag, ">");
}

}  // namespace

void clsConvertRASOutputToXML::ConvertStreamNetwork(LineReader& input, LineWriter& output) {
  ExportLine line;
  CommaFields fields;
  const bool missing_as_empty = MissingAsEmpty();
  output.WriteLine("<StreamNetwork>");
  for (line.Read(input); line.Key() != "ENDSTREAMNETWORK:"; line.Read(input)) {
    // The whole line key must match, so a REACH: line with text after its colon starts no reach.
    if (line.Key() == "REACH:") {
      ConvertReach(input, output);
    } else if (line.Text().find(kEndPointMarker) != std::string_view::npos) {
      // The marker is found in exact capitals anywhere in the line; the
      // values are those between the line's first and second colon.
      fields.Split(line.FieldValue());
      output.Line("<EndPoint X=\"", XmlAttr{fields.Vertex(1, missing_as_empty)}, "\" Y=\"",
                  XmlAttr{fields.Vertex(2, missing_as_empty)}, "\" Z=\"",
                  XmlAttr{fields.Vertex(3, missing_as_empty)}, "\" ID=\"",
                  XmlAttr{fields.Vertex(4, missing_as_empty)}, "\"/>");
    }
  }
  output.WriteLine("</StreamNetwork>");
}

// Starts after the REACH: line and consumes input through END:, so the caller's next read gets the
// line that follows the reach.
void clsConvertRASOutputToXML::ConvertReach(LineReader& input, LineWriter& output) {
  ExportLine line;
  CommaFields fields;
  bool center_line_open = false;
  const bool missing_as_empty = MissingAsEmpty();
  output.WriteLine("<Reach>");
  for (line.Read(input); !line.KeyIs("END:"); line.Read(input)) {
    if (line.IsPointLine()) {
      // Points count only under an open center line; those before CENTERLINE or after another key
      // line are dropped.
      if (!center_line_open || (missing_as_empty && line.IsEmpty())) continue;
      fields.Split(line.Text());
      output.Line("<Point X=\"", XmlAttr{fields.Vertex(1, missing_as_empty)}, "\" Y=\"",
                  XmlAttr{fields.Vertex(2, missing_as_empty)}, "\" Z=\"",
                  XmlAttr{fields.Vertex(3, missing_as_empty)}, "\" Station=\"",
                  XmlAttr{fields.Vertex(4, missing_as_empty)}, "\"/>");
      continue;
    }
    // Every key line ends the center line, known key or not.
    if (center_line_open) CloseCenterLine(output);
    // Without this reset, later point lines would be written outside a Part and the closing tags
    // would be repeated.
    center_line_open = false;
    std::string_view name = line.FieldName();
    if (name == "STREAMID") {
      WriteValueElement(output, "StreamID", line.FieldValue());
    } else if (name == "REACHID") {
      WriteValueElement(output, "ReachID", line.FieldValue());
    } else if (name == "FROMPOINT") {
      WriteValueElement(output, "FromPoint", line.FieldValue());
    } else if (name == "TOPOINT") {
      WriteValueElement(output, "ToPoint", line.FieldValue());
    } else if (name == "CENTERLINE") {
      output.WriteLine("<CenterLine>");
      output.WriteLine("<Part>");
      // The previous center line was closed above, so a second CENTERLINE starts a sibling
      // element, not a nested one.
      center_line_open = true;
    }
  }
  // END: leaves the loop before the close in its body, so a center line that runs up to END: is
  // closed here.
  if (center_line_open) CloseCenterLine(output);
  output.WriteLine("</Reach>");
}
