/*
 * Owns one libxml2 tree and lets callers load, query, serialise or give it away. Load replaces the
 * tree and turns a failure, whether thrown or collected by XmlErrorCollector, into a stored code
 * and reason. The other methods accept a null tree, which is the state before a load and after a
 * failed one, a move or Release.
 */
#include "quillcore/XmlDocument.h"

#include <libxml/tree.h>

#include <utility>

#include "common/RunTimeError.h"
#include "transformer/XmlErrors.h"
#include "transformer/XmlLoading.h"
#include "transformer/XmlSetup.h"

namespace {

bool IsNamed(const xmlNode* node, std::string_view name) {
  return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns == nullptr &&
         name == reinterpret_cast<const char*>(node->name);
}

// Document order without recursion: first child, else next sibling, else the
// next sibling of the nearest ancestor that has one.
xmlNodePtr NextInDocumentOrder(xmlNodePtr node, xmlNodePtr top) {
  // Only elements are entered: the children of an entity reference are its declaration, from which
  // the climb would not lead back here.
  if (node->type == XML_ELEMENT_NODE && node->children != nullptr) return node->children;
  // In <a><b><c/></b><d/></a>, c has no sibling, so the climb reaches b and returns d.
  while (node != nullptr && node != top) {
    if (node->next != nullptr) return node->next;
    node = node->parent;
  }
  return nullptr;
}

}  // namespace

XmlDocument::XmlDocument() { EnsureXmlLayer(); }

XmlDocument::XmlDocument(XmlDocument&& other) noexcept
    : doc_(std::exchange(other.doc_, nullptr)),
      parse_error_code_(other.parse_error_code_),
      parse_error_reason_(std::move(other.parse_error_reason_)),
      file_name_(std::move(other.file_name_)) {}

XmlDocument& XmlDocument::operator=(XmlDocument&& other) noexcept {
  // Without this test, self-assignment would free the tree it is about to keep.
  if (this != &other) {
    if (doc_ != nullptr) xmlFreeDoc(doc_);
    doc_ = std::exchange(other.doc_, nullptr);
    parse_error_code_ = other.parse_error_code_;
    parse_error_reason_ = std::move(other.parse_error_reason_);
    file_name_ = std::move(other.file_name_);
  }
  return *this;
}

XmlDocument::~XmlDocument() {
  if (doc_ != nullptr) xmlFreeDoc(doc_);
}

bool XmlDocument::Load(const std::string& file_name, Kind kind) {
  if (doc_ != nullptr) xmlFreeDoc(std::exchange(doc_, nullptr));
  file_name_ = file_name;
  parse_error_code_ = 0;
  parse_error_reason_.clear();

  // Must be live before the parse, whose own collector forwards its messages here when it ends.
  XmlErrorCollector errors;
  try {
    doc_ = ParseLocalFile(file_name, nullptr,
                          kind == Kind::kData ? BlankText::kDrop : BlankText::kKeep);
  } catch (const RunTimeError& error) {
    parse_error_code_ = error.Number();
    parse_error_reason_ = error.Description();
    return false;
  }
  if (doc_ == nullptr || xmlDocGetRootElement(doc_) == nullptr) {
    if (doc_ != nullptr) xmlFreeDoc(std::exchange(doc_, nullptr));
    // Messages may carry no code (a file too large adds 0), so the fallback keeps the code
    // non-zero on failure.
    parse_error_code_ = errors.FirstCode() != 0 ? errors.FirstCode() : XML_ERR_DOCUMENT_EMPTY;
    parse_error_reason_ = errors.Empty() ? file_name + ": the document is empty" : errors.Text();
    return false;
  }
  return true;
}

// The nodes still belong to the document and dangle after the next Load. The root never matches,
// as its parent is no element.
std::vector<xmlNode*> XmlDocument::SelectElements(std::string_view parent,
                                                  std::string_view child) const {
  std::vector<xmlNode*> found;
  xmlNodePtr top = reinterpret_cast<xmlNodePtr>(doc_);
  if (top == nullptr) return found;
  for (xmlNodePtr node = top->children; node != nullptr; node = NextInDocumentOrder(node, top)) {
    if (IsNamed(node, child) && IsNamed(node->parent, parent)) found.push_back(node);
  }
  return found;
}

std::string XmlDocument::Xml() const {
  if (doc_ == nullptr) return {};
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(doc_, &text, &size, "UTF-8", 0);
  std::string result(reinterpret_cast<const char*>(text), text != nullptr ? size : 0);
  xmlFree(text);
  return result;
}

// The caller must now free the tree with xmlFreeDoc.
xmlDoc* XmlDocument::Release() { return std::exchange(doc_, nullptr); }
