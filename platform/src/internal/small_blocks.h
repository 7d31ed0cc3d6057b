// Memory for the platform's many small, short-lived objects (strings above all: a walk over a large
// folder makes several for every file). The general heap spends more on finding room for each of
// them than the object costs to make; here a block of a given size comes off a list of freed ones,
// or else from the end of a large piece, and goes back on its list when freed.
//
// AddressSanitizer and valgrind's memcheck are told of every block handed out and freed, so that they
// check each one on its own (its overruns and its use after free; memcheck its leaks too) as they would
// a block from the general heap.
#pragma once

#include <cstddef>

#pragma GCC visibility push(default)

namespace platform::internal {

// The largest block served from the pieces; larger ones come from the general heap.
constexpr size_t kLargestSmallBlock = 248;

// A block of at least size bytes, aligned as operator new aligns; throws std::bad_alloc when there
// is no memory. Freed only with freeSmallBlock.
void* allocateSmallBlock(size_t size);
// Takes back a block from allocateSmallBlock; nullptr is ignored.
void freeSmallBlock(void* block);

// Bytes the pieces hold that no block in use occupies: freed blocks waiting to be handed out again and
// the unused ends of the pieces. Memory that the pool has taken from the heap stays with it.
size_t smallBlockBytesIdle();

}  // namespace platform::internal

#pragma GCC visibility pop
