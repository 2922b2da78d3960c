#include "transformer/XslTransform.h"

#include <libxml/tree.h>
#include <libxml/xpathInternals.h>
#include <libxslt/extensions.h>
#include <libxslt/functions.h>
#include <libxslt/imports.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/RunTimeError.h"
#include "quillcore/XmlDocument.h"
#include "transformer/JobScope.h"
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
  RecordScriptElements(stylesheet.Get());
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

// Appends what the output buffer hands on to a std::string. No exception may
// cross the C library: a failed allocation is noted and raised afterwards.
struct StringSink {
  std::string* text;
  bool out_of_memory = false;
};

int AppendToString(void* context, const char* bytes, int length) {
  auto* sink = static_cast<StringSink*>(context);
  try {
    sink->text->append(bytes, static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    sink->out_of_memory = true;
    return -1;
  }
  return length;
}

// The result serialised as xsl:output asks, straight into one string (the
// library's own string form would hold it twice).
std::string Serialise(xmlDocPtr result, xsltStylesheetPtr style, const std::string& name) {
  std::string text;
  if (result->children == nullptr) return text;
  xmlCharEncodingHandlerPtr encoder = nullptr;
  const xmlChar* encoding = nullptr;
  XSLT_GET_IMPORT_PTR(encoding, style, encoding);
  if (encoding != nullptr) {
    encoder = xmlFindCharEncodingHandler(reinterpret_cast<const char*>(encoding));
    // UTF-8 is what the tree holds: no conversion.
    if (encoder != nullptr && xmlStrEqual(BAD_CAST encoder->name, BAD_CAST "UTF-8")) {
      encoder = nullptr;
    }
  }
  StringSink sink{&text};
  xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(AppendToString, nullptr, &sink, encoder);
  if (buffer == nullptr) throw std::bad_alloc();
  const int saved = xsltSaveResultTo(buffer, result, style);
  const int closed = xmlOutputBufferClose(buffer);
  if (sink.out_of_memory) throw std::bad_alloc();
  if (saved < 0 || closed < 0) {
    throw RunTimeError::TransformationFailed(name + ": the result could not be serialised");
  }
  return text;
}

// --- Parameters ---

// `value` as an XPath string literal; a value holding both quote characters
// is built with concat().
std::string XPathLiteral(const std::string& value) {
  if (value.find('\'') == std::string::npos) return "'" + value + "'";
  if (value.find('"') == std::string::npos) return "\"" + value + "\"";
  std::string expression = "concat(''";
  size_t start = 0;
  for (size_t quote; (quote = value.find('\'', start)) != std::string::npos; start = quote + 1) {
    expression += ",'" + value.substr(start, quote - start) + "',\"'\"";
  }
  expression += ",'" + value.substr(start) + "')";
  return expression;
}

// The parameters as libxslt takes them: name, XPath expression, ..., null.
class ParameterList {
 public:
  explicit ParameterList(const std::vector<QuillParameter>& parameters) {
    for (const QuillParameter& p : parameters) {
      texts_.push_back(p.name);
      texts_.push_back(p.is_xpath ? p.value : XPathLiteral(p.value));
    }
    for (const std::string& text : texts_) pointers_.push_back(text.c_str());
    pointers_.push_back(nullptr);
  }
  const char** Get() { return texts_.empty() ? nullptr : pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<const char*> pointers_;
};

// --- What the stylesheet says: xsl:message ---

// Receives what libxslt reports through the transformation context. The text
// of an xsl:message arrives as one piece while the message element is the
// current instruction, and not right after a place line (which starts an
// error report); everything else is an error or warning for the collector.
struct MessageCapture {
  xsltTransformContextPtr context = nullptr;
  XmlErrorCollector* errors = nullptr;
  std::vector<std::string>* notes = nullptr;
  bool after_place = false;
  bool after_message = false;
  std::string terminating;  // the xsl:message with terminate="yes" that stopped the run
};

bool IsMessageElement(xmlNodePtr node) {
  return node != nullptr && node->type == XML_ELEMENT_NODE && IS_XSLT_ELEM(node) &&
         xmlStrEqual(node->name, BAD_CAST "message");
}

std::string Place(xmlNodePtr node) {
  std::string place;
  if (node->doc != nullptr && node->doc->URL != nullptr) {
    place = reinterpret_cast<const char*>(node->doc->URL);
    place += ' ';
  }
  return place + "line " + std::to_string(xmlGetLineNo(node));
}

std::string Formatted(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (size <= 0) return {};
  std::string text(static_cast<size_t>(size) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(size));
  return text;
}

void CaptureTransformError(void* data, const char* format, ...) {
  auto* capture = static_cast<MessageCapture*>(data);
  va_list args;
  va_start(args, format);
  std::string piece = Formatted(format, args);
  va_end(args);
  xmlNodePtr inst = capture->context->inst;
  if (std::strcmp(format, "%s") == 0 && !capture->after_place && IsMessageElement(inst)) {
    while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.pop_back();
    xmlChar* terminate = xmlGetNsProp(inst, BAD_CAST "terminate", nullptr);
    if (xmlStrEqual(terminate, BAD_CAST "yes")) {
      // The reason the run stops, said once in the failure report.
      capture->terminating = Place(inst) + ": stopped by xsl:message: " + piece;
    } else {
      capture->notes->push_back(Place(inst) + ": xsl:message: " + piece);
    }
    xmlFree(terminate);
    capture->after_message = true;
    return;
  }
  if (std::strcmp(format, "\n") == 0 && capture->after_message) {
    capture->after_message = false;
    return;  // the line end libxslt adds to a message
  }
  capture->after_message = false;
  capture->after_place = piece.rfind("runtime error", 0) == 0 ||
                         piece.rfind("compilation error", 0) == 0 || piece == "error\n";
  capture->errors->AddPiece(piece);
}

// --- Script functions: never available, never run ---

struct ScriptLookup {
  xmlXPathFuncLookupFunc original = nullptr;
  void* original_data = nullptr;
};

const JobScope::Script* ScriptOf(const xmlChar* uri) {
  JobScope* scope = JobScope::Current();
  if (scope == nullptr || uri == nullptr) return nullptr;
  return scope->ScriptFor(reinterpret_cast<const char*>(uri));
}

void CallScriptFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  for (int i = 0; i < nargs; ++i) xmlXPathFreeObject(valuePop(ctxt));
  const JobScope::Script* script = ScriptOf(ctxt->context->functionURI);
  std::string name = ctxt->context->function != nullptr
                         ? reinterpret_cast<const char*>(ctxt->context->function)
                         : "";
  if (script != nullptr && !script->prefix.empty()) name = script->prefix + ":" + name;
  xsltTransformError(xsltXPathGetTransformContext(ctxt), nullptr, nullptr, "%s\n",
                     ScriptRefusal(name + "()", script != nullptr ? script->place : "").c_str());
  ctxt->error = XPATH_UNKNOWN_FUNC_ERROR;
}

// A call of a script's function is found (so that it fails with a message
// naming the script), while function-available() says it is not there.
xmlXPathFunction LookUpFunction(void* data, const xmlChar* name, const xmlChar* uri) {
  auto* lookup = static_cast<ScriptLookup*>(data);
  if (lookup->original != nullptr) {
    if (xmlXPathFunction found = lookup->original(lookup->original_data, name, uri)) return found;
  }
  if (ScriptOf(uri) != nullptr) return CallScriptFunction;
  return nullptr;
}

void FunctionAvailable(xmlXPathParserContextPtr ctxt, int nargs) {
  if (nargs == 1 && ctxt->value != nullptr && ctxt->value->type == XPATH_STRING) {
    const xmlChar* qname = ctxt->value->stringval;
    const xmlChar* colon = qname != nullptr ? xmlStrchr(qname, ':') : nullptr;
    if (colon != nullptr) {
      xmlChar* prefix = xmlStrndup(qname, static_cast<int>(colon - qname));
      const xmlChar* uri = xmlXPathNsLookup(ctxt->context, prefix);
      xmlFree(prefix);
      if (ScriptOf(uri) != nullptr) {
        xmlXPathFreeObject(valuePop(ctxt));
        xmlXPathReturnFalse(ctxt);
        return;
      }
    }
  }
  xsltFunctionAvailableFunction(ctxt, nargs);
}

void HideScriptFunctions(xsltTransformContextPtr context, ScriptLookup& lookup) {
  xmlXPathContextPtr xpath = context->xpathCtxt;
  lookup.original = xpath->funcLookupFunc;
  lookup.original_data = xpath->funcLookupData;
  xmlXPathRegisterFuncLookup(xpath, LookUpFunction, &lookup);
  xmlXPathRegisterFuncNS(xpath, BAD_CAST "function-available", nullptr, nullptr);  // removes
  xmlXPathRegisterFunc(xpath, BAD_CAST "function-available", FunctionAvailable);
}

// A compile error that the stylesheet survived, as a warning with its place:
// "compilation error: file F line N element E: MESSAGE" -> "F line N: warning: MESSAGE".
std::string AsWarning(const std::string& message) {
  const std::string head = "compilation error: file ";
  if (message.rfind(head, 0) != 0) return message;
  const size_t element = message.find(" element ", head.size());
  const size_t colon = element == std::string::npos ? element : message.find(": ", element);
  if (colon == std::string::npos) return message;
  std::string text = message.substr(colon + 2);
  // The name of the library's function ("xsltStylePreCompute: ") says nothing to a user.
  const size_t name_end = text.find(": ");
  if (text.rfind("xslt", 0) == 0 && name_end != std::string::npos && text.find(' ') > name_end) {
    text.erase(0, name_end + 2);
  }
  return message.substr(head.size(), element - head.size()) + ": warning: " + text;
}

}  // namespace

