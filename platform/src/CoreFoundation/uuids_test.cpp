// Conformance: a UUID is its sixteen bytes, whichever form it was made from.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/cf_ref.h"
#include "internal/cf_util.h"

using platform::driver::adopt;

namespace {
// A macro rather than an array, since the sixteen values have to expand into separate arguments of
// the CFUUID calls. They are the bytes kFactoryString spells out in pairs: 0x5A, 0x1E, 0x0C, 0x3B
// give 5A1E0C3B, so the two must change together.
#define FACTORY_BYTES 0x5A, 0x1E, 0x0C, 0x3B, 0x7D, 0x24, 0x4F, 0x9E, 0x8B, 0x61, 0x2C, 0x0D, 0x9E, 0x4A, 0x7F, 0x13
constexpr const char* kFactoryString = "5A1E0C3B-7D24-4F9E-8B61-2C0D9E4A7F13";
}  // namespace

TEST(UUIDs, StringAndBytesFormsAreEqual) {
  // Lowercase digits are parsed here, while the text made from the same UUID further down has to
  // come back in uppercase.
  auto fromString = adopt(CFUUIDCreateFromString(nullptr, CFSTR("5a1e0c3b-7d24-4f9e-8b61-2c0d9e4a7f13")));
  auto fromBytes = adopt(CFUUIDCreateWithBytes(nullptr, FACTORY_BYTES));
  CFUUIDRef constant = CFUUIDGetConstantUUIDWithBytes(nullptr, FACTORY_BYTES);
  ASSERT_TRUE(fromString);
  EXPECT_TRUE(CFEqual(fromString, fromBytes));
  EXPECT_TRUE(CFEqual(fromString, constant));
  EXPECT_EQ(CFHash(fromString), CFHash(constant));
  auto text = adopt(CFUUIDCreateString(nullptr, fromString));
  EXPECT_EQ(platform::cf::toUTF8(text), kFactoryString);
}

TEST(UUIDs, BytesRoundTrip) {
  // A constant UUID follows the Get rule: the caller holds no reference to it, so it is not
  // adopted.
  CFUUIDRef constant = CFUUIDGetConstantUUIDWithBytes(nullptr, FACTORY_BYTES);
  CFUUIDBytes bytes = CFUUIDGetUUIDBytes(constant);
  EXPECT_EQ(bytes.byte0, 0x5A);
  EXPECT_EQ(bytes.byte15, 0x13);
  auto back = adopt(CFUUIDCreateFromUUIDBytes(nullptr, bytes));
  EXPECT_TRUE(CFEqual(back, constant));
}

TEST(UUIDs, ConstantsWithTheSameBytesAreOneObject) {
  // Compares the pointers rather than using CFEqual, which two separate but equal objects would
  // also satisfy.
  EXPECT_EQ(CFUUIDGetConstantUUIDWithBytes(nullptr, FACTORY_BYTES),
            CFUUIDGetConstantUUIDWithBytes(nullptr, FACTORY_BYTES));
}

TEST(UUIDs, DifferentBytesAreNotEqual) {
  auto a = adopt(CFUUIDCreateFromString(nullptr, CFSTR("5A1E0C3B-7D24-4F9E-8B61-2C0D9E4A7F13")));
  // Differs from the first only in its last digit, so a comparison that stopped before byte 15
  // would be caught.
  auto b = adopt(CFUUIDCreateFromString(nullptr, CFSTR("5A1E0C3B-7D24-4F9E-8B61-2C0D9E4A7F14")));
  EXPECT_FALSE(CFEqual(a, b));
}

TEST(UUIDs, MalformedStringsGiveNoUUID) {
  // The moved dash and the G keep the right length of 36 characters, so a length check alone would
  // let both through.
  const char* cases[] = {
      "",
      "5A1E0C3B-7D24-4F9E-8B61-2C0D9E4A7F1",    // one digit short
      "5A1E0C3B-7D24-4F9E-8B61-2C0D9E4A7F13E",  // one too many
      "5A1E0C3B7D24-4F9E-8B61-2C0D9E4A7F130",   // dash moved
      "GA1E0C3B-7D24-4F9E-8B61-2C0D9E4A7F13",   // not hexadecimal
  };
  for (const char* text : cases) {
    auto string = adopt(CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8));
    EXPECT_EQ(CFUUIDCreateFromString(nullptr, string), nullptr) << text;
  }
  EXPECT_EQ(CFUUIDCreateFromString(nullptr, nullptr), nullptr);
  // A null UUID reads as sixteen zero bytes.
  CFUUIDBytes zero = CFUUIDGetUUIDBytes(nullptr);
  CFUUIDBytes none{};
  EXPECT_EQ(std::memcmp(&zero, &none, sizeof(zero)), 0);
}
