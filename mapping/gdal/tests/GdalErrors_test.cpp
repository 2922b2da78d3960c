#include "mapping/gdal/GdalErrors.h"

#include <cpl_error.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "common/ProgramName.h"
#include "mapping/core/Warnings.h"
#include "mapping/tests/TestFolder.h"

namespace {

// The first failure is the reason, without the libtiff function that
// reported it; warnings become the run's warnings, naming the file.
TEST(GdalErrors, OneReasonPerFailure) {
  SetProgramName("vadrel-map");
  std::ostringstream out;
  Warnings warnings(out);
  const struct {
    std::vector<std::pair<CPLErr, const char*>> messages;
    std::string reason;
  } cases[] = {
      {{}, "cannot write it"},
      {{{CE_Failure, "_tiffWriteProc:No space left on device"},
        {CE_Failure, "TIFFAppendToStrip:Write error at scanline 0"}},
       "cannot write it: No space left on device"},
      {{{CE_Failure, "sqlite3_exec(COMMIT) failed: database or disk is full"}},
       "cannot write it: sqlite3_exec(COMMIT) failed: database or disk is full"},
      {{{CE_Failure, "dem.tif: No such file or directory"}},
       "cannot write it: dem.tif: No such file or directory"},
      {{{CE_Warning, "odd"}}, "cannot write it"},
  };
  for (const auto& c : cases) {
    GdalErrorScope errors(&warnings, "out.tif");
    for (const auto& [level, text] : c.messages) CPLError(level, CPLE_AppDefined, "%s", text);
    EXPECT_EQ(errors.Reason("cannot write it"), c.reason);
  }
  EXPECT_EQ(out.str(), "vadrel-map: warning: out.tif: GDAL: odd\n");
}

// Outside every scope, what GDAL reports while a failure unwinds (files
// closed by destructors) is dropped; other messages are printed as GDAL
// prints them.
TEST(GdalErrorsDeathTest, NothingPrintedWhileAFailureUnwinds) {
  const std::string log = MakeTestFolder("gdal-errors") + "/stderr.txt";
  EXPECT_EXIT(
      {
        if (std::freopen(log.c_str(), "w", stderr) == nullptr) std::_Exit(2);
        { GdalErrorScope scope(nullptr, "any"); }
        struct Closer {
          ~Closer() { CPLError(CE_Failure, CPLE_FileIO, "while unwinding"); }
        };
        try {
          Closer closer;
          throw std::runtime_error("the failure");
        } catch (const std::runtime_error&) {
        }
        CPLError(CE_Failure, CPLE_AppDefined, "afterwards");
        std::fflush(stderr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(log), "ERROR 1: afterwards\n");
}

}  // namespace
