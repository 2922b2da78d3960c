// The converter: turns one GIS export file of the river model into one XML
// document whose root element is RIZ2ARO.
//
// ConvertToXMLFormat reads the export file once, front to back; each section
// start line hands both streams to that section's reader, which consumes the
// section up to and including its end line and writes the section's element.
// The converter handles no errors: every failure ends the conversion at once
// and reaches the caller as a RunTimeError. A file without any section start
// line is such a failure, not an empty document.
//
// The profile registry (identifier -> profile name, in registration order) is
// filled by header sections and read by cross sections and bounds. It outlives
// a conversion: only Reset() clears it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "converter/DocumentSink.h"
#include "converter/OrderedDictionary.h"

class FileDescriptor;

class LineReader;
class LineWriter;

class clsConvertRASOutputToXML {
 public:
  clsConvertRASOutputToXML() = default;
  clsConvertRASOutputToXML(const clsConvertRASOutputToXML&) = delete;
  clsConvertRASOutputToXML& operator=(const clsConvertRASOutputToXML&) = delete;

  // Empties the profile registry and restarts numbering at "P001".
  void Reset();

  // Converts `strInFileName` into `strOutFileName`, which is written beside
  // and takes the old file's place only when the whole document is written.
  // Throws RunTimeError: the file errors of either file, 52 when the output
  // names the input file itself and 58 when an existing output is not one of
  // the converter's documents (both checked before anything is opened for
  // writing), and whatever the export file's content raises, with its line.
  // On failure the old output stays as it was; the lines written before an
  // error in the export file are kept as OUTPUT.partial (the error says so),
  // while a failed write or a file without sections leaves nothing behind.
  // The name "-" (kStandardStream) is standard input as `strInFileName` and
  // standard output as `strOutFileName` (written directly, named "standard
  // output"); a named pipe as input is waited on until its writer comes,
  // with a word on stderr.
  void ConvertToXMLFormat(const std::string& strInFileName, const std::string& strOutFileName);

  // The name of the standard streams: "-".
  static constexpr const char* kStandardStream = "-";

  // Converts `strInFileName` as ConvertToXMLFormat does, but hands the
  // document to `sink` piece by piece as it is written (the same bytes, no
  // file), for readers that take the document as a stream. Throws as
  // ConvertToXMLFormat, the export file's errors with their line; whatever
  // `sink` throws ends the conversion and reaches the caller unchanged. After
  // a failure the sink gets nothing more.
  void ConvertToXMLSink(const std::string& strInFileName, DocumentSink& sink);
  // The same for an input already open: `file`, which the converter takes
  // over and closes, after `first_bytes` (at most 256 KiB) that the caller
  // already read from it (standard input, which cannot be read twice). `name`
  // names it in messages and line contexts.
  void ConvertToXMLSink(FileDescriptor file, const std::string& name,
                        std::string_view first_bytes, DocumentSink& sink);

  // The conversion of open streams: the document frame and the section loop.
  // Writes nothing and throws NoExportSection (62) when no section start line
  // is found. ConvertToXMLFormat uses it; tests drive it over memory.
  void ConvertStream(LineReader& input, LineWriter& output);

  // How a vertex (a point line of a center line, cut line, surface line,
  // polygon or terrain block; an end point) with fewer fields than its
  // element has is taken.
  enum class VertexFields {
    // The export's own form: a field past the last is a missing field.
    kAllRequired,
    // Files of other programs in the same grammar, whose vertices may lack
    // their last fields or give them as NULL ("x, y, NULL"): such a field is
    // written empty, so that readers of the document take it as no value,
    // and an empty line in a list of vertices is skipped.
    kMissingAsEmpty,
  };
  // kAllRequired unless set; kept for later conversions with the object.
  void SetVertexFields(VertexFields mode) { m_vertexFields = mode; }

  // Read access for tests and callers that show the registered profiles.
  const OrderedDictionary& Profiles() const { return m_colProfiles; }

 private:
  friend class ConverterTestAccess;

  // Text without its tabs, blanks, "-" and "#"; letters keep their case.
  // Throws Overflow past ReplaceString's 16-bit limits (tabs in long texts).
  static std::string NormalizeKey(std::string_view text);

