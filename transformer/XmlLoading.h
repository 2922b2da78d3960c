// How every XML document of the transformer is read: only local files, with
// the safe parse options, and with the blank text between elements dropped.
#pragma once

#include <libxml/parser.h>

#include <optional>
#include <string>

// Internal entities are expanded (XSLT needs them); network access is off;
// XML_PARSE_HUGE is never set, so the parser's size, depth and
// entity-amplification limits stay in force. External entities and DTDs are
// refused by the entity loader that EnsureXmlLayer installs.
constexpr int kParseOptions =
    XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_NOCDATA | XML_PARSE_NONET;

enum class BlankText {
  // Data documents: whitespace-only text nodes go, except under
  // xml:space="preserve" (or when the job keeps them); short texts are stored
  // inside their nodes (XML_PARSE_COMPACT), as nothing changes a data
  // document's texts once it is parsed.
  kDrop,
  kKeep,  // stylesheets: XSLT's own stripping rules apply (xsl:text keeps its blanks)
};

// The name of the standard streams: standard input as a document to parse,
// standard output as a target.
inline constexpr char kStandardStream[] = "-";

// Parses the local file `name` (no URL; "-" is standard input) into a new document using `dict` for
// its names when `dict` is not null, with the current job's settings
// (JobScope): local external DTDs are read when it asks for them, and blank
// text is kept when it asks for that. Returns null when the text is not
// well-formed, or when the document uses an entity, a default attribute or an
// ID that only its unread external DTD gives (silent data loss otherwise); the
// messages go to the current XmlErrorCollector. Throws RunTimeError when the
// file cannot be read.
xmlDocPtr ParseLocalFile(const std::string& name, xmlDictPtr dict, BlankText blank_text);

// An input for the parser that reads the local file `path` (for external DTDs
// and their parameter entities when local DTDs are read), or null with a
// message to the current XmlErrorCollector.
xmlParserInputPtr LocalFileInput(const std::string& path, xmlParserCtxtPtr parser);

// Removes whitespace-only text nodes, keeping those where xml:space="preserve"
// is in force.
void DropBlankText(xmlDocPtr doc);

// Notes the top-level script elements of the namespace
// urn:schemas-microsoft-com:xslt in a stylesheet (or module) in the current
// JobScope: their code is never run and their functions are not available.
void RecordScriptElements(xmlDocPtr stylesheet);
// The message for a call of a function of such an element: its name, file and
// line, and why it is not run.
std::string ScriptRefusal(const std::string& function, const std::string& place);

// The local file name that `uri` names: a plain path, or a file: URI without
// a host (or with host localhost). Nothing for any other scheme.
std::optional<std::string> LocalPathOfUri(const char* uri);
