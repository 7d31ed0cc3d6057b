// Conformance: property lists read into the platform's objects, type for type, and write back.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "driver/cf_ref.h"
#include "internal/cf_util.h"

using platform::cf::toUTF8;
using platform::driver::adopt;
using platform::driver::CFRef;

namespace {

CFRef<CFDataRef> dataOf(const std::string& text) {
  return adopt(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(text.data()), static_cast<CFIndex>(text.size())));
}

const char kEveryType[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>text</key><string>caf&#233; &amp; co</string>
  <key>count</key><integer>42</integer>
  <key>negative</key><integer>-30879</integer>
  <key>large</key><integer>5000000000</integer>
  <key>ratio</key><real>0.25</real>
  <key>on</key><true/>
  <key>off</key><false/>
  <key>bytes</key><data>AQID</data>
  <key>list</key><array><string>a</string><integer>1</integer></array>
  <key>nested</key><dict><key>inner</key><string>deep</string></dict>
</dict>
</plist>
)";

template <typename T>
T valueOf(CFDictionaryRef dictionary, const char* key) {
  auto name = adopt(platform::cf::createCFString(key));
  return static_cast<T>(CFDictionaryGetValue(dictionary, name));
}

SInt64 integerOf(CFDictionaryRef dictionary, const char* key) {
  SInt64 value = 0;
  CFNumberGetValue(valueOf<CFNumberRef>(dictionary, key), kCFNumberSInt64Type, &value);
  return value;
}

void appendBigEndian(std::string* bytes, uint64_t value, int size) {
  for (int i = size - 1; i >= 0; --i) bytes->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A binary property list of the objects given (each its encoded bytes, references 4 bytes wide), rooted
// at the first.
std::string binaryList(const std::vector<std::string>& objects) {
  std::string bytes = "bplist00";
  std::vector<uint64_t> offsets;
  for (const std::string& object : objects) {
    offsets.push_back(bytes.size());
    bytes += object;
  }
  const uint64_t table = bytes.size();
  for (uint64_t offset : offsets) appendBigEndian(&bytes, offset, 4);
  bytes += std::string(6, '\0');
  bytes += '\x04';  // offset size
  bytes += '\x04';  // reference size
  appendBigEndian(&bytes, objects.size(), 8);
  appendBigEndian(&bytes, 0, 8);
  appendBigEndian(&bytes, table, 8);
  return bytes;
}

// An array of the objects at the given indexes.
std::string arrayOf(const std::vector<uint32_t>& references) {
  std::string bytes(1, static_cast<char>(0xA0 | references.size()));
  for (uint32_t reference : references) appendBigEndian(&bytes, reference, 4);
  return bytes;
}

const std::string kFalse(1, '\x08');

}  // namespace

TEST(PropertyLists, XMLReadsIntoTheMatchingTypes) {
  CFPropertyListFormat format = 0;
  auto plist = adopt(CFPropertyListCreateWithData(nullptr, dataOf(kEveryType), kCFPropertyListImmutable, &format,
                                                  nullptr));
  ASSERT_TRUE(plist);
  EXPECT_EQ(format, kCFPropertyListXMLFormat_v1_0);
  ASSERT_EQ(CFGetTypeID(plist), CFDictionaryGetTypeID());
  auto root = static_cast<CFDictionaryRef>(plist.get());
  EXPECT_EQ(toUTF8(valueOf<CFStringRef>(root, "text")), "caf\xC3\xA9 & co");
  EXPECT_EQ(integerOf(root, "count"), 42);
  EXPECT_EQ(CFNumberGetType(valueOf<CFNumberRef>(root, "count")), kCFNumberSInt32Type);
  EXPECT_EQ(integerOf(root, "negative"), -30879);
  EXPECT_EQ(integerOf(root, "large"), 5000000000);
  EXPECT_TRUE(CFNumberIsFloatType(valueOf<CFNumberRef>(root, "ratio")));
  EXPECT_EQ(valueOf<CFBooleanRef>(root, "on"), kCFBooleanTrue);
  EXPECT_EQ(valueOf<CFBooleanRef>(root, "off"), kCFBooleanFalse);
  CFDataRef bytes = valueOf<CFDataRef>(root, "bytes");
  ASSERT_EQ(CFDataGetLength(bytes), 3);
  EXPECT_EQ(CFDataGetBytePtr(bytes)[2], 3);
  CFArrayRef list = valueOf<CFArrayRef>(root, "list");
  ASSERT_EQ(CFGetTypeID(list), CFArrayGetTypeID());
  EXPECT_EQ(CFArrayGetCount(list), 2);
  CFDictionaryRef nested = valueOf<CFDictionaryRef>(root, "nested");
  EXPECT_EQ(toUTF8(valueOf<CFStringRef>(nested, "inner")), "deep");
}

