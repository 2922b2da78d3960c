#include "mapping/core/TerminalProgress.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/ProgramName.h"
#include "mapping/core/Warnings.h"

namespace {

// A warning printed while the bar is drawn erases the bar and takes its
// line; the next update draws the bar again below it. A bar that is off
// draws nothing, and warnings print as they are.
TEST(TerminalProgress, AWarningTakesTheBarsPlace) {
  SetProgramName("vadrel-map");
  for (bool enabled : {true, false}) {
    std::ostringstream err;
    Warnings warnings(err);
    {
      TerminalProgress bar(err, enabled);
      warnings.SetProgressBar(&bar);
      bar.Update(0.25, "reading river.sdf");
      warnings.Add("river.sdf", 7, "odd");
      bar.Update(0.25, "reading river.sdf");
      bar.Finish();
      warnings.SetProgressBar(nullptr);
    }
    const std::string bar_line = "\r[#######.......................]  25%  reading river.sdf\x1b[K";
    const std::string warning_line = "vadrel-map: warning: river.sdf:7: odd\n";
    EXPECT_EQ(err.str(),
              enabled ? bar_line + "\r\x1b[K" + warning_line + bar_line + "\n" : warning_line);
  }
}

}  // namespace
