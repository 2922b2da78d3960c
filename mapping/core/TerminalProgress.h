// The progress of a run, on stderr in one of two forms:
//   a bar drawn in place on a terminal,
//     [##############..............]  47%  depth of PF_1
//   or lines for a program that runs vadrel-map (a QGIS plug-in), whatever
//   the stream is:
//     PROGRESS 0.47 depth of PF_1
//     PROGRESS 1.00 done
//   the fraction of the whole run with two decimals, then what it is doing;
//   each line flushed, at most one every kMachineInterval seconds, and the
//   last, "PROGRESS 1.00 done", only when the run succeeded.
// Without either nothing is written at all, so logs and pipes get no control
// characters. Any thread may report.
#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <string>

enum class ProgressForm { kNone, kBar, kMachine };

class TerminalProgress {
 public:
  // The shortest time between two machine lines, in seconds.
  static constexpr double kMachineInterval = 0.25;

  // Draws a bar on `out` (which must remain live) only when `enabled`.
  TerminalProgress(std::ostream& out, bool enabled);
  // Writes in `form`; `clock` (seconds, rising) paces the machine lines,
  // the steady clock when empty.
  TerminalProgress(std::ostream& out, ProgressForm form, std::function<double()> clock = {});
  // Ends the bar's line when one was drawn.
  ~TerminalProgress();
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  // The whole run is `fraction` (0..1) done, doing `label`.
  void Update(double fraction, const std::string& label);
  // Ends the bar's line.
  void Finish();
  // Erases the bar, so that a line can be printed in its place; the next
  // Update draws it again. Machine lines need no erasing.
  void Clear();
  // Erases the bar and runs `print`, which writes a line in its place,
  // before any thread draws the bar again.
  void Interrupt(const std::function<void()>& print);
  // The run succeeded: the bar's line ends; the machine form says "done".
  void Done();

 private:
  void WriteMachineLine(int hundredths, const std::string& label);
  // Each with mutex_ held.
  void FinishLine();
  void ClearLine();

  std::mutex mutex_;

  std::ostream& out_;
  ProgressForm form_;
  std::function<double()> clock_;
  bool drawn_ = false;
  int percent_ = -1;
  std::string label_;
  double last_line_ = 0;
};

// One step of the run: 0..1 of the step is from..to of the whole. Passed as
// the data of GDAL's progress callbacks (GdalProgress in the GDAL wrappers).
struct ProgressStep {
  TerminalProgress* bar = nullptr;
  double from = 0, to = 1;
  std::string label;

  void Report(double fraction) const;
};
