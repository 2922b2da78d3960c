// --help and --version of every program, run as a user runs them: the exit
// status and the first line each prints, and that any other use of those
// words is still the program's ordinary argument text.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/ProgramInfo.h"

namespace {

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Runs `program` with `args` (shell words) in a folder of its own, on the console.
RunResult RunProgram(const std::string& program, const std::string& args) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("program_flags_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string command = "cd '" + folder.string() +
                              "' && VADREL_UI=console QUILLMERE_UI=console '" + program + "' " +
                              args + " >stdout.txt 2>stderr.txt </dev/null";
  const int raw = std::system(command.c_str());
  RunResult run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(folder / "stdout.txt"),
                ReadText(folder / "stderr.txt")};
  std::filesystem::remove_all(folder);
  return run;
}

std::string Version(const std::string& program) {
  std::string line = program + " " + ProgramVersion();
  if (*ProgramRevision() != '\0') line += std::string(" (git ") + ProgramRevision() + ")";
  return line;
}

TEST(ProgramFlags, HelpAndVersionOfEveryProgram) {
  struct {
    const char* name;
    const char* path;
    std::string args;
    int status;
    std::string out;  // the first line on stdout
    std::string err;  // the first line on stderr
  } cases[] = {
      {"Vadrel", VADREL_EXE, "--help", 0, "Usage: Vadrel EXPORT [OUTPUT]", ""},
      {"Vadrel", VADREL_EXE, "-h", 0, "Usage: Vadrel EXPORT [OUTPUT]", ""},
      {"Vadrel", VADREL_EXE, "--version", 0, Version("Vadrel"), ""},
      {"Vadrel", VADREL_EXE, "-V", 0, Version("Vadrel"), ""},
      // Only the single argument is an option; the rest is a conversion as before.
      {"Vadrel", VADREL_EXE, "--help out.xml", 1, "",
       "Vadrel: Run-time error '53': File not found: '--help'"},
      {"Vadrel", VADREL_EXE, "./--version", 1, "",
       "Vadrel: Run-time error '53': File not found: './--version'"},
      {"Quillmere", QUILLMERE_EXE, "--help", 0, "Usage: Quillmere [OPTION]... [SHOW,]CONTROLFILE", ""},
      {"Quillmere", QUILLMERE_EXE, "-h", 0, "Usage: Quillmere [OPTION]... [SHOW,]CONTROLFILE", ""},
      {"Quillmere", QUILLMERE_EXE, "--version", 0, Version("Quillmere"), ""},
      {"Quillmere", QUILLMERE_EXE, "-V", 0, Version("Quillmere"), ""},
#ifdef VADREL_MAP_EXE
      {"vadrel-map", VADREL_MAP_EXE, "--help", 0, "Usage: vadrel-map", ""},
      {"vadrel-map", VADREL_MAP_EXE, "-h", 0, "Usage: vadrel-map", ""},
      {"vadrel-map", VADREL_MAP_EXE, "--version", 0, Version("vadrel-map"), ""},
      {"vadrel-map", VADREL_MAP_EXE, "-V", 0, Version("vadrel-map"), ""},
#endif
  };
  for (const auto& c : cases) {
    const std::string row = std::string(c.name) + " " + c.args;
    const RunResult run = RunProgram(c.path, c.args);
    EXPECT_EQ(run.status, c.status) << row;
    // A help text's first line is compared as far as the table gives it.
    EXPECT_EQ(FirstLine(run.out).substr(0, c.out.empty() ? std::string::npos : c.out.size()), c.out)
        << row;
    EXPECT_EQ(FirstLine(run.err), c.err) << row;
    if (c.status == 0) {
      EXPECT_TRUE(!run.out.empty() && run.out.back() == '\n') << row;
    }
  }
}

TEST(ProgramFlags, HelpNamesTheManualPage) {
  EXPECT_NE(RunProgram(VADREL_EXE, "--help").out.find("man vadrel\n"), std::string::npos);
  EXPECT_NE(RunProgram(QUILLMERE_EXE, "--help").out.find("man quillmere"), std::string::npos);
}

}  // namespace
