#include "internal/small_blocks.h"

#include <valgrind/memcheck.h>

#include <cassert>
#include <cstdint>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define PLATFORM_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_UNDER_ASAN 1
#endif
#endif

#if defined(PLATFORM_UNDER_ASAN)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(at, size) ((void)(at), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(at, size) ((void)(at), (void)(size))
#endif

namespace platform::internal {
namespace {

// Every block has a header of one word in front of it: its size class, 0 for a block from the general
// heap, with kOnFreeList added while the block waits on its class's list. Classes are multiples of 16
// bytes, header included, and a piece is carved from 8 bytes past its start, so every block begins on
// a 16-byte boundary as operator new's do.
constexpr size_t kGrain = 16;
constexpr size_t kHeader = sizeof(std::uint64_t);
constexpr size_t kClasses = (kLargestSmallBlock + kHeader) / kGrain + 1;
constexpr size_t kPieceSize = size_t(1) << 16;
constexpr std::uint64_t kOnFreeList = std::uint64_t(1) << 63;
static_assert((kLargestSmallBlock + kHeader) % kGrain == 0, "the largest block fills its class");

struct FreeBlock {
  FreeBlock* next;
};

// Single-threaded, as the rest of the platform is. Pieces are never given back: a freed block waits on
// its class's list for the next block of its size.
//
// The memory checkers are told what the pool does, so that the blocks the program really uses are the
// ones they check. For AddressSanitizer, everything in a piece that is not the inside of a block in use
// is poisoned: headers, the ends of classes past the size asked for, freed blocks, the untouched rest of
// the piece. For valgrind's memcheck, the pool is a memory pool whose chunks are the blocks: a chunk's
// bytes are undefined when handed out and inaccessible once freed, and its leak check counts each chunk
// as a block of its own (a pooled string that nobody frees is lost, as one from the general heap would
// be) and not the pieces the chunks lie in. A piece with no block in use is a plain heap block again
// to memcheck, so the pool keeps every piece in a list of its own, and memcheck finds them all reachable.
// Where the pool reads its own words in that memory (a header, a free block's link), it opens them to the
// checkers for just that read or write.
struct Pool {
  FreeBlock* freed[kClasses] = {};
  char* next = nullptr;  // where the next block's header goes in the current piece
  char* end = nullptr;
  size_t held = 0;   // bytes of all pieces
  size_t inUse = 0;  // bytes of the blocks handed out and not freed, headers included
  std::vector<char*> pieces;
  bool underValgrind = false;
  Pool() {
    underValgrind = RUNNING_ON_VALGRIND != 0;
    if (underValgrind) VALGRIND_CREATE_MEMPOOL(this, 0, 0);
  }
};

Pool& pool() {
  static Pool* instance = new Pool;  // lives as long as the process: objects are freed at its very end
  return *instance;
}

// The pool's own use of a word that the program must not touch: opened to the checkers for the access.
template <class Access>
auto withOwnWord(const Pool& blocks, void* word, Access access) {
  ASAN_UNPOISON_MEMORY_REGION(word, sizeof(std::uint64_t));
  if (blocks.underValgrind) VALGRIND_MAKE_MEM_DEFINED(word, sizeof(std::uint64_t));
  auto result = access();
  ASAN_POISON_MEMORY_REGION(word, sizeof(std::uint64_t));
  if (blocks.underValgrind) VALGRIND_MAKE_MEM_NOACCESS(word, sizeof(std::uint64_t));
  return result;
}

std::uint64_t readHeader(const Pool& blocks, char* block) {
  auto* header = reinterpret_cast<std::uint64_t*>(block - kHeader);
  return withOwnWord(blocks, header, [&] { return *header; });
}

void writeHeader(const Pool& blocks, char* block, std::uint64_t value) {
  auto* header = reinterpret_cast<std::uint64_t*>(block - kHeader);
  withOwnWord(blocks, header, [&] { return *header = value; });
}

void* heapBlock(size_t size) {
  // The header goes in the last word of a 16-byte lead, so the block keeps operator new's alignment.
  char* start = static_cast<char*>(::operator new(size + kGrain));
  *reinterpret_cast<std::uint64_t*>(start + kGrain - kHeader) = 0;
  return start + kGrain;
}

char* newPiece(Pool& blocks) {
  char* piece = static_cast<char*>(::operator new(kPieceSize));
  blocks.pieces.push_back(piece);
  blocks.held += kPieceSize;
  ASAN_POISON_MEMORY_REGION(piece, kPieceSize);
  if (blocks.underValgrind) VALGRIND_MAKE_MEM_NOACCESS(piece, kPieceSize);
  return piece;
}

}  // namespace

void* allocateSmallBlock(size_t size) {
  if (size > kLargestSmallBlock) return heapBlock(size);
  Pool& blocks = pool();
  const size_t sizeClass = (size + kHeader + kGrain - 1) / kGrain;
  const size_t bytes = sizeClass * kGrain;
  char* block;
  if (FreeBlock* freed = blocks.freed[sizeClass]) {
    FreeBlock* next = withOwnWord(blocks, &freed->next, [&] { return freed->next; });
    blocks.freed[sizeClass] = next;
    // The list runs through memory that has long left the processor's cache, and the next block's link
    // is read only when that block is handed out: fetched now, it is there by then.
    if (next) __builtin_prefetch(next, 1);
    block = reinterpret_cast<char*>(freed);
  } else {
    if (static_cast<size_t>(blocks.end - blocks.next) < bytes) {
      char* piece = newPiece(blocks);
      // The piece's first 8 bytes stay unused; what is left at the end of the old piece stays idle.
      blocks.next = piece + kGrain - kHeader;
      blocks.end = piece + kPieceSize;
    }
    block = blocks.next + kHeader;
    blocks.next += bytes;
  }
  blocks.inUse += bytes;
  writeHeader(blocks, block, sizeClass);
  // Exactly the bytes asked for, so that the checkers see its bounds to the byte.
  ASAN_UNPOISON_MEMORY_REGION(block, size);
  if (blocks.underValgrind) VALGRIND_MEMPOOL_ALLOC(&blocks, block, size);
  return block;
}

void freeSmallBlock(void* block) {
  if (!block) return;
  char* start = static_cast<char*>(block);
  Pool& blocks = pool();
  const std::uint64_t sizeClass = readHeader(blocks, start);
  if (sizeClass == 0) {
    ::operator delete(start - kGrain);
    return;
  }
  assert(!(sizeClass & kOnFreeList) && "a small block is freed twice");
  assert(sizeClass < kClasses && "a small block's header is overwritten, or the block is none of the pool's");
  const size_t bytes = sizeClass * kGrain;
  ASAN_POISON_MEMORY_REGION(start, bytes - kHeader);
  if (blocks.underValgrind) VALGRIND_MEMPOOL_FREE(&blocks, start);
  writeHeader(blocks, start, sizeClass | kOnFreeList);
  auto* freed = static_cast<FreeBlock*>(block);
  withOwnWord(blocks, &freed->next, [&] { return freed->next = blocks.freed[sizeClass]; });
  blocks.freed[sizeClass] = freed;
  blocks.inUse -= bytes;
}

size_t smallBlockBytesIdle() {
  const Pool& blocks = pool();
  return blocks.held - blocks.inUse;
}

}  // namespace platform::internal
