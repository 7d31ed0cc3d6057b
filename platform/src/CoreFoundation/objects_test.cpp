// Conformance: every object has a retain count and a type; the last release frees it; constants never go.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "driver/cf_ref.h"
#include "driver/ledger.h"
#include "internal/cf_util.h"

using platform::driver::adopt;

namespace {

long live(const char* kind) {
  auto counts = platform::driver::readLedger().counts;
  auto found = counts.find(kind);
  return found == counts.end() ? 0 : found->second;
}

std::string describe(CFTypeRef object) {
  auto description = adopt(CFCopyDescription(object));
  return platform::cf::toUTF8(description);
}

}  // namespace

TEST(Objects, RetainAndReleaseMoveTheCountByOne) {
  CFStringRef string = CFStringCreateWithCString(nullptr, "counted", kCFStringEncodingUTF8);
  ASSERT_EQ(CFGetRetainCount(string), 1);
  EXPECT_EQ(CFRetain(string), string);
  EXPECT_EQ(CFGetRetainCount(string), 2);
  CFRelease(string);
  EXPECT_EQ(CFGetRetainCount(string), 1);
  CFRelease(string);
}

TEST(Objects, LastReleaseFreesTheObject) {
  long before = live("CFArray");
  CFArrayRef array = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
  CFRetain(array);
  EXPECT_EQ(live("CFArray"), before + 1);
  CFRelease(array);
  EXPECT_EQ(live("CFArray"), before + 1) << "one reference is still held";
  CFRelease(array);
  EXPECT_EQ(live("CFArray"), before);
}

TEST(Objects, ReleasingAContainerReleasesWhatItHolds) {
  long before = live("CFString");
  CFStringRef value = CFStringCreateWithCString(nullptr, "held", kCFStringEncodingUTF8);
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  CFArrayAppendValue(array, value);
  CFRelease(value);
  EXPECT_EQ(CFGetRetainCount(value), 1) << "the array keeps it alive";
  CFRelease(array);
  EXPECT_EQ(live("CFString"), before);
}

TEST(Objects, ConstantStringOutlivesRelease) {
  CFStringRef constant = CFSTR("never freed");
  for (int i = 0; i < 5; ++i) CFRelease(constant);
  EXPECT_EQ(CFStringGetLength(constant), 11);
  EXPECT_EQ(CFGetRetainCount(constant), LONG_MAX) << "constants report a count no caller can use up";
}

TEST(Objects, ConstantStringsWithTheSameTextAreOneObject) {
  EXPECT_EQ(CFSTR("same"), CFSTR("same"));
  EXPECT_NE(CFSTR("same"), CFSTR("Same"));
}

TEST(Objects, ConstantsAreNotCountedInTheLedger) {
  long strings = live("CFString");
  long uuids = live("CFUUID");
  CFStringRef constant = CFSTR("a constant first seen in this test");
  CFUUIDGetConstantUUIDWithBytes(nullptr, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0x42);
  CFRetain(kCFBooleanTrue);
  EXPECT_EQ(live("CFString"), strings);
  EXPECT_EQ(live("CFUUID"), uuids);
  EXPECT_EQ(live("CFBoolean"), 0);
  CFRelease(constant);
}

TEST(Objects, EachTypeHasItsOwnIDAndName) {
  CFNumberRef number = nullptr;
  SInt32 one = 1;
  number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &one);
  auto owned = adopt(number);
  struct Case {
    CFTypeRef object;
    CFTypeID type;
    const char* name;
  };
  const Case cases[] = {
      {CFSTR("s"), CFStringGetTypeID(), "CFString"},
      {number, CFNumberGetTypeID(), "CFNumber"},
      {kCFBooleanTrue, CFBooleanGetTypeID(), "CFBoolean"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CFGetTypeID(c.object), c.type) << c.name;
    auto name = adopt(CFCopyTypeIDDescription(c.type));
    EXPECT_EQ(platform::cf::toUTF8(name), c.name);
  }
  EXPECT_NE(CFStringGetTypeID(), CFNumberGetTypeID());
  EXPECT_NE(CFArrayGetTypeID(), CFDictionaryGetTypeID());
  EXPECT_NE(CFUUIDGetTypeID(), CFURLGetTypeID());
  EXPECT_NE(CFDataGetTypeID(), CFBundleGetTypeID());
}

