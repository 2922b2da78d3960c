/*
 * Pins down what callers may rely on in RunTimeError: the number and exact text each listed
 * factory gives, and how later calls extend that text. Errors are built by a factory, then
 * AddLineContext and AddNote may append to the description, while accessors give back the line,
 * file and errno as separate data. Most tests run a table of prepared errors through one loop, so
 * a new case is normally a new row. The last test covers the 16-bit range checks, which report
 * failure by throwing the same type.
 */
#include "common/RunTimeError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Numbers are not unique to a factory: 6 serves both Overflow and LineTooLong, and 52 serves both
// EmptyFileName and NoTargetForDocument. Only number and text together tell such errors apart, so
// both are compared.
TEST(RunTimeError, FactoriesCarryKindAndText) {
  struct {
    RunTimeError error;
    int number;
    const char* description;
  } cases[] = {
      {RunTimeError::Overflow(), 6, "Overflow"},
      {RunTimeError::OutOfMemory(), 7, "Out of memory"},
      {RunTimeError::MissingField(), 9, "Subscript out of range: missing field"},
      {RunTimeError::TypeMismatch("x"), 13, "Type mismatch: 'x' is not a number"},
      {RunTimeError::FileNotFound("a.sdf"), 53, "File not found: 'a.sdf'"},
      {RunTimeError::PathNotFound("d/a.sdf"), 76, "Path not found: 'd/a.sdf'"},
      {RunTimeError::EmptyFileName(), 52, "Bad file name or number: the name is empty"},
      {RunTimeError::PermissionDenied("a"), 70, "Permission denied: 'a'"},
      {RunTimeError::DiskFull("o"), 61, "Disk full: 'o'"},
      {RunTimeError::InputPastEndOfFile(), 62,
       "Input past end of file: the file ends inside a section"},
      {RunTimeError::StylesheetNotValid("s.xsl:3: boom"), 1002,
       "Stylesheet not valid: s.xsl:3: boom"},
      {RunTimeError::NoTargetForDocument(), 52,
       "Bad file name or number: the result is an XML document and no target file is named"},
      {RunTimeError::FromOpenErrno(ENOENT, "m"), 53, "File not found: 'm'"},
      {RunTimeError::FromOpenErrno(EACCES, "m"), 70, "Permission denied: 'm'"},
      {RunTimeError::FromWriteErrno(ENOSPC, "o"), 61, "Disk full: 'o'"},
      {RunTimeError::FromWriteErrno(EIO, "o"), 57, "Device I/O error: 'o' (Input/output error)"},
      // A read-only file system is not a matter of permissions: chmod would not help.
      {RunTimeError::FromOpenErrno(EROFS, "o"), 57,
       "Device I/O error: 'o' is on a read-only file system"},
      {RunTimeError::FromWriteErrno(EROFS, "o"), 57,
       "Device I/O error: 'o' is on a read-only file system"},
      {RunTimeError::FromOpenErrno(EDQUOT, "o"), 61, "Disk full: 'o'"},
      {RunTimeError::NoExportSection("notes.txt"), 62,
       "Input past end of file: no export section found in 'notes.txt'"},
      {RunTimeError::LineTooLong(3, "/dev/zero", "16 MiB"), 6,
       "Overflow: line 3 of '/dev/zero' is longer than 16 MiB: not a text export file?"},
  };
  for (const auto& c : cases) {
    // The description is streamed so that a failed number names its row. EXPECT rather than ASSERT
    // lets the remaining rows still run.
    EXPECT_EQ(c.error.Number(), c.number) << c.description;
    EXPECT_EQ(c.error.Description(), c.description);
  }
}

TEST(RunTimeError, QuillmereReportsNumberAndDescription) {
  EXPECT_EQ(RunTimeError::TransformationFailed("t.xsl: stopped").NumberAndDescription(),
            "1003, Transformation failed: t.xsl: stopped");
}

// The first context wins: the second call, with another line and file, changes nothing. Code
// further out can therefore add its own position without displacing the more precise one.
TEST(RunTimeError, LineContextIsAddedOnce) {
  RunTimeError error = RunTimeError::MissingField();
  error.AddLineContext(12, "river.sdf");
  error.AddLineContext(13, "other.sdf");
  EXPECT_EQ(error.Description(), "Subscript out of range: missing field (line 12 of river.sdf)");
}

