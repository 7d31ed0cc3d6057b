// Conformance: Pascal strings compare byte for byte, length included; the system beep is heard.
#include <gtest/gtest.h>

#include "driver/feedback.h"
#include "platform/MemoryManager.h"

TEST(PascalStrings, CompareByteForByteLengthIncluded) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } const cases[] = {
      {"\x05Orvan", "\x05Orvan", 0},
      {"\x05Orvan", "\x05orvan", -1},  // case matters
      {"\x04Orva", "\x05Orvan", -1},   // a prefix is smaller
      {"\x05Orvan", "\x04Orva", 1},
      {"\x00", "\x00", 0},
      // Bytes past the length do not count.
      {"\x03OrvXX", "\x03OrvYY", 0},
  };
  for (const Case& c : cases) {
    int result = PLstrcmp(reinterpret_cast<ConstStr255Param>(c.a), reinterpret_cast<ConstStr255Param>(c.b));
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a + 1 << " vs " << c.b + 1;
  }
}

TEST(PascalStrings, NullSortsFirstAndNeverCrashes) {
  const unsigned char text[] = "\x01x";
  EXPECT_EQ(PLstrcmp(nullptr, nullptr), 0);
  EXPECT_LT(PLstrcmp(nullptr, text), 0);
  EXPECT_GT(PLstrcmp(text, nullptr), 0);
}

TEST(SystemBeep, IsRecordedAsABeep) {
  platform::driver::takeFeedback();
  SysBeep(10);
  auto feedback = platform::driver::takeFeedback();
  ASSERT_EQ(feedback.size(), 1u);
  EXPECT_EQ(feedback[0].kind, platform::driver::UserFeedback::Kind::Beep);
}