TEST(PropertyLists, ReadDictionariesUseTypeKeyCallbacks) {
  auto plist = adopt(CFPropertyListCreateWithData(nullptr, dataOf(kEveryType), 0, nullptr, nullptr));
  auto key = adopt(CFStringCreateWithCString(nullptr, "count", kCFStringEncodingMacRoman));
  EXPECT_TRUE(CFDictionaryContainsKey(static_cast<CFDictionaryRef>(plist.get()), key));
  EXPECT_FALSE(CFDictionaryContainsKey(static_cast<CFDictionaryRef>(plist.get()), CFSTR("Count")));
}

TEST(PropertyLists, WrittenAndReadBackInBothFormats) {
  auto original = adopt(CFPropertyListCreateWithData(nullptr, dataOf(kEveryType), 0, nullptr, nullptr));
  for (CFPropertyListFormat format : {kCFPropertyListXMLFormat_v1_0, kCFPropertyListBinaryFormat_v1_0}) {
    auto bytes = adopt(CFPropertyListCreateData(nullptr, original, format, 0, nullptr));
    ASSERT_TRUE(bytes) << format;
    CFPropertyListFormat readFormat = 0;
    auto back = adopt(CFPropertyListCreateWithData(nullptr, bytes, 0, &readFormat, nullptr));
    EXPECT_EQ(readFormat, format);
    EXPECT_TRUE(CFEqual(back, original)) << format;
  }
}

TEST(PropertyLists, MutableContainersCanBeChanged) {
  auto plist = adopt(
      CFPropertyListCreateWithData(nullptr, dataOf(kEveryType), kCFPropertyListMutableContainers, nullptr, nullptr));
  auto root = reinterpret_cast<CFMutableDictionaryRef>(const_cast<void*>(plist.get()));
  CFDictionarySetValue(root, CFSTR("added"), kCFBooleanTrue);
  EXPECT_EQ(CFDictionaryGetValue(root, CFSTR("added")), kCFBooleanTrue);

  auto frozen =
      adopt(CFPropertyListCreateWithData(nullptr, dataOf(kEveryType), kCFPropertyListImmutable, nullptr, nullptr));
  auto frozenRoot = reinterpret_cast<CFMutableDictionaryRef>(const_cast<void*>(frozen.get()));
  CFDictionarySetValue(frozenRoot, CFSTR("added"), kCFBooleanTrue);
  EXPECT_FALSE(CFDictionaryContainsKey(frozenRoot, CFSTR("added")));
}

// Each array names the next one twice: a few hundred bytes that would unfold into 2^40 copies.
TEST(PropertyLists, BinaryListUnfoldingIntoTooManyObjectsIsRefused) {
  std::vector<std::string> objects;
  for (uint32_t i = 0; i < 40; ++i) objects.push_back(arrayOf({i + 1, i + 1}));
  objects.push_back(kFalse);
  CFStringRef error = nullptr;
  auto plist = adopt(CFPropertyListCreateWithData(nullptr, dataOf(binaryList(objects)), 0, nullptr, &error));
  auto message = adopt(error);
  EXPECT_FALSE(plist);
  EXPECT_EQ(toUTF8(message), "property list holds too many objects");

  // Shared objects within bounds are read, each place getting its own value.
  std::vector<std::string> small;
  for (uint32_t i = 0; i < 4; ++i) small.push_back(arrayOf({i + 1, i + 1}));
  small.push_back(kFalse);
  plist = adopt(CFPropertyListCreateWithData(nullptr, dataOf(binaryList(small)), 0, nullptr, nullptr));
  ASSERT_TRUE(plist);
  EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(plist.get())), 2);
}

