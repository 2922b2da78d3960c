#include "transformer/app/XmlMemoryPool.h"

#include <libxml/xmlmemory.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Address space reserved once, without memory behind it: each run is made
// readable and writable (and charged to the process) only when it is taken.
constexpr size_t kRegionBytes = size_t{16} << 30;
// A run is one huge page of the system (2 MiB on x86-64), aligned to it.
constexpr size_t kRunBytes = size_t{2} << 20;
constexpr size_t kRuns = kRegionBytes / kRunBytes;
constexpr size_t kStep = 8;
constexpr size_t kClasses = XmlMemoryPool::kLargestBlock / kStep;

struct FreeBlock {
  FreeBlock* next;
};

struct SizeClass {
  FreeBlock* free = nullptr;  // freed blocks of this size
  char* next = nullptr;       // the unused rest of the class's current run
  char* end = nullptr;
  size_t runs = 0;            // runs taken
};

struct Pool {
  char* base = nullptr;  // null: not installed
  size_t runs_taken = 0;
  uint8_t run_class[kRuns] = {};
  SizeClass classes[kClasses];
  // Quillmere's command-line course runs on one thread; the lock is never
  // contended there and keeps the pool sound should a second thread ever
  // call the libraries.
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
};

Pool pool;

class Lock {
 public:
  Lock() {
    while (pool.busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Lock() { pool.busy.clear(std::memory_order_release); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
};

size_t ClassOf(size_t size) { return size == 0 ? 0 : (size - 1) / kStep; }
size_t SizeOf(size_t klass) { return (klass + 1) * kStep; }

// A block of class `klass`, or null when the reserved space is used up or
// the system refuses a new run.
void* TakeBlock(size_t klass) {
  SizeClass& sizes = pool.classes[klass];
  if (FreeBlock* block = sizes.free) {
    sizes.free = block->next;
    return block;
  }
  const size_t size = SizeOf(klass);
  if (static_cast<size_t>(sizes.end - sizes.next) < size) {
    if (pool.runs_taken == kRuns) return nullptr;
    char* run = pool.base + pool.runs_taken * kRunBytes;
    if (::mprotect(run, kRunBytes, PROT_READ | PROT_WRITE) != 0) return nullptr;
#if defined(MADV_HUGEPAGE)
    // The nodes of a large tree fill run after run: from a class's second
    // run on, the system may back a run with one huge page, which spares
    // hundreds of page faults a run and the misses of the address cache.
    // A class's first run stays in small pages, resident only as far as it
    // is used (most classes never need more). Only advice: refused, it
    // changes nothing.
    if (sizes.runs > 0) ::madvise(run, kRunBytes, MADV_HUGEPAGE);
#endif
    ++sizes.runs;
    pool.run_class[pool.runs_taken++] = static_cast<uint8_t>(klass);
    sizes.next = run;
    sizes.end = run + kRunBytes / size * size;
  }
  void* block = sizes.next;
  sizes.next += size;
  return block;
}

}  // namespace

bool XmlMemoryPool::Install() {
  if (!kAvailable) return false;
  if (pool.base != nullptr) return true;
  // One run more than used, so that the runs can be aligned to their size.
  void* region = ::mmap(nullptr, kRegionBytes + kRunBytes, PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) return false;
  const auto address = reinterpret_cast<uintptr_t>(region);
  const uintptr_t aligned = (address + kRunBytes - 1) / kRunBytes * kRunBytes;
  pool.base = static_cast<char*>(region) + (aligned - address);
  if (xmlMemSetup(Free, Allocate, Reallocate, Duplicate) != 0) {
    ::munmap(region, kRegionBytes + kRunBytes);
    pool.base = nullptr;
    return false;
  }
  return true;
}

bool XmlMemoryPool::Holds(const void* block) {
  const auto address = reinterpret_cast<uintptr_t>(block);
  const auto base = reinterpret_cast<uintptr_t>(pool.base);
  return pool.base != nullptr && address >= base && address - base < kRegionBytes;
}

void* XmlMemoryPool::Allocate(size_t size) {
  if (size <= kLargestBlock && pool.base != nullptr) {
    void* block;
    {
      Lock lock;
      block = TakeBlock(ClassOf(size));
    }
    if (block != nullptr) return block;
  }
  return std::malloc(size);
}

void XmlMemoryPool::Free(void* block) {
  if (!Holds(block)) {
    std::free(block);
    return;
  }
  const size_t run = static_cast<size_t>(static_cast<char*>(block) - pool.base) / kRunBytes;
  Lock lock;
  SizeClass& sizes = pool.classes[pool.run_class[run]];
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = sizes.free;
  sizes.free = freed;
}

void* XmlMemoryPool::Reallocate(void* block, size_t size) {
  if (block == nullptr) return Allocate(size);
  if (!Holds(block)) return std::realloc(block, size);
  const size_t run = static_cast<size_t>(static_cast<char*>(block) - pool.base) / kRunBytes;
  const size_t old_size = SizeOf(pool.run_class[run]);
  // A block that shrinks stays where it is (the libraries seldom shrink one).
  if (size <= old_size) return block;
  void* moved = Allocate(size);
  if (moved == nullptr) return nullptr;  // the old block stays valid, as realloc leaves it
  std::memcpy(moved, block, old_size);
  Free(block);
  return moved;
}

char* XmlMemoryPool::Duplicate(const char* text) {
  const size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(Allocate(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}
