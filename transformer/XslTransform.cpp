#include "transformer/XslTransform.h"

#include <libxml/tree.h>
#include <libxslt/imports.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <memory>

#include "common/RunTimeError.h"
#include "quillcore/XmlDocument.h"
#include "transformer/XmlErrors.h"
#include "transformer/XmlLoading.h"
#include "transformer/XmlSetup.h"

namespace {

struct StylesheetFree {
  void operator()(xsltStylesheetPtr style) const { xsltFreeStylesheet(style); }
};
struct ContextFree {
  void operator()(xsltTransformContextPtr context) const { xsltFreeTransformContext(context); }
};
struct DocFree {
  void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using Stylesheet = std::unique_ptr<xsltStylesheet, StylesheetFree>;
using Context = std::unique_ptr<xsltTransformContext, ContextFree>;
using Doc = std::unique_ptr<xmlDoc, DocFree>;

std::string CollectedOr(const XmlErrorCollector& errors, const std::string& fallback) {
  return errors.Empty() ? fallback : errors.Text();
}

Stylesheet Compile(XmlDocument& stylesheet, XmlErrorCollector& errors) {
  if (xmlNodePtr script = FindScriptElement(stylesheet.Get())) {
    throw RunTimeError::StylesheetNotValid(ScriptRefusal(script));
  }
  Stylesheet style(xsltParseStylesheetDoc(stylesheet.Get()));
  if (!style || style->errors != 0) {
    // On failure the tree still belongs to `stylesheet`, which frees it.
    if (style) style->doc = nullptr;
    throw RunTimeError::StylesheetNotValid(
        CollectedOr(errors, stylesheet.FileName() + ": not an XSLT stylesheet"));
  }
  stylesheet.Release();  // now owned by `style`
  return style;
}

bool IsWellFormedDocument(xmlDocPtr result, xsltStylesheetPtr style) {
  const xmlChar* method = nullptr;
  XSLT_GET_IMPORT_PTR(method, style, method);
  if (result->type != XML_DOCUMENT_NODE) return false;  // html output
  if (method != nullptr && !xmlStrEqual(method, BAD_CAST "xml")) return false;
  int elements = 0;
  for (xmlNodePtr node = result->children; node != nullptr; node = node->next) {
    if (node->type == XML_ELEMENT_NODE) ++elements;
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) return false;
  }
  return elements == 1;
}

std::string Serialise(xmlDocPtr result, xsltStylesheetPtr style, const std::string& name) {
  xmlChar* bytes = nullptr;
  int size = 0;
  if (xsltSaveResultToString(&bytes, &size, result, style) != 0) {
    xmlFree(bytes);
    throw RunTimeError::TransformationFailed(name + ": the result could not be serialised");
  }
  std::string text(reinterpret_cast<const char*>(bytes), bytes != nullptr ? size : 0);
  xmlFree(bytes);
  return text;
}

}  // namespace

TransformResult Transform(const XmlDocument& source, XmlDocument& stylesheet) {
  if (source.Empty()) {
    throw RunTimeError::DocumentNotLoaded(source.ParseErrorReason());
  }
  if (stylesheet.Empty()) {
    throw RunTimeError::DocumentNotLoaded(stylesheet.ParseErrorReason());
  }
  XmlErrorCollector errors;
  const std::string name = stylesheet.FileName();
  Stylesheet style = Compile(stylesheet, errors);

  Context context(xsltNewTransformContext(style.get(), source.Get()));
  if (!context) throw std::bad_alloc();
  xsltSetCtxtSecurityPrefs(TransformSecurityPrefs(), context.get());
  Doc result(xsltApplyStylesheetUser(style.get(), source.Get(), nullptr, nullptr, nullptr,
                                     context.get()));
  if (!result || context->state != XSLT_STATE_OK) {
    throw RunTimeError::TransformationFailed(
        CollectedOr(errors, name + ": the transformation stopped"));
  }

  TransformResult out;
  out.is_document = IsWellFormedDocument(result.get(), style.get());
  out.serialised = Serialise(result.get(), style.get(), name);
  out.text = out.serialised;
  if (out.is_document && !out.text.empty() && out.text.back() == '\n') out.text.pop_back();
  if (!out.is_document) out.serialised.clear();
  return out;
}
