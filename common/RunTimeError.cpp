/*
 * Builds the errors that the programs throw: a number for the kind, a description made of the
 * kind's fixed text and a detail, and, for many file errors, the file name on its own. The named
 * functions each fix one kind and its wording; FromOpenErrno and FromWriteErrno choose among them
 * from a system errno and keep that errno. On the way up, AddLineContext and AddNote lengthen the
 * description, while the number stays the same.
 */
#include "common/RunTimeError.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Returns a new string, so the details passed in may be temporaries. "File not found" with the
// detail "'a.txt'" gives "File not found: 'a.txt'"; an empty detail gives the base alone, without
// a colon.
std::string WithDetail(std::string_view base, std::string_view detail) {
  std::string text(base);
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return text;
}

std::string Quoted(std::string_view name) {
  std::string text = "'";
  text += name;
  text += "'";
  return text;
}

}  // namespace

RunTimeError::RunTimeError(int number, std::string description)
    : number_(number), description_(std::move(description)) {}

// The file is kept apart from the description, so that it can be had without taking the text to
// pieces.
RunTimeError::RunTimeError(int number, std::string description, std::string_view file)
    : number_(number), description_(std::move(description)), file_(file) {}

std::string_view RunTimeError::KindText(int number) {
  switch (number) {
    case kInvalidProcedureCall: return "Invalid procedure call or argument";
    case kOverflow: return "Overflow";
    case kOutOfMemory: return "Out of memory";
    case kSubscriptOutOfRange: return "Subscript out of range";
    case kTypeMismatch: return "Type mismatch";
    case kBadFileName: return "Bad file name or number";
    case kFileNotFound: return "File not found";
    case kDeviceIOError: return "Device I/O error";
    case kFileAlreadyExists:
      return "File already exists";
    case kDiskFull: return "Disk full";
    case kInputPastEndOfFile: return "Input past end of file";
    case kPermissionDenied: return "Permission denied";
    case kPathNotFound: return "Path not found";
    case kDocumentNotLoaded: return "XML document not loaded";
    case kStylesheetNotValid: return "Stylesheet not valid";
    case kTransformationFailed: return "Transformation failed";
    // A number outside the list still gets a text, so the result is never empty.
    default: return "Application-defined or object-defined error";
  }
}

RunTimeError RunTimeError::InvalidProcedureCall(std::string_view detail) {
  return {kInvalidProcedureCall, WithDetail(KindText(kInvalidProcedureCall), detail)};
}

RunTimeError RunTimeError::Overflow() { return {kOverflow, std::string(KindText(kOverflow))}; }

RunTimeError RunTimeError::OutOfMemory() {
  return {kOutOfMemory, std::string(KindText(kOutOfMemory))};
}

RunTimeError RunTimeError::MissingField() {
  return {kSubscriptOutOfRange, WithDetail(KindText(kSubscriptOutOfRange), "missing field")};
}

// TypeMismatch("abc") reads "Type mismatch: 'abc' is not a number". The text is data, not a file
// name, so no file is recorded.
RunTimeError RunTimeError::TypeMismatch(std::string_view text) {
  return {kTypeMismatch,
          WithDetail(KindText(kTypeMismatch), Quoted(text) + " is not a number")};
}

// The reason continues the sentence after the quoted name: "Bad file name or number: 'out' is a
// folder". An empty reason leaves the name alone.
RunTimeError RunTimeError::BadFileName(std::string_view name, std::string_view reason) {
  std::string detail = Quoted(name);
  if (!reason.empty()) {
    detail += ' ';
    detail += reason;
  }
  return {kBadFileName, WithDetail(KindText(kBadFileName), detail), name};
}

RunTimeError RunTimeError::EmptyFileName() {
  return {kBadFileName, WithDetail(KindText(kBadFileName), "the name is empty")};
}

RunTimeError RunTimeError::FileNotFound(std::string_view name) {
  return {kFileNotFound, WithDetail(KindText(kFileNotFound), Quoted(name)), name};
}

RunTimeError RunTimeError::PathNotFound(std::string_view name) {
  return {kPathNotFound, WithDetail(KindText(kPathNotFound), Quoted(name)), name};
}

RunTimeError RunTimeError::PermissionDenied(std::string_view name) {
  return {kPermissionDenied, WithDetail(KindText(kPermissionDenied), Quoted(name)), name};
}

// Here the reason stands in parentheses, since it is often a system message and not the rest of a
// sentence: "Device I/O error: 'a.txt' (cannot stat)".
RunTimeError RunTimeError::DeviceIOError(std::string_view name, std::string_view reason) {
  std::string detail = Quoted(name);
  if (!reason.empty()) {
    detail += " (";
    detail += reason;
    detail += ')';
  }
  return {kDeviceIOError, WithDetail(KindText(kDeviceIOError), detail), name};
}

RunTimeError RunTimeError::DiskFull(std::string_view name) {
  return {kDiskFull, WithDetail(KindText(kDiskFull), Quoted(name)), name};
}

