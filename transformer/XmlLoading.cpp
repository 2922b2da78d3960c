#include "transformer/XmlLoading.h"

#include <libxml/SAX2.h>
#include <libxml/tree.h>
#include <libxml/uri.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "common/FileDescriptor.h"
#include "common/RunTimeError.h"
#include "transformer/EntityBudget.h"
#include "transformer/ExternalDtd.h"
#include "transformer/JobScope.h"
#include "transformer/LocalFile.h"
#include "transformer/XmlErrors.h"

namespace {

const char kMsxslNamespace[] = "urn:schemas-microsoft-com:xslt";

bool IsBlank(const xmlChar* text) {
  if (text == nullptr) return true;
  for (; *text; ++text) {
    if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') return false;
  }
  return true;
}

// xml:space on `element`: 1 preserve, 0 default, -1 not given (inherit).
int SpaceAttribute(xmlNodePtr element) {
  xmlChar* value = xmlGetNsProp(element, BAD_CAST "space", XML_XML_NAMESPACE);
  if (value == nullptr) return -1;
  int result = -1;
  if (xmlStrEqual(value, BAD_CAST "preserve")) result = 1;
  if (xmlStrEqual(value, BAD_CAST "default")) result = 0;
  xmlFree(value);
  return result;
}

// The parser's depth limit keeps this recursion shallow.
void DropBlankChildren(xmlNodePtr parent, bool preserve) {
  xmlNodePtr child = parent->children;
  while (child != nullptr) {
    xmlNodePtr next = child->next;
    if (child->type == XML_TEXT_NODE && !preserve && IsBlank(child->content)) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    } else if (child->type == XML_ELEMENT_NODE) {
      int space = SpaceAttribute(child);
      DropBlankChildren(child, space == -1 ? preserve : space == 1);
    }
    child = next;
  }
}

// Blank text is dropped while the document is parsed, as soon as it is
// complete (when an element, an end tag, a comment or a processing
// instruction follows it), so that the tree of a large document never holds
// the line ends between its elements. Only in the document itself, not in
// entity content parsed on its own (depth > 0), whose place in the tree is
// not known yet. DropBlankText's pass after parsing remains the rule.
void DropCompletedBlankText(void* context) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  xmlNodePtr parent = parser->node;
  if (parent == nullptr || parser->depth != 0) return;
  xmlNodePtr last = parent->last;
  if (last == nullptr || last->type != XML_TEXT_NODE || !IsBlank(last->content)) return;
  if (xmlNodeGetSpacePreserve(parent) == 1) return;
  xmlUnlinkNode(last);
  xmlFreeNode(last);
  // The parser appends text in place to its last text node; it must not.
  parser->nodelen = parser->nodemem = 0;
}

void StartElementDroppingBlanks(void* context, const xmlChar* localname, const xmlChar* prefix,
                                const xmlChar* uri, int nb_namespaces, const xmlChar** namespaces,
                                int nb_attributes, int nb_defaulted, const xmlChar** attributes) {
  DropCompletedBlankText(context);
  xmlSAX2StartElementNs(context, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes,
                        nb_defaulted, attributes);
}

void EndElementDroppingBlanks(void* context, const xmlChar* localname, const xmlChar* prefix,
                              const xmlChar* uri) {
  DropCompletedBlankText(context);
  xmlSAX2EndElementNs(context, localname, prefix, uri);
}

void CommentDroppingBlanks(void* context, const xmlChar* value) {
  DropCompletedBlankText(context);
  xmlSAX2Comment(context, value);
}

void ProcessingInstructionDroppingBlanks(void* context, const xmlChar* target,
                                         const xmlChar* data) {
  DropCompletedBlankText(context);
  xmlSAX2ProcessingInstruction(context, target, data);
}

void DropBlankTextWhileParsing(xmlParserCtxtPtr parser) {
  xmlSAXHandlerPtr sax = parser->sax;
  sax->startElementNs = StartElementDroppingBlanks;
  sax->endElementNs = EndElementDroppingBlanks;
  sax->comment = CommentDroppingBlanks;
  sax->processingInstruction = ProcessingInstructionDroppingBlanks;
}

std::optional<std::string> UnescapedPath(const char* escaped) {
  char* path = xmlURIUnescapeString(escaped, 0, nullptr);
  if (path == nullptr) return std::nullopt;
  std::string result(path);
  xmlFree(path);
  return result;
}

