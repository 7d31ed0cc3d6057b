// The small-block pool: blocks are separate, aligned and whole; a freed block is the next one of its
// size; what the pool holds idle is accounted for; AddressSanitizer sees the bounds of each block.
#include "internal/small_blocks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/memory.h"

using platform::internal::allocateSmallBlock;
using platform::internal::freeSmallBlock;
using platform::internal::kLargestSmallBlock;
using platform::internal::smallBlockBytesIdle;

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

bool overlap(const char* a, size_t aSize, const char* b, size_t bSize) { return a < b + bSize && b < a + aSize; }

}  // namespace

TEST(SmallBlocks, BlocksOfEverySizeAreAlignedWholeAndApart) {
  const std::vector<size_t> sizes = {
      0, 1, 7, 8, 9, 15, 16, 17, 40, 70, 100, 247, kLargestSmallBlock, kLargestSmallBlock + 1, 1000, 70000};
  std::vector<char*> blocks;
  for (int round = 0; round < 3; ++round) {
    for (size_t size : sizes) {
      char* block = static_cast<char*>(allocateSmallBlock(size));
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u) << size << " bytes";
      // Each block is filled with its own byte; a block that overlapped another would spoil that one.
      std::memset(block, static_cast<int>(blocks.size() & 0xFF), size);
      blocks.push_back(block);
    }
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    const size_t size = sizes[i % sizes.size()];
    for (size_t at = 0; at < size; ++at)
      ASSERT_EQ(static_cast<unsigned char>(blocks[i][at]), i & 0xFF) << "block " << i << " of " << size << " bytes";
    for (size_t j = i + 1; j < blocks.size(); ++j)
      EXPECT_FALSE(overlap(blocks[i], size, blocks[j], sizes[j % sizes.size()])) << i << " and " << j;
  }
  for (char* block : blocks) freeSmallBlock(block);
  freeSmallBlock(nullptr);
}

TEST(SmallBlocks, AFreedBlockIsTheNextOfItsSizeAndIdleBytesFollowIt) {
  void* first = allocateSmallBlock(60);
  const size_t idleWhileHeld = smallBlockBytesIdle();
  freeSmallBlock(first);
  const size_t idleWhenFreed = smallBlockBytesIdle();
  EXPECT_GE(idleWhenFreed, idleWhileHeld + 60) << "a freed block is idle, header and all";
  EXPECT_EQ(platform::driver::pooledBytesIdle(), idleWhenFreed);

  // Same class (the sizes round up alike), so the freed block comes back; another class does not take it.
  void* otherSize = allocateSmallBlock(200);
  void* sameSize = allocateSmallBlock(57);
  EXPECT_EQ(sameSize, first);
  EXPECT_NE(otherSize, first);
  freeSmallBlock(otherSize);
  freeSmallBlock(sameSize);
}

TEST(SmallBlocks, LargeBlocksAreNotPooled) {
  const size_t idleBefore = smallBlockBytesIdle();
  void* large = allocateSmallBlock(kLargestSmallBlock + 1);
  std::memset(large, 0xA5, kLargestSmallBlock + 1);
  freeSmallBlock(large);
  EXPECT_EQ(smallBlockBytesIdle(), idleBefore) << "a large block goes back to the general heap";
}

// A pooled block is as closely watched as one from the general heap: touching it once freed, past the
// size asked for, or its header in front is reported, and the process stops.
TEST(SmallBlocksDeathTest, AddressSanitizerCatchesUseOutsideAPooledBlock) {
#if !defined(UNDER_ADDRESS_SANITIZER)
  GTEST_SKIP() << "only a build with AddressSanitizer watches the pool's blocks";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    size_t size;
    std::ptrdiff_t at;  // the byte touched, from the block's start
    bool freedFirst;
  };
  const Case cases[] = {
      {"a byte of a freed block", 40, 20, true},
      {"the first byte of a freed block", 40, 0, true},
      {"the byte past the size asked for", 40, 40, false},
      {"the byte past a block that fills its class", 56, 56, false},
      {"the header in front", 40, -1, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A block already freed and handed out again, as most are in a running program.
    freeSmallBlock(allocateSmallBlock(test.size));
    auto* block = static_cast<char*>(allocateSmallBlock(test.size));
    std::memset(block, 1, test.size);
    if (test.freedFirst) freeSmallBlock(block);
    EXPECT_DEATH(static_cast<volatile char*>(block)[test.at] = 2, "AddressSanitizer: use-after-poison");
    if (!test.freedFirst) freeSmallBlock(block);
  }
#endif
}
