// The threads of vadrel-map's heavy passes. Independent pieces of work (the
// strips of a grid) go to whichever thread is free; the steps that must see
// the pieces in order (writing a file, joining strips, summing) take them one
// at a time in that order, so that no output depends on how many threads
// there are or on which of them finished first.
//
// A pipeline carries `count` items through its stages. Item i lives in slot
// i % slots (the caller keeps a slot's buffers: at most `slots` items are
// under way, which bounds the memory), and a slot takes its next item once
// every stage of the one before is done. A stage starts on an item when the
// stage it follows is done for it; a serial stage takes the items one at a
// time in their order, a parallel stage any number at once. Stages that
// follow the same stage may run on one item at the same time: they must only
// read what they share.
//
// The caller's thread works in the pipeline too, so a pool of one thread runs
// everything in the caller's thread, item by item, stage by stage.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
 public:
  // Where a stage runs: its item, the item's slot, and the thread (0 the
  // caller's, 1 .. Threads() - 1 the workers'), for buffers kept per thread.
  struct Item {
    size_t index = 0, slot = 0;
    int thread = 0;
  };
  struct Stage {
    enum class Kind { kSerial, kParallel };
    Kind kind = Kind::kSerial;
    std::function<void(const Item&)> run;
    // The stage it follows (an index into the stages, before this one); -1:
    // the one before it, none for the first.
    int after = -1;
  };
  static Stage Serial(std::function<void(const Item&)> run, int after = -1) {
    return {Stage::Kind::kSerial, std::move(run), after};
  }
  static Stage Parallel(std::function<void(const Item&)> run, int after = -1) {
    return {Stage::Kind::kParallel, std::move(run), after};
  }

  // `threads` (at least 1): the caller's and threads - 1 workers.
  explicit WorkerPool(int threads);
  // Waits for the workers to end. REQUIRES: no Run under way.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int Threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Runs `count` items through `stages` in `slots` slots (at least 1) and
  // returns when every item passed every stage. When a stage throws, no
  // item after it starts, the items before it are finished, and once no
  // stage runs any more the exception of the earliest item that failed is
  // rethrown. One pipeline at a time, from one thread.
  void Run(size_t count, size_t slots, const std::vector<Stage>& stages);
  // Runs task(i, thread) for every i in [0, count), in any order, on the
  // pool's threads; failures as Run.
  void ForEach(size_t count, const std::function<void(size_t index, int thread)>& task);

 private:
  struct Pipeline;
  // Runs stages of `pipeline` until it is done; `lock` holds mutex_.
  void Work(Pipeline& pipeline, int thread, std::unique_lock<std::mutex>& lock);
  void WorkerLoop(int thread);

  std::mutex mutex_;
  std::condition_variable changed_;
  Pipeline* current_ = nullptr;
  unsigned generation_ = 0;  // counts the pipelines begun
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};