// The open file that the parser reads, closed when parsing is over.
struct FileSource {
  int fd;
  int read_error = 0;
  size_t bytes_read = 0;
  ~FileSource() { ::close(fd); }
};

int CloseFileSource(void* context) {
  delete static_cast<FileSource*>(context);
  return 0;
}

int ReadFromFile(void* context, char* buffer, int length) {
  auto* source = static_cast<FileSource*>(context);
  for (;;) {
    ssize_t got = ::read(source->fd, buffer, static_cast<size_t>(length));
    if (got >= 0) {
      source->bytes_read += static_cast<size_t>(got);
      return static_cast<int>(got);
    }
    if (errno == EINTR) continue;
    source->read_error = errno;
    return -1;
  }
}

}  // namespace

xmlDocPtr ParseLocalFile(const std::string& name, xmlDictPtr dict, BlankText blank_text) {
  const LoadSettings settings = JobScope::CurrentSettings();
  // Data documents are only read once parsed: short texts (most attribute
  // values) are kept inside their nodes. Stylesheets are changed as they are
  // compiled, so they never are.
  const int compact = blank_text == BlankText::kDrop ? XML_PARSE_COMPACT : 0;
  if (settings.keep_whitespace) blank_text = BlankText::kKeep;
  size_t size = 0;
  // "-" is standard input (a source given as xsltproc users give it).
  FileSource source{name == kStandardStream
                        ? FileDescriptor::Standard(0, "standard input").Release()
                        : OpenLocalFile(name, size)};
  // What this parse reports is handed on to the caller's collector; the
  // entities it meets without a declaration are its own.
  XmlErrorCollector errors(XmlErrorCollector::Nesting::kForward);
  if (size > static_cast<size_t>(INT32_MAX)) {
    errors.Add(name + ": file too large");
    return nullptr;
  }
  xmlParserCtxtPtr parser = xmlNewParserCtxt();
  if (parser == nullptr) throw std::bad_alloc();
  if (dict != nullptr) {
    // Stylesheet modules must share the names of the stylesheet that loads them.
    if (parser->dict != nullptr) xmlDictFree(parser->dict);
    parser->dict = dict;
    xmlDictReference(dict);
  }
  if (blank_text == BlankText::kDrop) DropBlankTextWhileParsing(parser);
  const int options = kParseOptions | compact | (settings.load_dtd ? XML_PARSE_DTDLOAD : 0);
  // Read piece by piece: the text of a large document is never held whole.
  xmlDocPtr doc;
  {
    EntityBudget budget(parser, name, &source.bytes_read);
    doc = xmlCtxtReadIO(parser, ReadFromFile, nullptr, &source, name.c_str(), nullptr, options);
    if (!budget.Refusal().empty()) {
      if (doc != nullptr) xmlFreeDoc(std::exchange(doc, nullptr));
      errors.Take();  // what the stopped parser said after the refusal
      errors.Add(budget.Refusal(), XML_ERR_ENTITY_LOOP);
    }
  }
  xmlFreeParserCtxt(parser);
  if (source.read_error != 0) {
    if (doc != nullptr) xmlFreeDoc(doc);
    throw RunTimeError::DeviceIOError(name, "read failed");
  }
  if (doc != nullptr && settings.load_dtd && !errors.UndeclaredEntities().empty()) {
    // The DTD was asked for but could not be read (or does not declare it).
    const auto& use = errors.UndeclaredEntities().front();
    std::string loss =
        name + " line " + std::to_string(use.line) + ": entity '" + use.name + "' is not declared";
    const std::string dtd = ExternalDtdName(doc);
    if (!dtd.empty()) loss += ": the external DTD '" + dtd + "' could not be read or lacks it";
    xmlFreeDoc(doc);
    errors.Add(std::move(loss), XML_WAR_UNDECLARED_ENTITY);
    return nullptr;
  }
  if (doc != nullptr && !settings.load_dtd) {
    std::string loss = LossWithoutExternalDtd(doc, name, errors.UndeclaredEntities());
    if (!loss.empty()) {
      xmlFreeDoc(doc);
      errors.Take();  // the refusal of the DTD itself: the loss says more
      errors.Add(std::move(loss), XML_WAR_UNDECLARED_ENTITY);
      return nullptr;
    }
  }
  if (doc != nullptr && blank_text == BlankText::kDrop) DropBlankText(doc);
  return doc;
}

