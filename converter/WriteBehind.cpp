/*
 * Hands one buffer at a time from the caller to a worker thread. Start() waits until busy_ is
 * false, then sets pending_ and busy_; Run() writes the bytes and clears busy_, which lets Wait()
 * return.
 */
#include "converter/WriteBehind.h"

#include "common/ReplacingFile.h"

WriteBehind::WriteBehind(ReplacingFile& file) : file_(file), thread_([this] { Run(); }) {}

WriteBehind::~WriteBehind() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void WriteBehind::Start(std::string_view bytes) {
  Wait();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = bytes;
    busy_ = true;
  }
  changed_.notify_all();
}

void WriteBehind::Wait() {
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    std::swap(error, error_);
  }
  if (error) std::rethrow_exception(error);
}

void WriteBehind::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stop_; });
    // Testing busy_ rather than stop_ means a buffer already handed over is still written before
    // the thread ends.
    if (!busy_) return;  // stopped with nothing to write
    const std::string_view bytes = pending_;
    lock.unlock();
    std::exception_ptr error;
    try {
      file_.Write(bytes);
    } catch (...) {
      // An exception leaving the thread's function would end the program.
      error = std::current_exception();
    }
    lock.lock();
    error_ = error;
    busy_ = false;
    changed_.notify_all();
  }
}
