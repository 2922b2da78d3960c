#include "mapping/core/TerminalProgress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kBarWidth = 30;

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TerminalProgress::TerminalProgress(std::ostream& out, bool enabled)
    : TerminalProgress(out, enabled ? ProgressForm::kBar : ProgressForm::kNone) {}

TerminalProgress::TerminalProgress(std::ostream& out, ProgressForm form,
                                   std::function<double()> clock)
    : out_(out), form_(form), clock_(clock ? std::move(clock) : SteadySeconds) {}

TerminalProgress::~TerminalProgress() { Finish(); }

void TerminalProgress::Update(double fraction, const std::string& label) {
  if (form_ == ProgressForm::kNone) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100));
  if (percent == percent_ && label == label_) return;
  if (form_ == ProgressForm::kMachine) {
    // A change within the interval is passed over; the next one after it
    // says where the run stands then.
    const double now = clock_();
    if (percent_ >= 0 && now - last_line_ < kMachineInterval) return;
    last_line_ = now;
    WriteMachineLine(percent, label);
    return;
  }
  percent_ = percent;
  label_ = label;
  const int filled = percent * kBarWidth / 100;
  std::string line = "\r[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] ";
  const std::string number = std::to_string(percent);
  line += std::string(3 - std::min<size_t>(3, number.size()), ' ') + number + "%  " + label;
  // Clears what a longer label left on the line.
  out_ << line << "\x1b[K" << std::flush;
  drawn_ = true;
}

void TerminalProgress::WriteMachineLine(int hundredths, const std::string& label) {
  percent_ = hundredths;
  label_ = label;
  char number[16];
  std::snprintf(number, sizeof number, "%d.%02d", hundredths / 100, hundredths % 100);
  // One line each: a line end inside a label (a profile's name) would
  // start a line that is no progress line.
  std::string text = label;
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  out_ << "PROGRESS " << number << ' ' << text << '\n' << std::flush;
}

void TerminalProgress::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  FinishLine();
}

void TerminalProgress::FinishLine() {
  if (!drawn_) return;
  out_ << '\n' << std::flush;
  drawn_ = false;
  percent_ = -1;
}

void TerminalProgress::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearLine();
}

void TerminalProgress::Interrupt(const std::function<void()>& print) {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearLine();
  print();
}

void TerminalProgress::ClearLine() {
  if (!drawn_) return;
  out_ << "\r\x1b[K" << std::flush;
  drawn_ = false;
  percent_ = -1;
}

void TerminalProgress::Done() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (form_ == ProgressForm::kMachine) WriteMachineLine(100, "done");
  FinishLine();
}

void ProgressStep::Report(double fraction) const {
  if (bar) bar->Update(from + (to - from) * std::clamp(fraction, 0.0, 1.0), label);
}
