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
constexpr int kParseOptions = XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_NOCDATA |
                              XML_PARSE_NONET;

enum class BlankText {
  kDrop,  // data documents: whitespace-only text nodes go, except under xml:space="preserve"
  kKeep,  // stylesheets: XSLT's own stripping rules apply (xsl:text keeps its blanks)
};

// Parses the local file `name` (no URL) into a new document using `dict` for
// its names when `dict` is not null. Returns null when the text is not
// well-formed; the parser's messages go to the current XmlErrorCollector.
// Throws RunTimeError when the file cannot be read.
xmlDocPtr ParseLocalFile(const std::string& name, xmlDictPtr dict, BlankText blank_text);

// Removes whitespace-only text nodes, keeping those where xml:space="preserve"
// is in force.
void DropBlankText(xmlDocPtr doc);

// The first top-level script element of the namespace
// urn:schemas-microsoft-com:xslt in a stylesheet, or null.
xmlNodePtr FindScriptElement(xmlDocPtr stylesheet);
// The message for such an element: file, line and why it is not run.
std::string ScriptRefusal(xmlNodePtr script);

// The local file name that `uri` names: a plain path, or a file: URI without
// a host (or with host localhost). Nothing for any other scheme.
std::optional<std::string> LocalPathOfUri(const char* uri);
