/*
 * Decides whether an existing file may be overwritten, by comparing its first bytes with the start
 * of the converter's own documents. RefuseToReplaceForeignFile turns a negative answer into an
 * exception, so it has to run before the output is opened for writing.
 */
#include "converter/ExistingOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "common/ProgramName.h"
#include "common/RunTimeError.h"

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\"?>";
constexpr std::string_view kRoot = "<RIZ2ARO>";

bool StartsAsDocument(std::string_view head) {
  if (head.substr(0, kDeclaration.size()) != kDeclaration) return false;
  head.remove_prefix(kDeclaration.size());
  if (head.substr(0, 2) == "\r\n") {
    head.remove_prefix(2);
  } else if (head.substr(0, 1) == "\n") {
    head.remove_prefix(1);
  } else {
    return false;
  }
  // A file cut short gives a shorter piece here, which compares unequal.
  return head.substr(0, kRoot.size()) == kRoot;
}

}  // namespace

bool MayReplaceWithDocument(const std::string& name) {
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return true;  // opening it will say what is wrong
  // Testing the type before opening matters: opening a pipe for reading could block until a writer
  // appears.
  if (!S_ISREG(info.st_mode) || info.st_size == 0) return true;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  // A file that cannot be read cannot be told apart: it is not replaced.
  if (fd < 0) return false;
  char head[sizeof kDocumentStart] = {};
  size_t got = 0;
  // A read may return fewer bytes than asked for, so it repeats until the buffer is full, the file
  // ends or an error occurs.
  while (got < sizeof head) {
    const ssize_t n = ::read(fd, head + got, sizeof head - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return StartsAsDocument(std::string_view(head, got));
}

void RefuseToReplaceForeignFile(const std::string& name) {
  if (MayReplaceWithDocument(name)) return;
  const std::string& program = ProgramName();
  throw RunTimeError::FileAlreadyExists(
      name, "is not a RIZ2ARO document written by " + program +
                " and is not replaced (the second name is the output); to convert several "
                "files: for f in *.sdf; do " +
                program + " \"$f\"; done");
}