// These texts already name their place, so AddLineContext leaves them alone, even when its line
// differs from the one in the text (0 against 1).
TEST(RunTimeError, ErrorsThatNameTheirLineGetNoSecondContext) {
  RunTimeError too_long = RunTimeError::LineTooLong(1, "a.bin", "16 MiB");
  too_long.AddLineContext(0, "a.bin");
  EXPECT_EQ(too_long.Description(),
            "Overflow: line 1 of 'a.bin' is longer than 16 MiB: not a text export file?");
  RunTimeError none = RunTimeError::NoExportSection("a.txt");
  none.AddLineContext(2, "a.txt");
  // A refused line context does not block notes: the note is still appended, after "; ".
  none.AddNote("nothing was written");
  EXPECT_EQ(none.Description(),
            "Input past end of file: no export section found in 'a.txt'; nothing was written");
}

TEST(RunTimeError, KeepsItsContextAsData) {
  RunTimeError appended = RunTimeError::MissingField();
  appended.AddLineContext(12, "river.sdf");
  appended.AddNote("lines kept");
  // Its text names a file, yet the context stays empty, because no line context was ever added.
  RunTimeError plain = RunTimeError::FileNotFound("river.sdf");
  const struct {
    RunTimeError error;
    long line;
    const char* file;
    // True only when AddLineContext extended the text. LineTooLong has a context line, 3, but
    // reports false since its own wording holds it.
    bool appended;
    const char* before_context;
  } cases[] = {
      {appended, 12, "river.sdf", true, "Subscript out of range: missing field"},
      {RunTimeError::LineTooLong(3, "a.bin", "16 MiB"), 3, "a.bin", false,
       "Overflow: line 3 of 'a.bin' is longer than 16 MiB: not a text export file?"},
      {RunTimeError::NoExportSection("a.txt"), 0, "a.txt", false,
       "Input past end of file: no export section found in 'a.txt'"},
      {plain, 0, "", false, "File not found: 'river.sdf'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.ContextLine(), c.line) << c.before_context;
    EXPECT_EQ(c.error.ContextFile(), c.file) << c.before_context;
    EXPECT_EQ(c.error.HasAppendedContext(), c.appended) << c.before_context;
    EXPECT_EQ(c.error.DescriptionBeforeContext(), c.before_context);
  }
}

// The file an error is about and the system's reason are data, so that no
// caller takes the description apart to find them.
TEST(RunTimeError, KeepsItsFileAndSystemError) {
  const struct {
    RunTimeError error;
    const char* file;
    // The errno the error was made from, or 0 for factories that are given none.
    int system_error;
  } cases[] = {
      {RunTimeError::FromOpenErrno(ENOENT, "a.txt"), "a.txt", ENOENT},
      {RunTimeError::FromOpenErrno(EIO, "b.txt"), "b.txt", EIO},
      {RunTimeError::FromWriteErrno(ENOSPC, "c.txt"), "c.txt", ENOSPC},
      {RunTimeError::FromWriteErrno(EROFS, "d.txt"), "d.txt", EROFS},
      {RunTimeError::DeviceIOError("e.txt", "cannot stat"), "e.txt", 0},
      {RunTimeError::BadFileName("f.txt", "is a folder"), "f.txt", 0},
      {RunTimeError::LineTooLong(3, "g.bin", "16 MiB"), "g.bin", 0},
      {RunTimeError::MissingField(), "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.File(), c.file) << c.error.Description();
    EXPECT_EQ(c.error.SystemError(), c.system_error) << c.error.Description();
  }
}

// Both ends of the range are tried at the last valid value and one step past it: 32766 + 1 gives
// 32767, while 32767 + 1 throws instead of wrapping to -32768.
TEST(Int16, ChecksTheRange) {
  EXPECT_EQ(AddInt16(32766, 1), 32767);
  EXPECT_EQ(ToInt16(-32768), -32768);
  EXPECT_THROW(AddInt16(32767, 1), RunTimeError);
  EXPECT_THROW(ToInt16(-32769), RunTimeError);
}

}  // namespace
