#include "mapping/core/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// A pause of a few microseconds that differs from item to item, so that the
// threads finish out of order.
void Jitter(size_t index) {
  std::this_thread::sleep_for(std::chrono::microseconds((index * 7919) % 300));
}

// Counts how many run at once.
struct Overlap {
  std::atomic<int> now{0}, most{0};
  void Enter() {
    const int n = ++now;
    int seen = most.load();
    while (n > seen && !most.compare_exchange_weak(seen, n)) {
    }
  }
  void Leave() { --now; }
};

}  // namespace

// Items computed in parallel in slots of their own are seen by each serial
// stage in their order, one at a time, after the stage they follow and
// before their slot takes the next item; two serial stages after the same
// stage both see every item. Whatever the threads and slots.
TEST(WorkerPool, SerialStagesSeeTheItemsInOrder) {
  const struct {
    int threads;
    size_t slots, count;
  } cases[] = {{1, 1, 20}, {1, 3, 20}, {2, 1, 20}, {2, 2, 50}, {3, 5, 97}, {7, 9, 200}, {7, 2, 60}};
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.threads) + " threads, " + std::to_string(c.slots) +
                             " slots, " + std::to_string(c.count) + " items";
    WorkerPool pool(c.threads);
    std::vector<long> slot_item(c.slots, -1), slot_square(c.slots, -1);
    // Per slot, how many of the three stages after the computing passed its item.
    std::vector<std::atomic<int>> passed(c.slots);
    for (auto& p : passed) p = 3;
    std::vector<size_t> first_seen, second_seen;
    std::atomic<bool> out_of_place{false}, bad_thread{false};
    Overlap first_overlap, second_overlap, computing;
    const std::vector<WorkerPool::Stage> stages = {
        WorkerPool::Serial([&](const WorkerPool::Item& item) {
          // The slot is free: the item before in it passed every stage.
          if (passed[item.slot] != 3) out_of_place = true;
          passed[item.slot] = 0;
          slot_item[item.slot] = static_cast<long>(item.index);
        }),
        WorkerPool::Parallel([&](const WorkerPool::Item& item) {
          computing.Enter();
          if (item.thread < 0 || item.thread >= c.threads) bad_thread = true;
          Jitter(item.index);
          slot_square[item.slot] = static_cast<long>(item.index * item.index);
          computing.Leave();
        }),
        WorkerPool::Serial(
            [&](const WorkerPool::Item& item) {
              first_overlap.Enter();
              Jitter(item.index + 1);
              first_seen.push_back(item.index);
              if (slot_square[item.slot] != static_cast<long>(item.index * item.index)) {
                out_of_place = true;
              }
              first_overlap.Leave();
              ++passed[item.slot];
            },
            1),
        WorkerPool::Serial(
            [&](const WorkerPool::Item& item) {
              second_overlap.Enter();
              second_seen.push_back(item.index);
              if (slot_item[item.slot] != static_cast<long>(item.index)) out_of_place = true;
              second_overlap.Leave();
              ++passed[item.slot];
            },
            1),
        // After the second serial stage alone.
        WorkerPool::Serial([&](const WorkerPool::Item& item) {
          if (slot_item[item.slot] != static_cast<long>(item.index)) out_of_place = true;
          ++passed[item.slot];
        }),
    };
    pool.Run(c.count, c.slots, stages);
    std::vector<size_t> expected(c.count);
    for (size_t i = 0; i < c.count; ++i) expected[i] = i;
    EXPECT_EQ(first_seen, expected) << name;
    EXPECT_EQ(second_seen, expected) << name;
    EXPECT_FALSE(out_of_place) << name;
    EXPECT_FALSE(bad_thread) << name;
    EXPECT_EQ(first_overlap.most, 1) << name;
    EXPECT_EQ(second_overlap.most, 1) << name;
    EXPECT_LE(computing.most, static_cast<int>(std::min<size_t>(c.slots, c.threads))) << name;
  }
}

// The failure of the earliest item is the one rethrown, whichever thread met
// a failure first; the items before it pass every stage, none after it
// starts its first stage once the failure is known, and the pool runs the
// next pipeline as if nothing happened.
TEST(WorkerPool, TheEarliestFailureIsRethrown) {
  const struct {
    const char* name;
    size_t fail_compute, fail_write;  // items whose stage throws (count: none)
    const char* message;
    size_t written;  // items the serial stage finished
  } cases[] = {
      {"compute", 17, 40, "compute 17", 17},
      {"write", 60, 9, "write 9", 9},
      {"both, the compute earlier", 5, 30, "compute 5", 5},
      {"both, the write earlier", 12, 11, "write 11", 11},
  };
  for (int threads : {1, 2, 7}) {
    WorkerPool pool(threads);
    for (const auto& c : cases) {
      const std::string name = std::string(c.name) + ", " + std::to_string(threads) + " threads";
      std::vector<size_t> written;
      std::atomic<size_t> started_late{0};
      std::atomic<bool> failed{false};
      const std::vector<WorkerPool::Stage> stages = {
          WorkerPool::Parallel([&](const WorkerPool::Item& item) {
            if (failed && item.index > std::min(c.fail_compute, c.fail_write)) ++started_late;
            Jitter(item.index);
            if (item.index == c.fail_compute) {
              failed = true;
              throw std::runtime_error("compute " + std::to_string(item.index));
            }
          }),
          WorkerPool::Serial([&](const WorkerPool::Item& item) {
            if (item.index == c.fail_write) {
              failed = true;
              throw std::runtime_error("write " + std::to_string(item.index));
            }
            written.push_back(item.index);
          }),
      };
      try {
        pool.Run(100, 4, stages);
        ADD_FAILURE() << name << ": no failure";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), c.message) << name;
      }
      ASSERT_EQ(written.size(), c.written) << name;
      for (size_t i = 0; i < written.size(); ++i) EXPECT_EQ(written[i], i) << name;
      // Four slots: at most the items already in a slot may still start.
      EXPECT_LE(started_late, 4u) << name;
    }
    std::atomic<size_t> sum{0};
    pool.ForEach(1000, [&sum](size_t i, int) { sum += i; });
    EXPECT_EQ(sum, 999u * 1000u / 2) << threads << " threads";
  }
}
