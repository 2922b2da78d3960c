#include "quillcore/QuillCore.h"

#include <libxml/tree.h>
#include <sys/stat.h>

#include <filesystem>
#include <new>

#include "common/FileDescriptor.h"
#include "common/ProgramName.h"
#include "common/ReplacingFile.h"
#include "common/RunTimeError.h"
#include "common/UserInterface.h"
#include "quillcore/XmlDocument.h"
#include "transformer/JobScope.h"
#include "transformer/XmlLoading.h"
#include "transformer/XslTransform.h"

namespace {

const char kLineEnd[] = "\r\n";
const char* const kJobAttributes[] = {"XMLIN", "XSLT", "XMLOUT"};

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

bool AttributeIsOne(const xmlNode* node, const char* name) {
  return TrimBlanks(AttributeText(node, name)) == "1";
}

void AppendEntry(std::string& text, const std::string& entry) {
  if (!text.empty()) text += kLineEnd;
  text += entry;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) AppendEntry(text, line);
  return text;
}

bool SameFile(const std::string& a, const std::string& b) { return a == b || NamesSameFile(a, b); }

// A target is never one of the job's inputs: writing it would destroy what
// is being read.
void RefuseInputAsTarget(const std::string& target, const std::string& source,
                         const std::string& stylesheet, const std::string& control_file) {
  if (target == kStandardStream) return;  // standard output reads nothing
  const struct {
    const std::string& name;
    const char* role;
  } inputs[] = {{source, "source"}, {stylesheet, "stylesheet"}, {control_file, "control file"}};
  for (const auto& input : inputs) {
    if (!input.name.empty() && SameFile(target, input.name)) {
      throw RunTimeError::BadFileName(target, std::string("names the same file as the ") +
                                                  input.role + " '" + input.name + "'");
    }
  }
}

// The files that the jobs of one control run read: no job of the run may
// replace any of them (a job's target that is the source or stylesheet of
// another job would destroy what that job reads, before or after it runs).
class RunInputs {
 public:
  void Add(const std::string& name, const char* role, int job) {
    const std::string trimmed = TrimBlanks(name);
    if (trimmed.empty()) return;
    Input input{trimmed, std::filesystem::path(trimmed).lexically_normal(), role, job, {}};
    input.exists = ::stat(trimmed.c_str(), &input.info) == 0;
    inputs_.push_back(std::move(input));
  }
  // Throws BadFileName when `target` (trimmed) names an input of another job
  // than `job`, by its name or as the same file (link, inode).
  void RefuseAsTarget(const std::string& target, int job) const {
    if (target == kStandardStream) return;
    const std::filesystem::path normal = std::filesystem::path(target).lexically_normal();
    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    for (const Input& input : inputs_) {
      if (input.job == job) continue;  // the job's own inputs are checked as it runs
      const bool same_file = exists && input.exists && info.st_dev == input.info.st_dev &&
                             info.st_ino == input.info.st_ino;
      if (same_file || normal == input.normal) {
        throw RunTimeError::BadFileName(target, "names the same file as the " +
                                                    std::string(input.role) + " '" + input.name +
                                                    "' of job " + std::to_string(input.job));
      }
    }
  }

 private:
  struct Input {
    std::string name;
    std::filesystem::path normal;
    const char* role;
    int job;
    struct stat info;
    bool exists = false;
  };
  std::vector<Input> inputs_;
};

// Writes the whole of `bytes`, then `end`, beside `target` and renames it
// over the target. "-" is standard output, written directly.
void WriteTarget(const std::string& target, std::string_view bytes, std::string_view end = {}) {
  if (target == kStandardStream) {
    ReplacingFile out(FileDescriptor::Standard(1, "standard output"), "standard output");
    out.Write(bytes);
    if (!end.empty()) out.Write(end);
    out.Commit();
    return;
  }
  ReplacingFile file(target);
  file.Write(bytes);
  if (!end.empty()) file.Write(end);
  file.Commit();
}

// Why a job element of a control file is skipped, or nothing: for each of the
// three attributes that is missing or blank, its name, and an attribute of
// the same name in another case when there is one.
std::string SkipReason(const xmlNode* job) {
  std::string reason;
  for (const char* name : kJobAttributes) {
    if (QuillCore::GetAttributeByName(job, name) != nullptr) {
      if (!TrimBlanks(AttributeText(job, name)).empty()) continue;
      AppendEntry(reason, std::string(name) + " is blank");
      continue;
    }
    std::string problem = std::string("no ") + name;
    for (const xmlAttr* a = job->properties; a != nullptr; a = a->next) {
      if (xmlStrcasecmp(a->name, BAD_CAST name) == 0) {
        problem += " (found '" + QualifiedName(a) + "'; names are upper case)";
        break;
      }
    }
    AppendEntry(reason, problem);
  }
  for (size_t at; (at = reason.find(kLineEnd)) != std::string::npos;) reason.replace(at, 2, ", ");
  return reason;
}

