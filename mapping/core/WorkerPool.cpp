/*
 * Runs items through a pipeline of stages, with one mutex guarding the scheduling state and
 * released while a stage's own function runs. Run builds the Pipeline on its stack, publishes it
 * through current_ and a new generation_, then works on it as thread 0, while the workers enter
 * the same Work loop from WorkerLoop. There each thread asks Next for a stage, runs it and reports
 * to Finished. One condition variable announces the changes.
 */
#include "mapping/core/WorkerPool.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <stdexcept>

namespace {

constexpr size_t kNone = std::numeric_limits<size_t>::max();
enum : uint8_t { kPending, kRunning, kDone, kFailed };

}  // namespace

struct WorkerPool::Pipeline {
  struct Slot {
    size_t item = kNone;
    std::vector<uint8_t> state;  // per stage
    size_t done = 0;             // stages done
  };

  size_t count = 0, slots = 1;
  const std::vector<Stage>* stages = nullptr;
  std::vector<int> after;  // resolved: -1 for none
  std::vector<Slot> slot;
  std::vector<size_t> serial_next;  // per serial stage: the item it takes next
  size_t admitted = 0;              // items given a slot
  size_t front = 0;                 // items [0, front) passed every stage
  size_t running = 0;               // stages under way
  int inside = 0;                   // threads in Work
  bool finished = false;
  size_t failed = kNone;  // the earliest item that failed
  std::exception_ptr error;

  bool Complete(const Slot& s) const { return s.done == stages->size(); }

  // The next stage to run, the oldest item's first: false when none can
  // start now.
  bool Next(size_t* item, size_t* stage) {
    // An item is admitted once its slot is free. With 4 slots and front at 2, items 2 to 5 are in;
    // item 6 would reuse slot 2 and waits until item 2 is through. A failure ends admission.
    while (failed == kNone && admitted < count && admitted < front + slots) {
      Slot& s = slot[admitted % slots];
      s.item = admitted++;
      s.state.assign(stages->size(), kPending);
      s.done = 0;
    }
    // With no failure kNone is the largest size_t, so the bound is admitted. After item 5 fails,
    // items before 5 still go on, and item 5 itself starts no further stage.
    const size_t end = std::min(admitted, failed);
    for (size_t i = front; i < end; ++i) {
      const Slot& s = slot[i % slots];
      if (Complete(s)) continue;
      for (size_t k = 0; k < stages->size(); ++k) {
        if (s.state[k] != kPending) continue;
        if (after[k] >= 0 && s.state[after[k]] != kDone) continue;
        // serial_next moves on when the stage succeeds, so no later item can enter a serial stage
        // while an earlier one is still in it.
        if ((*stages)[k].kind == Stage::Kind::kSerial && serial_next[k] != i) continue;
        *item = i;
        *stage = k;
        return true;
      }
    }
    return false;
  }

  void Finished(size_t item, size_t stage, std::exception_ptr failure) {
    Slot& s = slot[item % slots];
    --running;
    if (failure) {
      s.state[stage] = kFailed;
      // Failures may arrive in any order: if item 7 fails and then item 3, the exception of item 3
      // replaces that of 7.
      if (item < failed) {
        failed = item;
        error = failure;
      }
      return;
    }
    s.state[stage] = kDone;
    ++s.done;
    if ((*stages)[stage].kind == Stage::Kind::kSerial) ++serial_next[stage];
    // Items may complete out of order, but front passes only an unbroken run: item 4 done before
    // item 3 leaves it at 3, and when 3 completes it goes on to 5.
    while (front < admitted && slot[front % slots].item == front && Complete(slot[front % slots])) {
      ++front;
    }
  }
};

WorkerPool::WorkerPool(int threads) {
  for (int t = 1; t < threads; ++t) workers_.emplace_back([this, t] { WorkerLoop(t); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::WorkerLoop(int thread) {
  std::unique_lock<std::mutex> lock(mutex_);
  unsigned seen = 0;
  for (;;) {
    // current_ stays set until Run has seen every thread leave, so the generation keeps a worker
    // from entering again a pipeline it has just left.
    changed_.wait(lock, [&] { return stopping_ || (current_ && generation_ != seen); });
    if (stopping_) return;
    seen = generation_;
    Work(*current_, thread, lock);
  }
}

void WorkerPool::Work(Pipeline& p, int thread, std::unique_lock<std::mutex>& lock) {
  ++p.inside;
  while (!p.finished) {
    size_t item = 0, stage = 0;
    if (p.Next(&item, &stage)) {
      // Marked before the lock is released, or another thread could pick the same stage.
      p.slot[item % p.slots].state[stage] = kRunning;
      ++p.running;
      lock.unlock();
      std::exception_ptr failure;
      try {
        (*p.stages)[stage].run({item, item % p.slots, thread});
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      p.Finished(item, stage, failure);
      changed_.notify_all();
      continue;
    }
    if (p.running == 0) {
      // Nothing under way and nothing can start: every item is through, or
      // none after a failure may go on.
      p.finished = true;
      changed_.notify_all();
      break;
    }
    // Work still under way may free a stage when it ends. The lock is held from Next to this wait,
    // so that notice cannot be missed, and a spurious wakeup merely asks Next again.
    changed_.wait(lock);
  }
  --p.inside;
  changed_.notify_all();
}

void WorkerPool::Run(size_t count, size_t slots, const std::vector<Stage>& stages) {
  if (count == 0 || stages.empty()) return;
  Pipeline p;
  p.count = count;
  p.slots = std::max<size_t>(slots, 1);
  p.stages = &stages;
  for (size_t k = 0; k < stages.size(); ++k) {
    // For stage 0 the default gives -1, no predecessor. The check below throws before the pipeline
    // is published, so no worker has seen it.
    const int after = stages[k].after < 0 ? static_cast<int>(k) - 1 : stages[k].after;
    if (after >= static_cast<int>(k)) throw std::logic_error("a stage follows a later stage");
    p.after.push_back(after);
  }
  p.slot.resize(p.slots);
  p.serial_next.assign(stages.size(), 0);
  std::unique_lock<std::mutex> lock(mutex_);
  current_ = &p;
  ++generation_;
  changed_.notify_all();
  Work(p, 0, lock);
  // The workers leave the pipeline before it goes out of scope.
  changed_.wait(lock, [&p] { return p.inside == 0; });
  current_ = nullptr;
  lock.unlock();
  if (p.error) std::rethrow_exception(p.error);
  if (p.front != count) throw std::logic_error("a pipeline stopped before its items were through");
}

void WorkerPool::ForEach(size_t count, const std::function<void(size_t, int)>& task) {
  // Four slots per thread let others run ahead of a slow item: 100 items on 8 threads get 32
  // slots, 10 items get 10.
  Run(count, std::max<size_t>(1, std::min<size_t>(count, 4 * static_cast<size_t>(Threads()))),
      {Parallel([&task](const Item& item) { task(item.index, item.thread); })});
}