TransformResult Transform(XmlDocument& source, XmlDocument& stylesheet,
                          const std::vector<QuillParameter>& parameters,
                          std::vector<std::string>& notes) {
  if (source.Empty()) {
    throw RunTimeError::DocumentNotLoaded(source.ParseErrorReason());
  }
  if (stylesheet.Empty()) {
    throw RunTimeError::DocumentNotLoaded(stylesheet.ParseErrorReason());
  }
  XmlErrorCollector errors;
  const std::string name = stylesheet.FileName();
  Stylesheet style = Compile(stylesheet, errors);
  // What the compiler said and survived (an unknown instruction, say) is a warning.
  std::vector<std::string> compiled = errors.Take();
  const bool compile_warnings = !compiled.empty();
  for (const std::string& warning : compiled) notes.push_back(AsWarning(warning));

  Context context(xsltNewTransformContext(style.get(), source.Get()));
  if (!context) throw std::bad_alloc();
  xsltSetCtxtSecurityPrefs(TransformSecurityPrefs(), context.get());
  MessageCapture capture;
  capture.context = context.get();
  capture.errors = &errors;
  capture.notes = &notes;
  xsltSetTransformErrorFunc(context.get(), &capture, CaptureTransformError);
  ScriptLookup lookup;
  HideScriptFunctions(context.get(), lookup);
  ParameterList list(parameters);
  Doc result(xsltApplyStylesheetUser(style.get(), source.Get(), list.Get(), nullptr, nullptr,
                                     context.get()));
  if (!capture.terminating.empty()) {
    std::string reason = capture.terminating;
    if (!errors.Empty()) reason = errors.Text() + "\r\n" + reason;
    throw RunTimeError::TransformationFailed(reason);
  }
  if (!result || context->state != XSLT_STATE_OK) {
    throw RunTimeError::TransformationFailed(
        CollectedOr(errors, name + ": the transformation stopped"));
  }
  for (std::string& warning : errors.Take()) {
    // An instruction the compiler already named is not named again when met.
    if (compile_warnings && warning.find(" was not compiled") != std::string::npos) continue;
    notes.push_back(std::move(warning));
  }

  // The result holds no node of the source (the context's key tables and
  // node sets do): once the context is gone, the source's tree can go before
  // the output is made.
  context.reset();
  xmlFreeDoc(source.Release());

  TransformResult out;
  out.is_document = IsWellFormedDocument(result.get(), style.get());
  out.output = Serialise(result.get(), style.get(), name);
  return out;
}
