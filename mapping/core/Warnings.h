// Warnings of a vadrel-map run: each printed on its own line as it comes
// ("vadrel-map: warning: river.xml:123: ..."), up to a limit, and all
// counted for one summary line at the end. Any thread may add them.
#pragma once

#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>

class TerminalProgress;

class Warnings {
 public:
  // Prints to `out` (which must remain live) at most `shown_limit` warnings.
  explicit Warnings(std::ostream& out, size_t shown_limit = 50);
  Warnings(const Warnings&) = delete;
  Warnings& operator=(const Warnings&) = delete;

  // A warning printed while `bar` is drawn on the same stream erases it first
  // (it comes back at its next update). `bar` must remain live until it is
  // replaced; null for none.
  void SetProgressBar(TerminalProgress* bar) { bar_ = bar; }

  // A warning about line `line` of `file` (either may be empty or 0).
  void Add(const std::string& file, long line, const std::string& text);
  // A line that is no warning, such as what the run assumed: printed
  // ("vadrel-map: TEXT") whatever the limit, and not counted.
  void Note(const std::string& text);
  size_t Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  // "vadrel-map: N warnings (M not shown)" when there were any.
  void PrintSummary();

 private:
  void Print(const std::string& line);  // with mutex_ held

  std::ostream& out_;
  size_t shown_limit_;
  size_t count_ = 0;
  mutable std::mutex mutex_;
  TerminalProgress* bar_ = nullptr;
};
