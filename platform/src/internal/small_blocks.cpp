#include "internal/small_blocks.h"

#include <cstdint>
#include <new>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define PLATFORM_HAS_VALGRIND_CHECK 1
#endif

#if defined(__SANITIZE_ADDRESS__)
#define PLATFORM_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_UNDER_ASAN 1
#endif
#endif

namespace platform::internal {
namespace {

// Every block has a header of one word in front of it: its size class, 0 for a block from the general
// heap. Classes are multiples of 16 bytes, header included, and a piece is carved from 8 bytes past
// its start, so every block begins on a 16-byte boundary as operator new's do.
constexpr size_t kGrain = 16;
constexpr size_t kHeader = sizeof(std::uint64_t);
constexpr size_t kClasses = (kLargestSmallBlock + kHeader) / kGrain + 1;
constexpr size_t kPieceSize = size_t(1) << 16;
static_assert((kLargestSmallBlock + kHeader) % kGrain == 0, "the largest block fills its class");

struct FreeBlock {
  FreeBlock* next;
};

// Single-threaded, as the rest of the platform is. Pieces are never given back: a freed block waits on
// its class's list for the next block of its size.
struct Pool {
  FreeBlock* freed[kClasses] = {};
  char* next = nullptr;  // where the next block's header goes in the current piece
  char* end = nullptr;
  size_t held = 0;    // bytes of all pieces
  size_t inUse = 0;   // bytes of the blocks handed out and not freed, headers included
};

Pool& pool() {
  static Pool* instance = new Pool;  // lives as long as the process: objects are freed at its very end
  return *instance;
}

bool checkedByTools() {
#if defined(PLATFORM_UNDER_ASAN)
  return true;
#elif defined(PLATFORM_HAS_VALGRIND_CHECK)
  static const bool underValgrind = RUNNING_ON_VALGRIND != 0;
  return underValgrind;
#else
  return false;
#endif
}

void* heapBlock(size_t size) {
  // The header goes in the last word of a 16-byte lead, so the block keeps operator new's alignment.
  char* start = static_cast<char*>(::operator new(size + kGrain));
  *reinterpret_cast<std::uint64_t*>(start + kGrain - kHeader) = 0;
  return start + kGrain;
}

}  // namespace

void* allocateSmallBlock(size_t size) {
  // Exactly the block asked for, so that the tools check its bounds to the byte.
  if (checkedByTools()) return ::operator new(size);
  if (size > kLargestSmallBlock) return heapBlock(size);
  Pool& blocks = pool();
  const size_t sizeClass = (size + kHeader + kGrain - 1) / kGrain;
  const size_t bytes = sizeClass * kGrain;
  if (FreeBlock* block = blocks.freed[sizeClass]) {
    blocks.freed[sizeClass] = block->next;
    // The list runs through memory that has long left the processor's cache, and the next block's link
    // is read only when that block is handed out: fetched now, it is there by then.
    if (block->next) __builtin_prefetch(block->next, 1);
    blocks.inUse += bytes;
    return block;
  }
  if (static_cast<size_t>(blocks.end - blocks.next) < bytes) {
    char* piece = static_cast<char*>(::operator new(kPieceSize));
    blocks.held += kPieceSize;
    // The piece's first 8 bytes stay unused; what is left at the end of the old piece stays idle.
    blocks.next = piece + kGrain - kHeader;
    blocks.end = piece + kPieceSize;
  }
  char* header = blocks.next;
  blocks.next += bytes;
  blocks.inUse += bytes;
  *reinterpret_cast<std::uint64_t*>(header) = sizeClass;
  return header + kHeader;
}

void freeSmallBlock(void* block) {
  if (!block) return;
  if (checkedByTools()) {
    ::operator delete(block);
    return;
  }
  char* start = static_cast<char*>(block);
  const std::uint64_t sizeClass = *reinterpret_cast<std::uint64_t*>(start - kHeader);
  if (sizeClass == 0) {
    ::operator delete(start - kGrain);
    return;
  }
  Pool& blocks = pool();
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = blocks.freed[sizeClass];
  blocks.freed[sizeClass] = freed;
  blocks.inUse -= sizeClass * kGrain;
}

bool smallBlocksPooled() { return !checkedByTools(); }

size_t smallBlockBytesIdle() {
  const Pool& blocks = pool();
  return blocks.held - blocks.inUse;
}

}  // namespace platform::internal
