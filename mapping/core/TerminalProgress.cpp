#include "mapping/core/TerminalProgress.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBarWidth = 30;

}  // namespace

TerminalProgress::TerminalProgress(std::ostream& out, bool enabled)
    : out_(out), enabled_(enabled) {}

TerminalProgress::~TerminalProgress() { Finish(); }

void TerminalProgress::Update(double fraction, const std::string& label) {
  if (!enabled_) return;
  const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100));
  if (percent == percent_ && label == label_) return;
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

void TerminalProgress::Finish() {
  if (!drawn_) return;
  out_ << '\n' << std::flush;
  drawn_ = false;
  percent_ = -1;
}

void TerminalProgress::Clear() {
  if (!drawn_) return;
  out_ << "\r\x1b[K" << std::flush;
  drawn_ = false;
  percent_ = -1;
}

void ProgressStep::Report(double fraction) const {
  if (bar) bar->Update(from + (to - from) * std::clamp(fraction, 0.0, 1.0), label);
}
