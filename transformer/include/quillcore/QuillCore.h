// QuillCore: applies XSLT stylesheets to XML files, one job at a time or every
// job of a control file, and writes each result to the job's target file.
//
// A control file lists its jobs as the child elements of the first element
// Controls whose parent is XSLTControl:
//
//   <XSLTControl><Controls>
//     <Job XMLIN="river.xml" XSLT="wse.xsl" XMLOUT="wse.csv"/>
//   </Controls></XSLTControl>
//
// Messages ("... does not exist.", error reports, the message window) go
// through a UserInterface: the caller's, or a console one owned by the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "quillcore/FileExists.h"
#include "quillcore/quillcore_export.h"

class RunTimeError;
class UserInterface;
class XmlDocument;
struct _xmlNode;
struct _xmlAttr;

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

  // Runs one job: transforms the source file by the stylesheet file. A result
  // document is saved to `tgtFile`; a text result is written to it followed by
  // CR LF (nothing is written when the name is blank). Returns the result text,
  // or the empty text when the job failed: a missing file is reported as
  // "NAME does not exist.", every other failure as the error report
  // "PROGRAM.XMLDocTrans2File:NUMBER, DESCRIPTION".
  std::string XMLDocTrans2File(const std::string& srcFileName, const std::string& ssFileName,
                               std::string tgtFile = {});

  // Loads the control file and runs its jobs (TransformWithControlDoc).
  // Returns the job log, or the empty text for a blank name or a file that
  // cannot be read or parsed; then ControlFileError() says why.
  std::string TransformWithControlFileName(const std::string& ctrlFile);

  // Runs every job of a loaded control document, writes each job's result text
  // followed by CR LF to its target, and returns the job log: per job that ran,
  // "*****" TARGET "*****" CR LF RESULT, the entries joined by CR LF.
  std::string TransformWithControlDoc(const XmlDocument& pCtrlDoc);

  // The attribute of the element `pNode` whose qualified name is `sName`
  // exactly (case-sensitive), or null (also for a null or non-element node).
  static _xmlAttr* GetAttributeByName(const _xmlNode* pNode, const std::string& sName);

  // Why the last TransformWithControlFileName found no readable control file
  // (the parser's message, naming file and line); empty when it could read it.
  const std::string& ControlFileError() const { return control_file_error_; }

 private:
  // "PROGRAM.ROUTINE:NUMBER, DESCRIPTION" as a failure report.
  void ReportError(const std::string& routine, const RunTimeError& error);

  std::unique_ptr<UserInterface> owned_ui_;
  UserInterface* ui_;
  std::string control_file_error_;
};
