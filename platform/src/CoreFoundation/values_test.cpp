// Conformance: numbers convert exactly or say they did not; Booleans are two constants; data copies its bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "driver/cf_ref.h"

using platform::driver::adopt;

TEST(Numbers, SInt32RoundTrips) {
  SInt32 value = -30879;
  auto number = adopt(CFNumberCreate(nullptr, kCFNumberSInt32Type, &value));
  // Starts at a value other than the expected one, so a call that wrote nothing could not pass.
  SInt32 out = 0;
  EXPECT_TRUE(CFNumberGetValue(number, kCFNumberSInt32Type, &out));
  EXPECT_EQ(out, value);
  EXPECT_EQ(CFNumberGetType(number), kCFNumberSInt32Type);
  EXPECT_FALSE(CFNumberIsFloatType(number));
}

TEST(Numbers, ConversionsReportWhetherTheyWereExact) {
  SInt64 big = 100000;
  double fraction = 2.5;
  auto wide = adopt(CFNumberCreate(nullptr, kCFNumberSInt64Type, &big));
  auto real = adopt(CFNumberCreate(nullptr, kCFNumberFloat64Type, &fraction));
  SInt16 small = 0;
  // The largest SInt16 is 32767.
  EXPECT_FALSE(CFNumberGetValue(wide, kCFNumberSInt16Type, &small)) << "100000 does not fit in 16 bits";
  SInt32 whole = 0;
  // The fraction of 2.5 is lost, so the result is false, yet the truncated 2 is stored. A false
  // result therefore does not mean the output is untouched.
  EXPECT_FALSE(CFNumberGetValue(real, kCFNumberSInt32Type, &whole));
  EXPECT_EQ(whole, 2) << "the converted value is still written";
  double back = 0;
  // A double holds 100000 exactly, so going from integer to floating point counts as an exact
  // conversion here.
  EXPECT_TRUE(CFNumberGetValue(wide, kCFNumberFloat64Type, &back));
  EXPECT_EQ(back, 100000.0);
  int asInt = 0;
  EXPECT_TRUE(CFNumberGetValue(wide, kCFNumberIntType, &asInt));
  EXPECT_EQ(asInt, 100000);
}

TEST(Numbers, EqualByValueAcrossTypes) {
  SInt32 three = 3;
  double threeReal = 3.0;
  auto a = adopt(CFNumberCreate(nullptr, kCFNumberSInt32Type, &three));
  auto b = adopt(CFNumberCreate(nullptr, kCFNumberFloat64Type, &threeReal));
  EXPECT_TRUE(CFEqual(a, b));
  // Objects that compare equal must hash alike, or a dictionary or set could miss a key stored
  // under the other number type.
  EXPECT_EQ(CFHash(a), CFHash(b));
}

TEST(Numbers, RefuseNullAndUnknownTypes) {
  SInt32 value = 1;
  EXPECT_EQ(CFNumberCreate(nullptr, kCFNumberSInt32Type, nullptr), nullptr);
  EXPECT_EQ(CFNumberCreate(nullptr, 99, &value), nullptr);
  // value still holds 1 from above, which the next check uses to show that a null number writes
  // nothing.
  EXPECT_FALSE(CFNumberGetValue(nullptr, kCFNumberSInt32Type, &value));
  EXPECT_EQ(value, 1);
}

TEST(Booleans, AreTwoConstants) {
  EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
  EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
  EXPECT_FALSE(CFEqual(kCFBooleanTrue, kCFBooleanFalse));
  // This release matches no retain. The constant must survive it, as the read that follows shows.
  CFRelease(kCFBooleanTrue);
  EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
  EXPECT_FALSE(CFBooleanGetValue(nullptr));
}

TEST(Data, CopiesItsBytes) {
  UInt8 bytes[] = {1, 2, 3};
  auto data = adopt(CFDataCreate(nullptr, bytes, sizeof(bytes)));
  // Changes the source after the data was made: had the data kept the pointer instead of a copy,
  // its first byte would now read 9.
  bytes[0] = 9;
  ASSERT_EQ(CFDataGetLength(data), 3);
  EXPECT_EQ(CFDataGetBytePtr(data)[0], 1);
  UInt8 out[2] = {};
  // Location 1 and length 2 select the second and third bytes, 2 and 3.
  CFDataGetBytes(data, CFRangeMake(1, 2), out);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 3);
}

TEST(Data, RangeOutsideTheDataCopiesNothing) {
  const UInt8 bytes[] = {1, 2, 3};
  auto data = adopt(CFDataCreate(nullptr, bytes, sizeof(bytes)));
  UInt8 out[4] = {7, 7, 7, 7};
  // The range covers offsets 2 and 3 of a three-byte object. Offset 2 exists, but the copy is all
  // or nothing, so out keeps its 7.
  CFDataGetBytes(data, CFRangeMake(2, 2), out);
  EXPECT_EQ(out[0], 7);
}

TEST(Data, MutableDataAppends) {
  // A capacity of 0 sets no limit on the length, so the data can grow with each append: "ab", then
  // "aba".
  auto data = adopt(CFDataCreateMutable(nullptr, 0));
  const UInt8 bytes[] = {'a', 'b'};
  CFDataAppendBytes(data, bytes, 2);
  CFDataAppendBytes(data, bytes, 1);
  ASSERT_EQ(CFDataGetLength(data), 3);
  EXPECT_EQ(std::memcmp(CFDataGetBytePtr(data), "aba", 3), 0);
}
