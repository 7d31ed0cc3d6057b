// Conformance: handles keep their contents across resizes; a locked block cannot move; NULL is nilHandleErr.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/ledger.h"
#include "platform/MemoryManager.h"

TEST(Handles, NewHandleHasTheSizeAsked) {
  Handle h = NewHandle(12);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(h), 12);
  EXPECT_NE(*h, nullptr);
  DisposeHandle(h);
  EXPECT_EQ(MemError(), noErr);
}

TEST(Handles, ResizingKeepsTheContents) {
  Handle h = NewHandle(4);
  std::memcpy(*h, "abcd", 4);
  // Growing moves the block, so the contents are checked through a fresh *h; a pointer saved
  // before this call would be stale.
  SetHandleSize(h, 4096);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(h), 4096);
  EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);
  // Shrinking only lowers the recorded size and leaves the bytes where they are.
  SetHandleSize(h, 2);
  EXPECT_EQ(GetHandleSize(h), 2);
  EXPECT_EQ(std::memcmp(*h, "ab", 2), 0);
  DisposeHandle(h);
}

TEST(Handles, LockedHandleCannotGrowButCanShrink) {
  Handle h = NewHandle(8);
  HLock(h);
  // The master pointer's value, kept to show that the refused resize did not move the block.
  Ptr block = *h;
  SetHandleSize(h, 64);
  EXPECT_EQ(MemError(), memLockedErr);
  EXPECT_EQ(GetHandleSize(h), 8);
  EXPECT_EQ(*h, block) << "a locked block stays where it is";
  // Allowed under the lock because shrinking moves nothing.
  SetHandleSize(h, 4);
  EXPECT_EQ(MemError(), noErr);
  HUnlock(h);
  // The same request as the refused one, so the lock alone made the difference.
  SetHandleSize(h, 64);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(h), 64);
  DisposeHandle(h);
}

TEST(Handles, NullHandleIsNilHandleErr) {
  // Each call overwrites the one shared error, so MemError has to be read straight after the call
  // it is about.
  EXPECT_EQ(GetHandleSize(nullptr), 0);
  EXPECT_EQ(MemError(), nilHandleErr);
  SetHandleSize(nullptr, 10);
  EXPECT_EQ(MemError(), nilHandleErr);
  HLock(nullptr);
  EXPECT_EQ(MemError(), nilHandleErr);
  DisposeHandle(nullptr);
  EXPECT_EQ(MemError(), nilHandleErr);
}

TEST(Handles, NegativeSizesAreRefused) {
  EXPECT_EQ(NewHandle(-1), nullptr);
  EXPECT_NE(MemError(), noErr);
  Handle h = NewHandle(3);
  // Refused before the block is touched, so the old size of 3 stands.
  SetHandleSize(h, -5);
  EXPECT_NE(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(h), 3);
  DisposeHandle(h);
}

TEST(Handles, CountedInTheLedgerUntilDisposed) {
  auto before = platform::driver::readLedger();
  // Even an empty handle has a record and a block of one byte behind it, so it counts like any
  // other.
  Handle h = NewHandle(0);
  EXPECT_EQ(platform::driver::ledgerDifference(before, platform::driver::readLedger()),
            std::vector<std::string>{"Handle: +1"});
  DisposeHandle(h);
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
}
