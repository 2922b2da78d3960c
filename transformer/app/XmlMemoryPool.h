// The memory of libxml2's and libxslt's trees, for Quillmere's command-line
// course.
//
// A large document is millions of small blocks (an element node of 120 bytes,
// an attribute node of 96, short texts), and the C library adds a header of
// 8 bytes to each and rounds it to 16: a tenth of the tree. The pool hands out
// blocks of up to kLargestBlock bytes from runs of blocks of one size each,
// without a header; a block's size is known from the run it lies in. Larger
// blocks, and every block once the reserved address space is used up, come
// from the C library as before. Freed blocks are kept for blocks of their
// size (the next document's nodes), not given back to the system.
//
// Blocks are aligned to 8 bytes (16 for sizes that are multiples of 16), as
// every structure of these libraries needs.
#pragma once

#include <cstddef>

class XmlMemoryPool {
 public:
  // The largest block taken from the pool.
  static constexpr size_t kLargestBlock = 256;
  // False in a build with AddressSanitizer, which checks only the C
  // library's blocks and whose leak check does not look into the pool: that
  // build keeps the C library's allocator.
#if defined(__SANITIZE_ADDRESS__)
  static constexpr bool kAvailable = false;
#else
  static constexpr bool kAvailable = true;
#endif

  // Makes libxml2 (and libxslt, which allocates through it) take their memory
  // from the pool (xmlMemSetup). Call once, before the libraries are used;
  // blocks they took before are still freed by the C library. False when the
  // address space could not be reserved, or in a build without the pool
  // (kAvailable): the libraries then keep the C library's allocator.
  static bool Install();

  // The allocator's four functions, as xmlMemSetup takes them. Free and
  // Reallocate also take blocks of the C library (they are passed on to it);
  // Allocate and Duplicate return null when memory is exhausted.
  static void* Allocate(size_t size);
  static void Free(void* block);
  static void* Reallocate(void* block, size_t size);
  static char* Duplicate(const char* text);

  // True when `block` lies in the pool's reserved address space.
  static bool Holds(const void* block);
};