// libplist recurses through nesting (reading binary lists, freeing any tree), so a million nested arrays
// would overflow the stack; they are refused as nested too deeply, as anything past 256 levels is.
TEST(PropertyLists, NestingTooDeepIsRefusedBeforeItIsRead) {
  constexpr uint32_t kDepth = 1000000;
  std::string xml = "<plist version=\"1.0\">";
  for (uint32_t i = 0; i < kDepth; ++i) xml += "<array>";
  for (uint32_t i = 0; i < kDepth; ++i) xml += "</array>";
  xml += "</plist>";
  std::vector<std::string> chain;
  for (uint32_t i = 0; i + 1 < kDepth; ++i) chain.push_back(arrayOf({i + 1}));
  chain.push_back(kFalse);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {{"XML", xml}, {"binary", binaryList(chain)}};
  for (const Case& c : cases) {
    CFStringRef error = nullptr;
    auto plist = adopt(CFPropertyListCreateWithData(nullptr, dataOf(c.bytes), 0, nullptr, &error));
    auto message = adopt(error);
    EXPECT_FALSE(plist) << c.what;
    EXPECT_EQ(toUTF8(message), "property list nested too deeply") << c.what;
  }

  // 257 levels (the root and 256 below it) are still a property list; empty containers do not nest.
  std::string deepest = "<plist version=\"1.0\">";
  for (int i = 0; i < 256; ++i) deepest += "<array><dict/>";
  deepest += "<array>";
  for (int i = 0; i < 257; ++i) deepest += "</array>";
  deepest += "</plist>";
  EXPECT_TRUE(adopt(CFPropertyListCreateWithData(nullptr, dataOf(deepest), 0, nullptr, nullptr)));
}

// libplist aborts on a string holding U+0000, which a binary list can spell in UTF-16 as well as ASCII.
TEST(PropertyLists, BinaryStringsHoldingANulAreRefused) {
  const std::string cases[] = {std::string("\x53" "a\0b", 4), std::string("\x62\0a\0\0", 5)};
  for (const std::string& string : cases) {
    CFStringRef error = nullptr;
    auto plist = adopt(CFPropertyListCreateWithData(nullptr, dataOf(binaryList({string})), 0, nullptr, &error));
    auto message = adopt(error);
    EXPECT_FALSE(plist);
    EXPECT_EQ(toUTF8(message), "property list holds a NUL character");
  }
  auto clean = adopt(
      CFPropertyListCreateWithData(nullptr, dataOf(binaryList({std::string("\x62\0a\0b", 5)})), 0, nullptr, nullptr));
  EXPECT_TRUE(CFEqual(clean, CFSTR("ab")));
}

TEST(PropertyLists, MalformedDataIsAnErrorWithAMessage) {
  const char* cases[] = {
      "",
      "not a property list",
      "<plist version=\"1.0\"><dict><key>open</key>",
      "<plist version=\"1.0\"><dict><key>k</key><integer>1</integer>",
      "bplist00\x01\x02garbage",
  };
  for (const char* text : cases) {
    CFStringRef error = nullptr;
    auto plist = adopt(CFPropertyListCreateWithData(nullptr, dataOf(text), 0, nullptr, &error));
    EXPECT_FALSE(plist) << text;
    EXPECT_TRUE(error) << text;
    auto owned = adopt(error);
    EXPECT_FALSE(toUTF8(owned).empty());
  }
  EXPECT_EQ(CFPropertyListCreateWithData(nullptr, nullptr, 0, nullptr, nullptr), nullptr);
}

TEST(PropertyLists, ObjectsAPropertyListCannotHoldAreRefused) {
  auto uuid = adopt(CFUUIDCreateFromString(nullptr, CFSTR("5A1E0C3B-7D24-4F9E-8B61-2C0D9E4A7F13")));
  const void* values[] = {uuid.get()};
  auto array = adopt(CFArrayCreate(nullptr, values, 1, &kCFTypeArrayCallBacks));
  CFStringRef error = nullptr;
  EXPECT_EQ(CFPropertyListCreateData(nullptr, array, kCFPropertyListXMLFormat_v1_0, 0, &error), nullptr);
  auto owned = adopt(error);
  EXPECT_TRUE(owned);
  EXPECT_EQ(CFPropertyListCreateData(nullptr, CFSTR("x"), kCFPropertyListOpenStepFormat, 0, nullptr), nullptr);
}

TEST(PropertyLists, FilesReadAndWriteThroughTheHelpers) {
  std::string path = ::testing::TempDir() + "/platform_plist_helper.plist";
  auto original = adopt(CFPropertyListCreateWithData(nullptr, dataOf(kEveryType), 0, nullptr, nullptr));
  std::string error;
  ASSERT_TRUE(platform::cf::writePropertyListFile(original, path, &error)) << error;
  auto back = adopt(platform::cf::readPropertyListFile(path, &error));
  EXPECT_TRUE(CFEqual(back, original));
  std::remove(path.c_str());
  EXPECT_EQ(platform::cf::readPropertyListFile(path, &error), nullptr);
  EXPECT_NE(error.find(path), std::string::npos) << "the message names the file";
}
