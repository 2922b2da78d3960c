/*
 * Supplies the version texts and answers the help and version arguments. AnswerHelpOrVersion
 * builds the complete text first, from the usage or from VersionLine, then writes it in one go and
 * checks the outcome. Both texts take their name from ProgramName, so a name set there shows up
 * here too.
 */
#include "common/ProgramInfo.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "ProgramVersion.h"  // generated at build time by cmake/ProgramVersion.cmake
#include "common/ProgramName.h"

const char* ProgramVersion() { return RIVER_VERSION; }

const char* ProgramRevision() { return RIVER_REVISION; }

std::string VersionLine() {
  std::string line = ProgramName() + " " + ProgramVersion();
  // An empty revision leaves out the whole parenthesis.
  if (*ProgramRevision() != '\0') line += std::string(" (git ") + ProgramRevision() + ")";
  return line;
}

namespace {

std::string WithProgramName(std::string_view usage) {
  static constexpr std::string_view kPlaceholder = "{program}";
  std::string text;
  // Each round moves the text before a placeholder and the name into the result, then cuts both
  // off the usage, so an inserted name is never searched itself.
  for (size_t at; (at = usage.find(kPlaceholder)) != std::string_view::npos;) {
    text.append(usage.substr(0, at)).append(ProgramName());
    usage.remove_prefix(at + kPlaceholder.size());
  }
  return text.append(usage);
}

}  // namespace

std::optional<int> AnswerHelpOrVersion(int argc, const char* const* argv, std::string_view usage,
                                       std::FILE* out) {
  if (argc != 2) return std::nullopt;
  const std::string_view argument = argv[1];
  const bool help = argument == "-h" || argument == "--help";
  const bool version = argument == "-V" || argument == "--version";
  if (!help && !version) return std::nullopt;
  const std::string text = help ? WithProgramName(usage) : VersionLine() + "\n";
  // A full disk or a closed pipe must not pass for a printed text.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // The flush runs even after a short write; it brings out errors that buffering has held back.
  if (std::fflush(out) == 0 && written) return 0;
  // Saved before fprintf can change it; 0 means no cause was reported.
  const int error = errno;
  std::fprintf(stderr, "%s: cannot write the %s: %s\n", ProgramName().c_str(),
               help ? "help text" : "version", error != 0 ? std::strerror(error) : "write error");
  return 1;
}
