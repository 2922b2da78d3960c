// Writes buffers to a file on a thread of its own, one buffer at a time, so
// that the system's copying of one buffer runs beside the work that fills
// the next.
//
// A write error is raised by the next call of Start() or Wait(), never lost.
#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>

class ReplacingFile;

class WriteBehind {
 public:
  // `file` must remain live until the object is destroyed.
  explicit WriteBehind(ReplacingFile& file);
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  // Waits for the write under way (its error is dropped), ends the thread.
  ~WriteBehind();

  // Waits for the previous write, throwing its error, then starts writing
  // `bytes`, which must stay live and unchanged until the next call.
  void Start(std::string_view bytes);
  // Waits for the write under way; throws its error (once).
  void Wait();

 private:
  void Run();

  ReplacingFile& file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string_view pending_;
  bool busy_ = false;  // pending_ is being written
  bool stop_ = false;
  std::exception_ptr error_;
  std::thread thread_;  // last: started once the rest is set
};