  // Profile registry.
  // Short alias of a profile name: tabs removed, blanks, "-" and "#" made "_",
  // cut to 10 characters, trailing "_" removed.
  static std::string MakeAlias(std::string_view name);
  // "P001", "P002", ...; throws Overflow once the counter stands at 32767.
  std::string NextProfileID();
  // Identifier registered for `name` (exact comparison), or the empty text.
  std::string LookupProfileID(std::string_view name) const;

  // Section readers. Each is called after its section start line was read,
  // reads up to and including its end line, and writes its element.

  // Header: writes Header and registers the profile names of its list in
  // m_colProfiles. Throws MissingField (a blank line, a line without ":", a
  // drive line without its path), TypeMismatch (the number of profiles),
  // Overflow (a path separator past 32767 characters) and InputPastEndOfFile.
  void ConvertHeader(LineReader& input, LineWriter& output);
  // The names after "PROFILE NAMES:", `number_of_profiles` of them (a text
  // converted here; TypeMismatch when it is none): registers and writes them.
  void ConvertProfileNames(LineReader& input, LineWriter& output,
                           const std::string& number_of_profiles);
  // Cross sections: writes CrossSections with one CrossSection per block up
  // to "END CROSS-SECTIONS:". A block reads up to its "END:" line; its
  // per-profile results are tied to the profiles registered by the header.
  // Throws MissingField for short point lines and value lists, and
  // InputPastEndOfFile.
  void ConvertCrossSections(LineReader& input, LineWriter& output);
  void ConvertCrossSection(LineReader& input, LineWriter& output);

  // Stream network: reads up to "END STREAM NETWORK:"; writes StreamNetwork
  // with EndPoint lines (an "ENDPOINT:" anywhere in the line, in capitals) and
  // Reach elements. ConvertReach reads one "REACH:" block up to its "END:".
  // Throws MissingField for an end point or center-line point of fewer than
  // four fields (unless m_vertexFields lets them be), InputPastEndOfFile
  // when an end line is missing.
  void ConvertStreamNetwork(LineReader& input, LineWriter& output);
  void ConvertReach(LineReader& input, LineWriter& output);
  // Bounds: reads up to "END BOUNDS:"; writes Boundaries with a ProfileLimits
  // element per "PROFILE LIMITS:" block (up to its "END:"), naming the profile
  // by its registered identifier (empty when not registered) and alias. Reads
  // the registry only. Throws MissingField for a polygon point of one field.
  void ConvertBounds(LineReader& input, LineWriter& output);
  void ConvertProfileLimits(LineReader& input, LineWriter& output);
  // Levees: reads up to the line whose section key is "ENDLEVEES:" (or only
  // one line when the first line is empty); writes Levees with a Levee per
  // "SURFACE LINE:" block, carrying the last "LEVEE ID:" value. Throws
  // MissingField for a later empty line or a point of fewer than three fields.
  void ConvertLevees(LineReader& input, LineWriter& output);
  void ConvertLevee(LineReader& input, LineWriter& output, const std::string& leveeID);
  // Ineffective areas: as levees, with "POLYGON:" blocks of X, Y points and
  // "INEFFECTIVE ID:" lines; every empty line at section level, the first one
  // included, throws MissingField.
  void ConvertIneffectiveAreas(LineReader& input, LineWriter& output);
  void ConvertIneffectiveArea(LineReader& input, LineWriter& output,
                              const std::string& ineffectiveID);
  // Storage areas: reads up to "END STORAGE AREAS:", skipping empty lines;
  // writes StorageAreas with a Polygon, ElevationVolume or Terrain element per
  // block. ConvertStorageArea turns `blockType` ("POLYGON", ...) into the
  // element name. Throws MissingField for a block line short of fields.
  void ConvertStorageAreas(LineReader& input, LineWriter& output);
  void ConvertStorageArea(LineReader& input, LineWriter& output, std::string& blockType);

  // The stream conversion into `sink`, with the line context on errors.
  void ConvertToSink(LineReader& input, DocumentSink& sink);

  using SectionReader = void (clsConvertRASOutputToXML::*)(LineReader&, LineWriter&);
  struct Section {
    std::string_view start_key;
    SectionReader reader;  // nullptr: recognised, nothing done
  };
  static const Section kSections[];

  // True in the mode kMissingAsEmpty.
  bool MissingAsEmpty() const { return m_vertexFields == VertexFields::kMissingAsEmpty; }

  OrderedDictionary m_colProfiles;
  int16_t m_profileCounter = 1;
  VertexFields m_vertexFields = VertexFields::kAllRequired;
};
