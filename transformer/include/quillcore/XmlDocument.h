// An XML document of the transformer: read synchronously from a local file,
// with its parse error, the job elements of a control file, and its serialised
// text. A thin owner of a libxml2 document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quillcore/quillcore_export.h"

struct _xmlDoc;
struct _xmlNode;

class QUILLCORE_EXPORT XmlDocument {
 public:
  enum class Kind {
    kData,        // blank text between elements is dropped (xml:space="preserve" keeps it)
    kStylesheet,  // kept: XSLT strips a stylesheet by its own rules
  };

  XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;
  XmlDocument(XmlDocument&& other) noexcept;
  XmlDocument& operator=(XmlDocument&& other) noexcept;
  ~XmlDocument();

  // Reads the local file `file_name` (used unchanged) and replaces the content
  // with it; on failure the document is empty. External entities, DTDs and
  // network names are refused; a document that needs its unread external DTD
  // (an entity, a default attribute, an ID) fails to load, naming the DTD.
  // Returns ParseErrorCode() == 0.
  bool Load(const std::string& file_name, Kind kind = Kind::kData);

  // 0 after a successful load; otherwise the library's error number (or the
  // file system's, for a file that cannot be read).
  int ParseErrorCode() const { return parse_error_code_; }
  // Why the last load failed: file, line and the parser's message.
  const std::string& ParseErrorReason() const { return parse_error_reason_; }
  // The name given to the last Load.
  const std::string& FileName() const { return file_name_; }

  bool Empty() const { return doc_ == nullptr; }

  // The elements named `child` whose parent element is named `parent` (no
  // namespace), in document order, as the path "parent/child" finds them
  // anywhere in the document.
  std::vector<_xmlNode*> SelectElements(std::string_view parent, std::string_view child) const;

  // The serialised XML text (UTF-8); empty for an empty document.
  std::string Xml() const;

  _xmlDoc* Get() const { return doc_; }
  // Hands the tree to the caller, who frees it; the document becomes empty.
  _xmlDoc* Release();

 private:
  _xmlDoc* doc_ = nullptr;
  int parse_error_code_ = 0;
  std::string parse_error_reason_;
  std::string file_name_;
};
