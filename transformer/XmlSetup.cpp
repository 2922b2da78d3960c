#include "transformer/XmlSetup.h"

#include <libexslt/exslt.h>
#include <libxml/parserInternals.h>
#include <libxslt/documents.h>
#include <libxslt/extensions.h>
#include <libxslt/extra.h>
#include <libxslt/xsltInternals.h>

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "common/RunTimeError.h"
#include "transformer/JobScope.h"
#include "transformer/MsxslFunctions.h"
#include "transformer/XmlErrors.h"
#include "transformer/XmlLoading.h"

namespace {

xsltSecurityPrefsPtr security_prefs = nullptr;

void Report(const std::string& message) {
  if (auto* collector = XmlErrorCollector::Current()) collector->Add(message);
}

// External entities are refused. With local DTDs asked for (--load-dtd), the
// external subset and the parameter entities it uses (the parser is inside a
// subset then) are read from local files; entities in the document's text
// never are.
xmlParserInputPtr RefuseExternalEntity(const char* url, const char* id, xmlParserCtxtPtr parser) {
  if (parser != nullptr && parser->inSubset != 0 && url != nullptr &&
      JobScope::CurrentSettings().load_dtd) {
    if (std::optional<std::string> path = LocalPathOfUri(url)) return LocalFileInput(*path, parser);
    Report(std::string("DTD '") + url + "' refused: only local files are read");
    return nullptr;
  }
  std::string what = url != nullptr ? url : (id != nullptr ? id : "(unnamed)");
  Report("external entity or DTD '" + what + "' refused: only the document itself is read");
  return nullptr;
}

xmlDocPtr LoadLocalDocument(const xmlChar* uri, xmlDictPtr dict, int, void*, xsltLoadType type) {
  const char* text = reinterpret_cast<const char*>(uri);
  std::optional<std::string> path = LocalPathOfUri(text);
  if (!path) {
    Report(std::string("'") + (text ? text : "") + "' refused: only local files are read");
    return nullptr;
  }
  xmlDocPtr doc = nullptr;
  try {
    const bool stylesheet = type != XSLT_LOAD_DOCUMENT;
    doc = ParseLocalFile(*path, dict, stylesheet ? BlankText::kKeep : BlankText::kDrop);
    if (doc != nullptr && stylesheet) RecordScriptElements(doc);
  } catch (const RunTimeError& error) {
    Report(error.Description());
  }
  return doc;
}

xsltSecurityPrefsPtr MakeSecurityPrefs() {
  xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
  if (prefs == nullptr) throw std::bad_alloc();
  xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
  xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
  xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
  xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
  return prefs;
}

}  // namespace

void EnsureXmlLayer() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
#if defined(__GLIBC__)
    // The tree of a large document is millions of small blocks. glibc keeps
    // freed small blocks apart ("fast bins") and merges them all at the next
    // large request: after a large source tree was freed, that one pass took
    // a sixth of the job. Merged as they are freed, they cost less.
    mallopt(M_MXFAST, 0);
#endif
    xmlSetExternalEntityLoader(RefuseExternalEntity);
    xsltSetLoaderFunc(LoadLocalDocument);
    security_prefs = MakeSecurityPrefs();
    xsltSetDefaultSecurityPrefs(security_prefs);
    exsltRegisterAll();
    RegisterMsxslFunctions();
  });
}

xsltSecurityPrefsPtr TransformSecurityPrefs() {
  EnsureXmlLayer();
  return security_prefs;
}
