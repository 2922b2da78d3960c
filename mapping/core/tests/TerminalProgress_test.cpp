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

// The machine form: one flushed line per change of the hundredth or the
// label, none sooner than kMachineInterval after the last (the next change
// after it says where the run stands then), line ends in a label made
// spaces, warnings as they are, and "done" only when the run succeeded.
TEST(TerminalProgress, MachineLinesWhateverTheStream) {
  SetProgramName("vadrel-map");
  std::ostringstream err;
  double now = 0;
  {
    Warnings warnings(err);
    TerminalProgress progress(err, ProgressForm::kMachine, [&now] { return now; });
    warnings.SetProgressBar(&progress);
    const struct {
      double time, fraction;
      const char* label;
    } updates[] = {
        {0.00, 0.004, "reading river.sdf"},  // the first line at once
        {0.10, 0.2, "reading river.sdf"},    // too soon
        {0.30, 0.257, "reading river.sdf"}, {0.60, 0.2599, "reading river.sdf"},  // no change
        {0.50, 0.5, "depth of PF 1"},  // too soon, also for a new label
        {0.90, 0.999, "depth of\nPF 1"},    {1.20, 1.5, "depth of\nPF 1"},  // at most the whole
    };
    for (const auto& u : updates) {
      now = u.time;
      progress.Update(u.fraction, u.label);
    }
    warnings.Add("river.sdf", 7, "odd");
    progress.Done();
    warnings.SetProgressBar(nullptr);
  }
  EXPECT_EQ(err.str(),
            "PROGRESS 0.00 reading river.sdf\n"
            "PROGRESS 0.25 reading river.sdf\n"
            "PROGRESS 0.99 depth of PF 1\n"
            "PROGRESS 1.00 depth of PF 1\n"
            "vadrel-map: warning: river.sdf:7: odd\n"
            "PROGRESS 1.00 done\n");
  // A run that fails says no "done"; the other forms write nothing for it.
  for (const ProgressForm form : {ProgressForm::kMachine, ProgressForm::kNone}) {
    std::ostringstream failed;
    {
      TerminalProgress progress(failed, form);
      progress.Update(0.5, "reading river.sdf");
    }
    EXPECT_EQ(failed.str(),
              form == ProgressForm::kMachine ? "PROGRESS 0.50 reading river.sdf\n" : "");
  }
}

}  // namespace
