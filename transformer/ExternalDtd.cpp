/*
 * Tells whether a document parsed without its external DTD lost something by it, and words the
 * message if so. An undeclared entity settles the matter at once. Otherwise a DTD that is a
 * readable local file is parsed on the side, its ID and default-value attributes are collected,
 * those the internal subset also declares are dropped, and the element tree is searched for the
 * first use of the rest. An empty result means that no loss was found, which includes a DTD that
 * could not be looked at.
 */
#include "transformer/ExternalDtd.h"

#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/valid.h>

#include <unistd.h>

#include <filesystem>
#include <optional>

#include "common/RunTimeError.h"
#include "transformer/LocalFile.h"
#include "transformer/XmlLoading.h"

namespace {

const char kHint[] =
    "; DTDs are not read (use --load-dtd, or LOADDTD=\"1\" on the job, to read a local DTD)";

// An attribute declaration of the DTD that a document may rely on.
struct Declaration {
  std::string element;  // qualified names as written in the DTD
  std::string attribute;
  // At least one of the two flags is set. They matter in opposite cases: a default when the
  // attribute is absent, an ID when it is present.
  bool is_id;
  bool has_default;
};

std::string QualifiedName(const xmlChar* prefix, const xmlChar* name) {
  std::string text;
  if (prefix != nullptr) {
    text = reinterpret_cast<const char*>(prefix);
    text += ':';
  }
  if (name != nullptr) text += reinterpret_cast<const char*>(name);
  return text;
}

// Callback of xmlHashScan: `payload` is one attribute declaration, `data` the vector to fill. The
// strings are copied, so they outlive the DTD.
void CollectDeclaration(void* payload, void* data, const xmlChar*) {
  auto* attribute = static_cast<xmlAttributePtr>(payload);
  auto* found = static_cast<std::vector<Declaration>*>(data);
  const bool is_id = attribute->atype == XML_ATTRIBUTE_ID;
  const bool has_default = attribute->defaultValue != nullptr;
  if (!is_id && !has_default) return;
  found->push_back({reinterpret_cast<const char*>(attribute->elem),
                    QualifiedName(attribute->prefix, attribute->name), is_id, has_default});
}

// The local file the DTD's name points at, relative to the document's folder.
std::optional<std::string> LocalDtdPath(const std::string& dtd, const std::string& document) {
  std::optional<std::string> path = LocalPathOfUri(dtd.c_str());
  if (!path) return std::nullopt;
  std::filesystem::path p(*path);
  // With the document "in/a.xml", the DTD name "b.dtd" gives "in/b.dtd", whatever the working
  // directory.
  if (p.is_relative()) p = std::filesystem::path(document).parent_path() / p;
  return p.string();
}

// The declarations of the local DTD file `path` (nothing when it cannot be
// read). Its messages and refusals stay here: it is only looked at.
std::vector<Declaration> ReadDeclarations(const std::string& path) {
  std::vector<Declaration> found;
  XmlErrorCollector quiet;
  xmlDtdPtr dtd = nullptr;
  try {
    size_t size = 0;
    int fd = OpenLocalFile(path, size);
    xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateFd(fd, XML_CHAR_ENCODING_NONE);
    // Without a buffer nothing else holds the descriptor, so it is closed here.
    if (buffer == nullptr) {
      ::close(fd);
      return found;
    }
    // Freeing the buffer would otherwise close the descriptor too, and the close below would be a
    // second one.
    buffer->closecallback = nullptr;  // closed here
    dtd = xmlIOParseDTD(nullptr, buffer, XML_CHAR_ENCODING_NONE);  // frees the buffer
    ::close(fd);
  } catch (const RunTimeError&) {
    return found;
  }
  if (dtd == nullptr) return found;
  if (dtd->attributes != nullptr) {
    // The scan runs in hash order, not in the order of the DTD, so this decides which declaration
    // is named when one element relies on several.
    xmlHashScan(static_cast<xmlHashTablePtr>(dtd->attributes), CollectDeclaration, &found);
  }
  xmlFreeDtd(dtd);
  return found;
}

bool HasAttribute(xmlNodePtr element, const std::string& name) {
  for (xmlAttrPtr attribute = element->properties; attribute != nullptr;
       attribute = attribute->next) {
    const xmlChar* prefix = attribute->ns != nullptr ? attribute->ns->prefix : nullptr;
    if (QualifiedName(prefix, attribute->name) == name) return true;
  }
  // libxml2 keeps namespace declarations apart from `properties`, so the loop cannot find them.
  // Counting them as present keeps a default xmlns from being reported.
  return name == "xmlns" || name.rfind("xmlns:", 0) == 0;  // declarations are not attributes here
}

// The first element, in document order, that relies on a declaration.
std::string FirstReliance(xmlNodePtr node, const std::vector<Declaration>& declarations,
                          const std::string& where) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    const xmlChar* prefix = node->ns != nullptr ? node->ns->prefix : nullptr;
    // DTDs know no namespaces, so names are compared as prefix and name, not by URI.
    const std::string element = QualifiedName(prefix, node->name);
    for (const Declaration& d : declarations) {
      if (d.element != element) continue;
      const bool present = HasAttribute(node, d.attribute);
      const std::string at = where + " line " + std::to_string(xmlGetLineNo(node)) + ": ";
      // If the DTD gives attribute u of element a a default, <a/> relies on it and <a u="1"/> does
      // not.
      if (d.has_default && !present) {
        return at + "element '" + element + "' relies on the default value of its attribute '" +
               d.attribute + "'";
      }
      // Without the declaration the parser does not know the attribute as an ID, so a lookup by ID
      // would miss the element.
      if (d.is_id && present) {
        return at + "attribute '" + d.attribute + "' of element '" + element + "' is an ID";
      }
    }
    // An element is checked before its children, and these before its next sibling, which gives
    // document order. The recursion goes as deep as the elements nest.
    std::string inner = FirstReliance(node->children, declarations, where);
    if (!inner.empty()) return inner;
  }
  return {};
}

}  // namespace

