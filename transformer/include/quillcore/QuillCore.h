// QuillCore: applies XSLT stylesheets to XML files, one job at a time or every
// job of a control file, and writes each result to the job's target file.
//
// A control file lists its jobs as the child elements of the first element
// Controls whose parent is XSLTControl:
//
//   <XSLTControl><Controls>
//     <Job XMLIN="river.xml" XSLT="wse.xsl" XMLOUT="wse.csv"/>
//     <Job XMLIN="a.xml" XSLT="t.xsl" XMLOUT="a.txt" LOADDTD="1" KEEPWHITESPACE="1">
//       <Param Name="title" Value="Cedar Creek"/>
//     </Job>
//   </Controls></XSLTControl>
//
// Messages ("... does not exist.", error reports, the message window, what a
// stylesheet says with xsl:message) go through a UserInterface: the caller's,
// or a console one owned by the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quillcore/FileExists.h"
#include "quillcore/quillcore_export.h"

class RunTimeError;
class UserInterface;
class XmlDocument;
struct _xmlNode;
struct _xmlAttr;

// A top-level parameter of the stylesheets (xsl:param at the top).
struct QuillParameter {
  std::string name;       // "name", or "prefix:name" with the prefix bound in the stylesheet
  std::string value;      // a string, or an XPath expression when is_xpath
  bool is_xpath = false;  // true: evaluated against the source ("--param"); false: a string
};

// How every job of an engine runs; a job of a control file adds its own.
struct QuillOptions {
  std::vector<QuillParameter> parameters;
  // Read external DTDs that are local files (never the network), so that
  // their entities, default attributes and IDs are there. Without it a
  // document that needs its DTD fails to load (1001) naming the DTD.
  bool load_dtd = false;
  // Keep whitespace-only text of the documents (by default it is dropped,
  // except under xml:space="preserve").
  bool keep_whitespace = false;
};

class QUILLCORE_EXPORT QuillCore {
 public:
  // Reports on the console.
  QuillCore();
  // Reports through `ui`, which must outlive the engine.
  explicit QuillCore(UserInterface& ui);
  QuillCore(const QuillCore&) = delete;
  QuillCore& operator=(const QuillCore&) = delete;
  ~QuillCore();

  // 1: a control-file run shows its results in the message window; any other
  // value: nothing is shown.
  int16_t iShow = 0;

  // Options of every job run by this engine.
  QuillOptions Options;

  // Runs one job: transforms the source file by the stylesheet file. A result
  // document is saved to `tgtFile`; a text result is written to it followed by
  // CR LF (nothing is written when the name is blank). The target is written
  // beside and renamed over the old file only when complete, so a failed job
  // leaves it as it was; a target that names the source or the stylesheet
  // (path, link or inode) fails the job (52). Returns the result text, or the
  // empty text when the job failed: a missing file is reported as "NAME does
  // not exist." ("NAME is not a regular file." for a folder or a pipe), every
  // other failure as the error report "PROGRAM.XMLDocTrans2File:NUMBER,
  // DESCRIPTION". What the stylesheet says (JobNotes) is reported as notes.
  std::string XMLDocTrans2File(const std::string& srcFileName, const std::string& ssFileName,
                               std::string tgtFile = {});

  // Loads the control file and runs its jobs (TransformWithControlDoc).
  // Returns the job log, or the empty text for a blank name, a file that
  // cannot be read or parsed, or a file without XSLTControl/Controls; then
  // ControlFileError() says why and ControlFileState() which it was.
  std::string TransformWithControlFileName(const std::string& ctrlFile);

  // Runs every job of a loaded control document, writes each job's result text
  // followed by CR LF to its target, and returns the job log: per job that ran,
  // "*****" TARGET "*****" CR LF RESULT, the entries joined by CR LF. A job
  // without the three attributes is skipped with a note naming it; a failed
  // job leaves its target as it was and keeps its output (CR LF) as
  // TARGET.partial, which its report says; a target that cannot be written
  // stops the run.
  std::string TransformWithControlDoc(const XmlDocument& pCtrlDoc);

  // The attribute of the element `pNode` whose qualified name is `sName`
  // exactly (case-sensitive), or null (also for a null or non-element node).
  static _xmlAttr* GetAttributeByName(const _xmlNode* pNode, const std::string& sName);

  // Why the last TransformWithControlFileName found no readable control file
  // (the parser's message, naming file and line); empty when it could read it.
  const std::string& ControlFileError() const { return control_file_error_; }

  enum class ControlFileStatus {
    kRun,              // read and run (or nothing run yet)
    kBlankName,        // the name was blank
    kNotRead,          // missing, unreadable or not well-formed
    kNotAControlFile,  // no element Controls inside an element XSLTControl
  };
  ControlFileStatus ControlFileState() const { return control_file_status_; }

  // What the stylesheet of the last job said (xsl:message) and the warnings
  // of the libraries that the job survived, one "FILE line N: TEXT" each.
  const std::vector<std::string>& JobNotes() const { return job_notes_; }

 private:
  struct JobOutcome {
    std::string text;    // the result text; empty when the job failed
    std::string report;  // the failure report, not shown yet; empty on success
    bool target_refused = false;  // the target names one of the inputs
  };
  // Runs one job with `options`. With `write_target` the result goes to the
  // target as XMLDocTrans2File writes it. A target that names `control_file`
  // (when given), the source or the stylesheet fails the job. Reports the
  // notes itself; failures come back in `report`, not yet shown.
  JobOutcome RunJob(const std::string& source, const std::string& stylesheet,
                    const std::string& target, const QuillOptions& options, bool write_target,
                    const std::string& control_file);
  // Keeps a failed job's output as TARGET.partial and says so in `report`.
  void KeepFailedOutput(const std::string& target, std::string& report);
  // "PROGRAM.ROUTINE:NUMBER, DESCRIPTION" as a failure report.
  std::string ErrorReport(const std::string& routine, const RunTimeError& error) const;
  void ReportError(const std::string& routine, const RunTimeError& error);

  std::unique_ptr<UserInterface> owned_ui_;
  UserInterface* ui_;
  std::string control_file_error_;
  ControlFileStatus control_file_status_ = ControlFileStatus::kRun;
  std::vector<std::string> job_notes_;
};
