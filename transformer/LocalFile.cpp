/*
 * Opens regular files for reading and replaces whole files, turning failures into exceptions.
 */
#include "transformer/LocalFile.h"

#include <sys/stat.h>

#include "common/FileDescriptor.h"
#include "common/RunTimeError.h"

int OpenLocalFile(const std::string& name, size_t& size) {
  struct stat info {};
  // A pipe is refused before it is opened: opening one waits for a writer.
  if (!name.empty() && ::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
      !S_ISDIR(info.st_mode)) {
    throw RunTimeError::BadFileName(name, "is not a regular file");
  }
  FileDescriptor file = FileDescriptor::OpenForReading(name, &info);
  // This second test turns away directories, which the test above lets through.
  if (!S_ISREG(info.st_mode)) throw RunTimeError::BadFileName(name, "is not a regular file");
  size = static_cast<size_t>(info.st_size);
  // Gives up ownership: from here on the caller must close the descriptor.
  return file.Release();
}

void WriteLocalFile(const std::string& name, std::string_view bytes) {
  FileDescriptor file = FileDescriptor::CreateForWriting(name);
  WriteAll(file.get(), bytes.data(), bytes.size(), name);
  // A write error may show up only at closing, so the result counts.
  if (int err = file.Close()) throw RunTimeError::FromWriteErrno(err, name);
}
