#include "mapping/core/Warnings.h"

#include "common/ProgramName.h"
#include "mapping/core/MapError.h"
#include "mapping/core/TerminalProgress.h"

Warnings::Warnings(std::ostream& out, size_t shown_limit) : out_(out), shown_limit_(shown_limit) {}

void Warnings::Add(const std::string& file, long line, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++count_;
  if (count_ <= shown_limit_) {
    Print(ProgramName() + ": warning: " + MapError::Format(file, line, text));
  }
}

void Warnings::Note(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  Print(ProgramName() + ": " + text);
}

void Warnings::Print(const std::string& line) {
  // Under the bar's lock, so that no thread draws the bar inside the line.
  if (bar_) {
    bar_->Interrupt([&] { out_ << line << '\n'; });
  } else {
    out_ << line << '\n';
  }
}

void Warnings::PrintSummary() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_ == 0) return;
  out_ << ProgramName() << ": " << count_ << (count_ == 1 ? " warning" : " warnings");
  if (count_ > shown_limit_) out_ << " (" << count_ - shown_limit_ << " not shown)";
  out_ << '\n';
  out_.flush();
}