xmlParserInputPtr LocalFileInput(const std::string& path, xmlParserCtxtPtr parser) {
  try {
    size_t size = 0;
    auto* source = new FileSource{OpenLocalFile(path, size)};
    xmlParserInputBufferPtr buffer =
        xmlParserInputBufferCreateIO(ReadFromFile, CloseFileSource, source, XML_CHAR_ENCODING_NONE);
    if (buffer == nullptr) {
      delete source;
      return nullptr;
    }
    xmlParserInputPtr input = xmlNewIOInputStream(parser, buffer, XML_CHAR_ENCODING_NONE);
    if (input == nullptr) {
      xmlFreeParserInputBuffer(buffer);
      return nullptr;
    }
    // Relative names inside the DTD are taken from its own folder.
    input->filename = reinterpret_cast<char*>(xmlStrdup(BAD_CAST path.c_str()));
    return input;
  } catch (const RunTimeError& error) {
    if (auto* collector = XmlErrorCollector::Current()) collector->Add(error.Description());
  }
  return nullptr;
}

void DropBlankText(xmlDocPtr doc) {
  if (doc != nullptr) DropBlankChildren(reinterpret_cast<xmlNodePtr>(doc), false);
}

void RecordScriptElements(xmlDocPtr stylesheet) {
  JobScope* scope = JobScope::Current();
  xmlNodePtr root = xmlDocGetRootElement(stylesheet);
  if (root == nullptr || scope == nullptr) return;
  for (xmlNodePtr child = root->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || child->ns == nullptr ||
        !xmlStrEqual(child->ns->href, BAD_CAST kMsxslNamespace) ||
        !xmlStrEqual(child->name, BAD_CAST "script")) {
      continue;
    }
    std::string place;
    if (child->doc != nullptr && child->doc->URL != nullptr) {
      place = reinterpret_cast<const char*>(child->doc->URL);
      place += " line " + std::to_string(xmlGetLineNo(child));
    }
    xmlChar* prefix = xmlGetNoNsProp(child, BAD_CAST "implements-prefix");
    xmlNsPtr ns = prefix != nullptr ? xmlSearchNs(child->doc, child, prefix) : nullptr;
    // A script without a bound prefix declares no function; it is still never run.
    scope->AddScript(ns != nullptr ? reinterpret_cast<const char*>(ns->href) : "",
                     {prefix != nullptr ? reinterpret_cast<const char*>(prefix) : "", place});
    xmlFree(prefix);
  }
}

std::string ScriptRefusal(const std::string& function, const std::string& place) {
  std::string text;
  if (!place.empty()) text = place + ": ";
  text += "the function " + function +
          " is defined by a script element (urn:schemas-microsoft-com:xslt); scripts are never "
          "run";
  return text;
}

std::optional<std::string> LocalPathOfUri(const char* uri) {
  if (uri == nullptr || *uri == '\0') return std::nullopt;
  xmlURIPtr parsed = xmlParseURI(uri);
  if (parsed == nullptr) {
    // Not a URI at all (a name with blanks, say): a plain local path.
    return std::string(uri);
  }
  std::optional<std::string> path;
  const char* scheme = parsed->scheme;
  if (scheme == nullptr) {
    path = std::string(uri);
  } else if (std::strlen(scheme) == 1) {
    path = std::string(uri);  // a drive letter ("C:/data/a.xml"), not a scheme
  } else if (xmlStrcasecmp(BAD_CAST scheme, BAD_CAST "file") == 0 &&
             (parsed->server == nullptr || *parsed->server == '\0' ||
              xmlStrcasecmp(BAD_CAST parsed->server, BAD_CAST "localhost") == 0) &&
             parsed->path != nullptr) {
    path = std::string(parsed->path);  // xmlParseURI has unescaped it
  }
  const bool plain = scheme == nullptr;
  xmlFreeURI(parsed);
  if (path && plain && path->find('%') != std::string::npos && ::access(path->c_str(), F_OK) != 0) {
    // libxslt escapes names it builds from a base URI ("a b.xml" -> "a%20b.xml").
    if (auto unescaped = UnescapedPath(path->c_str())) path = unescaped;
  }
  return path;
}