TEST(Objects, EqualValuesOfDifferentObjectsAreEqualAndHashAlike) {
  auto a = adopt(CFStringCreateWithCString(nullptr, "value", kCFStringEncodingUTF8));
  auto b = adopt(CFStringCreateWithCString(nullptr, "value", kCFStringEncodingMacRoman));
  ASSERT_NE(a.get(), b.get());
  EXPECT_TRUE(CFEqual(a, b));
  EXPECT_EQ(CFHash(a), CFHash(b));
  EXPECT_TRUE(CFEqual(a, CFSTR("value")));
}

TEST(Objects, ObjectsOfDifferentTypesAreNeverEqual) {
  SInt32 zero = 0;
  auto number = adopt(CFNumberCreate(nullptr, kCFNumberSInt32Type, &zero));
  EXPECT_FALSE(CFEqual(number, kCFBooleanFalse));
  EXPECT_FALSE(CFEqual(CFSTR("0"), number));
}

TEST(Objects, NullIsRefusedWithoutHarm) {
  EXPECT_EQ(CFRetain(nullptr), nullptr);
  CFRelease(nullptr);
  EXPECT_EQ(CFGetRetainCount(nullptr), 0);
  EXPECT_EQ(CFGetTypeID(nullptr), 0u);
  EXPECT_FALSE(CFEqual(nullptr, nullptr));
  EXPECT_FALSE(CFEqual(CFSTR("x"), nullptr));
  EXPECT_EQ(CFHash(nullptr), 0u);
  EXPECT_EQ(CFCopyDescription(nullptr), nullptr);
}

TEST(Objects, DescriptionsAreReadable) {
  SInt32 fortyTwo = 42;
  double half = 0.5;
  auto number = adopt(CFNumberCreate(nullptr, kCFNumberSInt32Type, &fortyTwo));
  auto real = adopt(CFNumberCreate(nullptr, kCFNumberFloat64Type, &half));
  const UInt8 bytes[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
  auto data = adopt(CFDataCreate(nullptr, bytes, sizeof(bytes)));
  const void* values[] = {CFSTR("a"), number.get()};
  auto array = adopt(CFArrayCreate(nullptr, values, 2, &kCFTypeArrayCallBacks));
  const void* keys[] = {CFSTR("key")};
  const void* items[] = {CFSTR("value")};
  auto dictionary = adopt(
      CFDictionaryCreate(nullptr, keys, items, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  auto uuid = adopt(CFUUIDCreateFromString(nullptr, CFSTR("68753A44-4D6F-1226-9C60-0050E4C00067")));
  auto url = adopt(CFURLCreateWithFileSystemPath(nullptr, CFSTR("/tmp/file.txt"), kCFURLPOSIXPathStyle, false));

  struct Case {
    CFTypeRef object;
    const char* description;
  } const cases[] = {
      {CFSTR("plain text"), "plain text"},
      {number, "42"},
      {real, "0.5"},
      {kCFBooleanTrue, "true"},
      {kCFBooleanFalse, "false"},
      {data, "<deadbeef 01>"},
      {array, "(a, 42)"},
      {dictionary, "{key = value; }"},
      {uuid, "68753A44-4D6F-1226-9C60-0050E4C00067"},
      {url, "file:///tmp/file.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(c.object), c.description);
}

TEST(Objects, DescriptionOfAnImmutableStringIsTheStringItself) {
  auto string = adopt(CFStringCreateWithCString(nullptr, "self", kCFStringEncodingUTF8));
  auto description = adopt(CFCopyDescription(string));
  EXPECT_EQ(description.get(), string.get());
}
