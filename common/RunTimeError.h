// The one failure type of the three programs: a kind number and a description.
//
// Descriptions start with the fixed text of their kind ("File not found",
// "Overflow", ...) and may go on with context: the file name for file errors,
// the line of the export file for errors raised while reading it. The line and
// the file of that context are kept as data too, for callers that report them
// in their own form; so are the file an error is about and the system's error
// number behind it, so that a caller names the file and gives the reason
// without taking the description apart.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

class RunTimeError : public std::exception {
 public:
  enum Kind : int {
    kInvalidProcedureCall = 5,
    kOverflow = 6,
    kOutOfMemory = 7,
    kSubscriptOutOfRange = 9,
    kTypeMismatch = 13,
    kBadFileName = 52,
    kFileNotFound = 53,
    kDeviceIOError = 57,
    kFileAlreadyExists = 58,
    kDiskFull = 61,
    kInputPastEndOfFile = 62,
    kPermissionDenied = 70,
    kPathNotFound = 76,
    // Quillmere's own kinds.
    kDocumentNotLoaded = 1001,     // the source or stylesheet file is not well-formed XML
    kStylesheetNotValid = 1002,    // the stylesheet does not compile
    kTransformationFailed = 1003,  // the transformation stopped with an error
  };

  RunTimeError(int number, std::string description);
  // The same, about the file `file`.
  RunTimeError(int number, std::string description, std::string_view file);

  static RunTimeError InvalidProcedureCall(std::string_view detail);
  static RunTimeError Overflow();
  static RunTimeError OutOfMemory();
  static RunTimeError MissingField();
  static RunTimeError TypeMismatch(std::string_view text);
  static RunTimeError BadFileName(std::string_view name, std::string_view reason = {});
  static RunTimeError EmptyFileName();
  static RunTimeError FileNotFound(std::string_view name);
  static RunTimeError PathNotFound(std::string_view name);
  static RunTimeError PermissionDenied(std::string_view name);
  static RunTimeError DeviceIOError(std::string_view name, std::string_view reason = {});
  static RunTimeError DiskFull(std::string_view name);
  // `name` exists and holds something that may not be replaced (`reason`).
  static RunTimeError FileAlreadyExists(std::string_view name, std::string_view reason);
  static RunTimeError InputPastEndOfFile();
  // An export file in which no section start line was found: nothing to convert.
  static RunTimeError NoExportSection(std::string_view file_name);
  // Line `line` of `file_name` passes the line reader's limit of `limit_text`
  // ("16 MiB"): most likely not a text file at all. Carries its line context.
  static RunTimeError LineTooLong(long line, std::string_view file_name,
                                  std::string_view limit_text);
  // `name` cannot be written: it lies on a file system mounted read-only.
  static RunTimeError ReadOnlyFileSystem(std::string_view name);
  // A result document has no target file to go to.
  static RunTimeError NoTargetForDocument();
  static RunTimeError DocumentNotLoaded(std::string_view detail);
  static RunTimeError StylesheetNotValid(std::string_view detail);
  static RunTimeError TransformationFailed(std::string_view detail);

  // The error for a failed open of `name` (errno value `err`).
  static RunTimeError FromOpenErrno(int err, std::string_view name);
  // The error for a failed write or close of `name` (errno value `err`).
  static RunTimeError FromWriteErrno(int err, std::string_view name);

  // The description text that starts every error of this kind ("Overflow", ...).
  static std::string_view KindText(int number);

  int Number() const { return number_; }
  const std::string& Description() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }
  // "NUMBER, DESCRIPTION", as Quillmere reports an error.
  std::string NumberAndDescription() const { return std::to_string(number_) + ", " + description_; }

  // Appends " (line N of NAME)" once; later calls keep the first context.
  void AddLineContext(long line, std::string_view file_name);
  bool HasLineContext() const { return has_line_context_; }
  // The line and the file of the context: those AddLineContext appended, or
  // those the description names itself (LineTooLong, NoExportSection); 0 and
  // empty when there is none.
  long ContextLine() const { return context_line_; }
  const std::string& ContextFile() const { return context_file_; }
  // The file the error is about, as the factory was given it (FileNotFound,
  // DiskFull, FromOpenErrno, ...); empty when it names none.
  const std::string& File() const { return file_; }
  // The system's error number behind it (errno of FromOpenErrno and
  // FromWriteErrno); 0 when it has none.
  int SystemError() const { return system_error_; }
  // Whether AddLineContext appended its text, and the description before it
  // (the whole description when it did not).
  bool HasAppendedContext() const { return context_start_ != std::string::npos; }
  std::string_view DescriptionBeforeContext() const {
    return std::string_view(description_).substr(0, context_start_);
  }
  // Appends "; NOTE": what the user should know besides the failure itself
  // (where the lines written before it were kept).
  void AddNote(std::string_view note);

 private:
  int number_;
  std::string description_;
  bool has_line_context_ = false;
  long context_line_ = 0;
  std::string context_file_;
  std::string file_;
  int system_error_ = 0;
  size_t context_start_ = std::string::npos;  // where the appended context starts
};

// Checked 16-bit signed arithmetic: leaving -32768..32767 raises Overflow,
// never wraps around.
inline int16_t ToInt16(long long value) {
  if (value < INT16_MIN || value > INT16_MAX) throw RunTimeError::Overflow();
  return static_cast<int16_t>(value);
}
inline int16_t AddInt16(int16_t a, long long b) { return ToInt16(a + b); }
