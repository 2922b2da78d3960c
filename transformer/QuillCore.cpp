#include "quillcore/QuillCore.h"

#include <libxml/tree.h>

#include <new>

#include "common/ProgramName.h"
#include "common/RunTimeError.h"
#include "common/UserInterface.h"
#include "quillcore/XmlDocument.h"
#include "transformer/LocalFile.h"
#include "transformer/XslTransform.h"

namespace {

const char kLineEnd[] = "\r\n";

// Surrounding blanks removed, as job values and target names are compared.
std::string TrimBlanks(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string QualifiedName(const xmlAttr* attribute) {
  std::string name;
  if (attribute->ns != nullptr && attribute->ns->prefix != nullptr) {
    name = reinterpret_cast<const char*>(attribute->ns->prefix);
    name += ':';
  }
  name += reinterpret_cast<const char*>(attribute->name);
  return name;
}

std::string AttributeText(const xmlNode* node, const char* name) {
  xmlAttr* attribute = QuillCore::GetAttributeByName(node, name);
  if (attribute == nullptr) return {};
  xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute));
  std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

void AppendEntry(std::string& text, const std::string& entry) {
  if (!text.empty()) text += kLineEnd;
  text += entry;
}

}  // namespace

QuillCore::QuillCore() : owned_ui_(std::make_unique<ConsoleUserInterface>()), ui_(owned_ui_.get()) {}

QuillCore::QuillCore(UserInterface& ui) : ui_(&ui) {}

QuillCore::~QuillCore() = default;

void QuillCore::ReportError(const std::string& routine, const RunTimeError& error) {
  ui_->ReportFailure(ProgramName() + "." + routine + ":" + error.NumberAndDescription());
}

std::string QuillCore::XMLDocTrans2File(const std::string& srcFileName,
                                        const std::string& ssFileName, std::string tgtFile) {
  try {
    XmlDocument source;
    XmlDocument stylesheet;
    if (!FileExists(srcFileName)) {
      ui_->ReportMissingFile(srcFileName);
      return {};
    }
    source.Load(srcFileName);
    if (!FileExists(ssFileName)) {
      ui_->ReportMissingFile(ssFileName);
      return {};
    }
    stylesheet.Load(ssFileName, XmlDocument::Kind::kStylesheet);

    TransformResult result = Transform(source, stylesheet);
    // The target is trimmed for a document as for text, so that both go to the
    // same file; a blank name cannot hold a document.
    const std::string target = TrimBlanks(tgtFile);
    if (result.is_document) {
      if (target.empty()) {
        throw RunTimeError::NoTargetForDocument();
      }
      WriteLocalFile(target, result.serialised);
    } else if (!target.empty()) {
      WriteLocalFile(target, result.text + kLineEnd);
    }
    return result.text;
  } catch (const RunTimeError& error) {
    ReportError("XMLDocTrans2File", error);
  } catch (const std::bad_alloc&) {
    ReportError("XMLDocTrans2File", RunTimeError::OutOfMemory());
  }
  return {};
}

std::string QuillCore::TransformWithControlFileName(const std::string& ctrlFile) {
  control_file_error_.clear();
  if (TrimBlanks(ctrlFile).empty()) return {};
  XmlDocument control;
  if (!control.Load(ctrlFile)) {
    control_file_error_ = control.ParseErrorReason();
    return {};
  }
  return TransformWithControlDoc(control);
}

std::string QuillCore::TransformWithControlDoc(const XmlDocument& pCtrlDoc) {
  std::string log;
  std::string show;
  try {
    std::vector<xmlNode*> controls = pCtrlDoc.SelectElements("XSLTControl", "Controls");
    if (controls.empty()) return log;
    for (xmlNode* job = controls.front()->children; job != nullptr; job = job->next) {
      if (job->type != XML_ELEMENT_NODE) continue;
      const std::string source = AttributeText(job, "XMLIN");
      const std::string stylesheet = AttributeText(job, "XSLT");
      const std::string target_as_written = AttributeText(job, "XMLOUT");
      const std::string target = TrimBlanks(target_as_written);
      if (TrimBlanks(source).empty() || TrimBlanks(stylesheet).empty() || target.empty()) continue;

      const std::string result = XMLDocTrans2File(source, stylesheet, target_as_written);
      // Every target of a run holds its result as text, a failed job's only CR LF.
      WriteLocalFile(target, result + kLineEnd);
      AppendEntry(log, "*****" + target + "*****" + kLineEnd + result);
      if (iShow == 1) {
        AppendEntry(show, ProgramName() + " " + source + ", " + stylesheet + ", " + target +
                              kLineEnd + result);
      }
    }
    if (iShow == 1) {
      ui_->ShowMessage(show, ProgramName());
      ui_->ShowMessageWindow(false);
    }
  } catch (const RunTimeError& error) {
    // The run stops here; a target that cannot be written is a failure, not a
    // silent end.
    ReportError("TransformWithControlDoc", error);
  } catch (const std::bad_alloc&) {
    ReportError("TransformWithControlDoc", RunTimeError::OutOfMemory());
  }
  return log;
}

xmlAttr* QuillCore::GetAttributeByName(const xmlNode* pNode, const std::string& sName) {
  if (pNode == nullptr || pNode->type != XML_ELEMENT_NODE) return nullptr;
  for (xmlAttr* attribute = pNode->properties; attribute != nullptr; attribute = attribute->next) {
    if (QualifiedName(attribute) == sName) return attribute;
  }
  return nullptr;
}