// libxml2 keeps the identifiers of the DOCTYPE in the internal subset's node, even when the
// DOCTYPE declares nothing itself. The system identifier is preferred, as it can name a file.
std::string ExternalDtdName(xmlDocPtr doc) {
  if (doc == nullptr || doc->intSubset == nullptr) return {};
  const xmlDtd* subset = doc->intSubset;
  if (subset->SystemID != nullptr) return reinterpret_cast<const char*>(subset->SystemID);
  if (subset->ExternalID != nullptr) return reinterpret_cast<const char*>(subset->ExternalID);
  return {};
}

std::string LossWithoutExternalDtd(xmlDocPtr doc, const std::string& name,
                                   const std::vector<XmlErrorCollector::EntityUse>& undeclared) {
  const std::string dtd = ExternalDtdName(doc);
  // A name also proves that `doc` and its internal subset are not null, which the lookup further
  // down relies on.
  if (dtd.empty()) return {};
  if (!undeclared.empty()) {
    const auto& use = undeclared.front();
    return name + " line " + std::to_string(use.line) + ": entity '" + use.name +
           "' is declared in the external DTD '" + dtd + "'" + kHint;
  }
  std::optional<std::string> path = LocalDtdPath(dtd, name);
  if (!path) return {};
  std::vector<Declaration> declarations = ReadDeclarations(*path);
  if (declarations.empty()) return {};
  // Declarations of the internal subset are read: those give nothing away.
  std::erase_if(declarations, [doc](const Declaration& d) {
    // libxml2 looks up attribute declarations by local name and prefix apart, so "p:x" is split
    // into "p" and "x"; the element's name stays whole.
    const size_t colon = d.attribute.find(':');
    const std::string local = colon == std::string::npos ? d.attribute : d.attribute.substr(colon + 1);
    const std::string prefix = colon == std::string::npos ? "" : d.attribute.substr(0, colon);
    return xmlGetDtdQAttrDesc(doc->intSubset, BAD_CAST d.element.c_str(), BAD_CAST local.c_str(),
                              prefix.empty() ? nullptr : BAD_CAST prefix.c_str()) != nullptr;
  });
  std::string reliance = FirstReliance(doc->children, declarations, name);
  if (reliance.empty()) return {};
  return reliance + ", as the external DTD '" + dtd + "' declares it" + kHint;
}
