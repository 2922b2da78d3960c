// A progress bar drawn in place on a terminal:
//   [##############..............]  47%  depth of PF_1
// When the stream is not a terminal nothing is drawn at all, so logs and
// pipes get no control characters.
#pragma once

#include <ostream>
#include <string>

class TerminalProgress {
 public:
  // Draws on `out` (which must remain live) only when `enabled`.
  TerminalProgress(std::ostream& out, bool enabled);
  // Ends the bar's line when one was drawn.
  ~TerminalProgress();
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  // The whole run is `fraction` (0..1) done, doing `label`.
  void Update(double fraction, const std::string& label);
  // Ends the bar's line.
  void Finish();
  // Erases the bar, so that a line can be printed in its place; the next
  // Update draws it again.
  void Clear();

 private:
  std::ostream& out_;
  bool enabled_;
  bool drawn_ = false;
  int percent_ = -1;
  std::string label_;
};

// One step of the run: 0..1 of the step is from..to of the whole. Passed as
// the data of GDAL's progress callbacks (GdalProgress in the GDAL wrappers).
struct ProgressStep {
  TerminalProgress* bar = nullptr;
  double from = 0, to = 1;
  std::string label;

  void Report(double fraction) const;
};