RunTimeError RunTimeError::FileAlreadyExists(std::string_view name, std::string_view reason) {
  return {kFileAlreadyExists,
          WithDetail(KindText(kFileAlreadyExists), Quoted(name) + " " + std::string(reason)), name};
}

// Neither file nor line is known here; AddLineContext can still add them.
RunTimeError RunTimeError::InputPastEndOfFile() {
  return {kInputPastEndOfFile,
          WithDetail(KindText(kInputPastEndOfFile), "the file ends inside a section")};
}

RunTimeError RunTimeError::NoExportSection(std::string_view file_name) {
  RunTimeError error(kInputPastEndOfFile,
                     WithDetail(KindText(kInputPastEndOfFile),
                                "no export section found in " + Quoted(file_name)));
  // Marking the context as present makes a later AddLineContext do nothing, so no line number is
  // added to the text.
  error.has_line_context_ = true;  // the whole file was read: no line to name
  error.context_file_ = file_name;
  error.file_ = file_name;
  return error;
}

RunTimeError RunTimeError::LineTooLong(long line, std::string_view file_name,
                                       std::string_view limit_text) {
  std::string detail = "line " + std::to_string(line) + " of " + Quoted(file_name) +
                       " is longer than " + std::string(limit_text) +
                       ": not a text export file?";
  RunTimeError error(kOverflow, WithDetail(KindText(kOverflow), detail));
  error.has_line_context_ = true;
  error.context_line_ = line;
  error.context_file_ = file_name;
  error.file_ = file_name;
  return error;
}

// Shares its number with DeviceIOError, so code that tells errors apart by number sees the two as
// one kind; only the wording differs.
RunTimeError RunTimeError::ReadOnlyFileSystem(std::string_view name) {
  return {kDeviceIOError,
          WithDetail(KindText(kDeviceIOError), Quoted(name) + " is on a read-only file system"),
          name};
}

RunTimeError RunTimeError::NoTargetForDocument() {
  return {kBadFileName, WithDetail(KindText(kBadFileName),
                                   "the result is an XML document and no target file is named")};
}

RunTimeError RunTimeError::DocumentNotLoaded(std::string_view detail) {
  return {kDocumentNotLoaded, WithDetail(KindText(kDocumentNotLoaded), detail)};
}

RunTimeError RunTimeError::StylesheetNotValid(std::string_view detail) {
  return {kStylesheetNotValid, WithDetail(KindText(kStylesheetNotValid), detail)};
}

RunTimeError RunTimeError::TransformationFailed(std::string_view detail) {
  return {kTransformationFailed, WithDetail(KindText(kTransformationFailed), detail)};
}

RunTimeError RunTimeError::FromOpenErrno(int err, std::string_view name) {
  // The lambda lets each case return a finished error, so that the errno is stored in one place
  // below.
  RunTimeError error = [&] {
    switch (err) {
      // ENOENT alone does not tell a missing file from a missing folder. A caller that wants
      // PathNotFound for the folder must test for it before coming here, as OpenError in
      // FileDescriptor.cpp does.
      case ENOENT: return FileNotFound(name);
      case ENOTDIR: return PathNotFound(name);
      case EACCES:
      case EPERM:
      case ETXTBSY: return PermissionDenied(name);
      case EISDIR: return BadFileName(name, "is a folder");
      case ENAMETOOLONG: return BadFileName(name, "is too long");
      case ENOSPC:
      case EDQUOT: return DiskFull(name);
      case EROFS: return ReadOnlyFileSystem(name);
      default: return DeviceIOError(name, std::strerror(err));
    }
  }();
  // Several errnos share one kind (EACCES, EPERM and ETXTBSY are all PermissionDenied), so the
  // exact cause would be lost without this.
  error.system_error_ = err;
  return error;
}

RunTimeError RunTimeError::FromWriteErrno(int err, std::string_view name) {
  // Once a file is open, the errnos about its name no longer matter: a full disk or quota and a
  // read-only file system keep their own texts, and the rest, such as EIO, become a device error
  // with the system's message.
  RunTimeError error = err == ENOSPC || err == EDQUOT ? DiskFull(name)
                       : err == EROFS                 ? ReadOnlyFileSystem(name)
                                                      : DeviceIOError(name, std::strerror(err));
  error.system_error_ = err;
  return error;
}

void RunTimeError::AddLineContext(long line, std::string_view file_name) {
  // The first context wins: a handler further out that adds its own position cannot replace or
  // repeat the one set nearest to the failure.
  if (has_line_context_) return;
  has_line_context_ = true;
  context_line_ = line;
  context_file_ = file_name;
  context_start_ = description_.size();
  description_ += " (line ";
  description_ += std::to_string(line);
  description_ += " of ";
  description_ += file_name;
  description_ += ')';
}

// Unlike the line context, notes pile up: each call adds another "; " and its text at the end,
// after a line context that is already there, so context_start_ stays right.
void RunTimeError::AddNote(std::string_view note) {
  description_ += "; ";
  description_ += note;
}