// The options of a job of a control file: the engine's, with the job's own
// attributes LOADDTD and KEEPWHITESPACE and its Param children (string
// values) added. A Param without a name is reported and left out.
QuillOptions JobOptions(const QuillOptions& base, const xmlNode* job, std::string& problems) {
  QuillOptions options = base;
  options.load_dtd = options.load_dtd || AttributeIsOne(job, "LOADDTD");
  options.keep_whitespace = options.keep_whitespace || AttributeIsOne(job, "KEEPWHITESPACE");
  for (const xmlNode* child = job->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || child->ns != nullptr ||
        !xmlStrEqual(child->name, BAD_CAST "Param")) {
      continue;
    }
    const std::string name = TrimBlanks(AttributeText(child, "Name"));
    if (name.empty()) {
      AppendEntry(problems, "a Param without Name (line " + std::to_string(xmlGetLineNo(child)) +
                                ") is left out");
      continue;
    }
    options.parameters.push_back({name, AttributeText(child, "Value"), false});
  }
  return options;
}

}  // namespace

QuillCore::QuillCore()
    : owned_ui_(std::make_unique<ConsoleUserInterface>()), ui_(owned_ui_.get()) {}

QuillCore::QuillCore(UserInterface& ui) : ui_(&ui) {}

QuillCore::~QuillCore() = default;

std::string QuillCore::ErrorReport(const std::string& routine, const RunTimeError& error) const {
  return ProgramName() + "." + routine + ":" + error.NumberAndDescription();
}

void QuillCore::ReportError(const std::string& routine, const RunTimeError& error) {
  ui_->ReportFailure(ErrorReport(routine, error));
}

QuillCore::JobOutcome QuillCore::RunJob(const std::string& srcFileName,
                                        const std::string& ssFileName, const std::string& tgtFile,
                                        const QuillOptions& options, bool write_target,
                                        const std::string& control_file) {
  JobOutcome outcome;
  job_notes_.clear();
  bool notes_reported = false;
  // What the stylesheet said is reported before the job's failure, if any.
  auto report_notes = [this, &notes_reported] {
    if (notes_reported) return;
    notes_reported = true;
    for (const std::string& note : job_notes_) ui_->ReportNote(note);
  };
  try {
    JobScope scope({options.load_dtd, options.keep_whitespace});
    XmlDocument source;
    XmlDocument stylesheet;
    if (srcFileName != kStandardStream && !FileExists(srcFileName)) {
      outcome.report = MissingFileText(srcFileName, "source");
      return outcome;
    }
    if (!FileExists(ssFileName)) {
      outcome.report = MissingFileText(ssFileName, "stylesheet");
      return outcome;
    }
    // The target is trimmed for a document as for text, so that both go to the
    // same file; a blank name cannot hold a document.
    const std::string target = TrimBlanks(tgtFile);
    if (!target.empty()) {
      try {
        RefuseInputAsTarget(target, srcFileName, ssFileName, control_file);
      } catch (const RunTimeError&) {
        outcome.target_refused = true;
        throw;
      }
    }
    source.Load(srcFileName);
    stylesheet.Load(ssFileName, XmlDocument::Kind::kStylesheet);

    TransformResult result = Transform(source, stylesheet, options.parameters, job_notes_);
    report_notes();
    if (write_target) {
      if (result.is_document) {
        if (target.empty()) throw RunTimeError::NoTargetForDocument();
        WriteTarget(target, result.output);
      } else if (!target.empty()) {
        WriteTarget(target, result.output, kLineEnd);
      }
    }
    const size_t text_size = result.Text().size();
    outcome.text = std::move(result.output);
    outcome.text.resize(text_size);
    return outcome;
  } catch (const RunTimeError& error) {
    outcome.report = ErrorReport("XMLDocTrans2File", error);
  } catch (const std::bad_alloc&) {
    outcome.report = ErrorReport("XMLDocTrans2File", RunTimeError::OutOfMemory());
  }
  report_notes();
  outcome.text.clear();
  return outcome;
}

