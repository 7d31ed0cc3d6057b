// Conformance: a UUID is its sixteen bytes, whichever form it was made from.
#include <gtest/gtest.h>

#include <cstring>

#include "CoreFoundation/testing/cf_ref.h"
#include "internal/cf_util.h"

using platform::testing::adopt;

namespace {
#define FACTORY_BYTES 0xDD, 0x5C, 0x9C, 0xB4, 0x1B, 0x4C, 0x11, 0xD7, 0x8C, 0x45, 0x00, 0x0A, 0x95, 0xB1, 0x8D, 0x1E
constexpr const char* kFactoryString = "DD5C9CB4-1B4C-11D7-8C45-000A95B18D1E";
}  // namespace

TEST(UUIDs, StringAndBytesFormsAreEqual) {
  auto fromString = adopt(CFUUIDCreateFromString(nullptr, CFSTR("dd5c9cb4-1b4c-11d7-8c45-000a95b18d1e")));
  auto fromBytes = adopt(CFUUIDCreateWithBytes(nullptr, FACTORY_BYTES));
  CFUUIDRef constant = CFUUIDGetConstantUUIDWithBytes(nullptr, FACTORY_BYTES);
  ASSERT_TRUE(fromString);
  EXPECT_TRUE(CFEqual(fromString, fromBytes));
  EXPECT_TRUE(CFEqual(fromString, constant));
  EXPECT_EQ(CFHash(fromString), CFHash(constant));
  auto text = adopt(CFUUIDCreateString(nullptr, fromString));
  EXPECT_EQ(platform::internal::toUTF8(text), kFactoryString);
}

TEST(UUIDs, BytesRoundTrip) {
  CFUUIDRef constant = CFUUIDGetConstantUUIDWithBytes(nullptr, FACTORY_BYTES);
  CFUUIDBytes bytes = CFUUIDGetUUIDBytes(constant);
  EXPECT_EQ(bytes.byte0, 0xDD);
  EXPECT_EQ(bytes.byte15, 0x1E);
  auto back = adopt(CFUUIDCreateFromUUIDBytes(nullptr, bytes));
  EXPECT_TRUE(CFEqual(back, constant));
}

TEST(UUIDs, ConstantsWithTheSameBytesAreOneObject) {
  EXPECT_EQ(CFUUIDGetConstantUUIDWithBytes(nullptr, FACTORY_BYTES), CFUUIDGetConstantUUIDWithBytes(nullptr, FACTORY_BYTES));
}

TEST(UUIDs, DifferentBytesAreNotEqual) {
  auto a = adopt(CFUUIDCreateFromString(nullptr, CFSTR("DD5C9CB4-1B4C-11D7-8C45-000A95B18D1E")));
  auto b = adopt(CFUUIDCreateFromString(nullptr, CFSTR("DD5C9CB4-1B4C-11D7-8C45-000A95B18D1F")));
  EXPECT_FALSE(CFEqual(a, b));
}

TEST(UUIDs, MalformedStringsGiveNoUUID) {
  const char* cases[] = {
      "",
      "DD5C9CB4-1B4C-11D7-8C45-000A95B18D1",    // one digit short
      "DD5C9CB4-1B4C-11D7-8C45-000A95B18D1EE",  // one too many
      "DD5C9CB41B4C-11D7-8C45-000A95B18D1E0",   // dash moved
      "GD5C9CB4-1B4C-11D7-8C45-000A95B18D1E",   // not hexadecimal
  };
  for (const char* text : cases) {
    auto string = adopt(CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8));
    EXPECT_EQ(CFUUIDCreateFromString(nullptr, string), nullptr) << text;
  }
  EXPECT_EQ(CFUUIDCreateFromString(nullptr, nullptr), nullptr);
  CFUUIDBytes zero = CFUUIDGetUUIDBytes(nullptr);
  CFUUIDBytes none{};
  EXPECT_EQ(std::memcmp(&zero, &none, sizeof(zero)), 0);
}
