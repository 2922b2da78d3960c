/*
 * Checks the version line and the answers to help and version arguments. Output goes to a
 * temporary stream that Contents reads back, or to a device that refuses it. The program name is
 * global state: each test sets it before building its expected texts and clears it at the end, so
 * that it does not reach the next test.
 */
#include "common/ProgramInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/ProgramName.h"

namespace {

const char* kUsage = "Usage: {program} EXPORT [OUTPUT]\n       {program}\n";
const char* kUsageVadrel = "Usage: Vadrel EXPORT [OUTPUT]\n       Vadrel\n";

// The text a stream received, read back from its start.
std::string Contents(std::FILE* file) {
  // A stream just written to must be repositioned before it can be read; rewind also flushes the
  // pending output.
  std::rewind(file);
  std::string text;
  char buffer[256];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

TEST(ProgramInfo, VersionIsTheProjectsWithTheRevision) {
  SetProgramName("Vadrel");
  EXPECT_STREQ(ProgramVersion(), PROJECT_VERSION);
  const std::string revision = ProgramRevision();
  const std::string expected = std::string("Vadrel ") + PROJECT_VERSION;
  EXPECT_EQ(VersionLine(), revision.empty() ? expected : expected + " (git " + revision + ")");
  SetProgramName("");
}

TEST(ProgramInfo, AnswersOnlyASingleHelpOrVersionArgument) {
  SetProgramName("Vadrel");
  struct {
    // argv[0] counts too, so a lone argument means a size of 2.
    std::vector<const char*> argv;
    std::optional<int> status;
    std::string printed;
  } cases[] = {
      {{"Vadrel", "--help"}, 0, kUsageVadrel},
      {{"Vadrel", "-h"}, 0, kUsageVadrel},
      {{"Vadrel", "--version"}, 0, VersionLine() + "\n"},
      {{"Vadrel", "-V"}, 0, VersionLine() + "\n"},
      // Everything else stays the program's argument text, as before.
      {{"Vadrel"}, std::nullopt, ""},
      {{"Vadrel", "./--help"}, std::nullopt, ""},
      {{"Vadrel", "--help", "out.xml"}, std::nullopt, ""},
      {{"Vadrel", "river.sdf", "--version"}, std::nullopt, ""},
      {{"Vadrel", "--hel"}, std::nullopt, ""},
      {{"Vadrel", "-H"}, std::nullopt, ""},
      {{"Vadrel", "-v"}, std::nullopt, ""},
      {{"Vadrel", "--help="}, std::nullopt, ""},
      {{"Vadrel", ""}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    // A fresh file for each row, so earlier output cannot mix in.
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    const auto status =
        AnswerHelpOrVersion(static_cast<int>(c.argv.size()), c.argv.data(), kUsage, out);
    const std::string args = c.argv.size() > 1 ? c.argv[1] : "(none)";
    EXPECT_EQ(status, c.status) << args;
    EXPECT_EQ(Contents(out), c.printed) << args;
    std::fclose(out);
  }
  SetProgramName("");
}

TEST(ProgramInfo, AFailedWriteIsAFailure) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
  SetProgramName("Vadrel");
  const char* argv[] = {"Vadrel", "--help"};
  testing::internal::CaptureStderr();
  // /dev/full takes the open but fails writes with ENOSPC. The stream buffers so short a text, so
  // the failure appears only once it is flushed, and status 1 needs that flush.
  EXPECT_EQ(AnswerHelpOrVersion(2, argv, kUsage, full), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Vadrel: cannot write the help text: No space left on device\n");
  std::fclose(full);
  SetProgramName("");
}

}  // namespace