std::string QuillCore::XMLDocTrans2File(const std::string& srcFileName,
                                        const std::string& ssFileName, std::string tgtFile) {
  JobOutcome outcome = RunJob(srcFileName, ssFileName, tgtFile, Options, true, {});
  if (!outcome.report.empty()) ui_->ReportFailure(outcome.report);
  return outcome.text;
}

void QuillCore::KeepFailedOutput(const std::string& target, std::string& report) {
  // The output of a failed job (CR LF only) is kept beside the target, which
  // stays as it was. A target that cannot be written stops the run, after
  // the job's own report.
  try {
    std::error_code ec;
    const bool existed = std::filesystem::exists(target, ec);
    ReplacingFile partial(target);
    partial.Write(kLineEnd);
    const std::string kept = partial.KeepPartial();
    if (!kept.empty()) {
      report += std::string(kLineEnd) + target +
                (existed ? " is left as it was" : " is not written") +
                "; the job's output (an empty line) is in " + kept;
    }
  } catch (const RunTimeError&) {
    ui_->ReportFailure(report);
    throw;
  }
}

std::string QuillCore::TransformWithControlFileName(const std::string& ctrlFile) {
  control_file_error_.clear();
  control_file_status_ = ControlFileStatus::kRun;
  if (TrimBlanks(ctrlFile).empty()) {
    control_file_status_ = ControlFileStatus::kBlankName;
    control_file_error_ = "No control file specified.";
    return {};
  }
  XmlDocument control;
  if (!control.Load(ctrlFile)) {
    control_file_status_ = ControlFileStatus::kNotRead;
    control_file_error_ = control.ParseErrorReason();
    return {};
  }
  if (control.SelectElements("XSLTControl", "Controls").empty()) {
    control_file_status_ = ControlFileStatus::kNotAControlFile;
    control_file_error_ = ctrlFile + " has no element Controls inside an element XSLTControl";
    return {};
  }
  return TransformWithControlDoc(control);
}

std::string QuillCore::TransformWithControlDoc(const XmlDocument& pCtrlDoc) {
  std::string log;
  std::string show;
  const std::string& control_file = pCtrlDoc.FileName();
  try {
    std::vector<xmlNode*> controls = pCtrlDoc.SelectElements("XSLTControl", "Controls");
    if (controls.empty()) return log;
    RunInputs inputs;
    int number = 0;
    for (xmlNode* job = controls.front()->children; job != nullptr; job = job->next) {
      if (job->type != XML_ELEMENT_NODE) continue;
      ++number;
      inputs.Add(AttributeText(job, "XMLIN"), "source", number);
      inputs.Add(AttributeText(job, "XSLT"), "stylesheet", number);
    }
    number = 0;
    for (xmlNode* job = controls.front()->children; job != nullptr; job = job->next) {
      if (job->type != XML_ELEMENT_NODE) continue;
      ++number;
      const std::string source = AttributeText(job, "XMLIN");
      const std::string stylesheet = AttributeText(job, "XSLT");
      const std::string target_as_written = AttributeText(job, "XMLOUT");
      const std::string target = TrimBlanks(target_as_written);
      const std::string job_name = control_file + ": job " + std::to_string(number);
      if (TrimBlanks(source).empty() || TrimBlanks(stylesheet).empty() || target.empty()) {
        ui_->ReportNote(job_name + " skipped: " + SkipReason(job));
        continue;
      }
      std::string problems;
      const QuillOptions options = JobOptions(Options, job, problems);
      if (!problems.empty()) ui_->ReportNote(job_name + ": " + problems);

      // The job writes nothing itself: the run writes every target once, as text.
      JobOutcome outcome;
      try {
        inputs.RefuseAsTarget(target, number);
        outcome = RunJob(source, stylesheet, target_as_written, options, false, control_file);
      } catch (const RunTimeError& error) {
        job_notes_.clear();  // the job did not run: it said nothing
        outcome.report = ErrorReport("XMLDocTrans2File", error);
        outcome.target_refused = true;
      }
      if (outcome.report.empty()) {
        WriteTarget(target, outcome.text, kLineEnd);
      } else {
        // A target refused as one of the inputs is not touched at all.
        if (!outcome.target_refused && target != kStandardStream) {
          KeepFailedOutput(target, outcome.report);
        }
        ui_->ReportFailure(outcome.report);
      }
      AppendEntry(log, "*****" + target + "*****" + kLineEnd + outcome.text);
      if (iShow == 1) {
        std::string entry = ProgramName() + " " + source + ", " + stylesheet + ", " + target +
                            kLineEnd + outcome.text;
        if (!job_notes_.empty()) entry += kLineEnd + Joined(job_notes_);
        AppendEntry(show, entry);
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
