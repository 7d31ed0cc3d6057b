// Conformance: property lists read into the platform's objects, type for type, and write back.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "CoreFoundation/property_list.h"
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
  auto plist =
      adopt(CFPropertyListCreateWithData(nullptr, dataOf(kEveryType), kCFPropertyListImmutable, &format, nullptr));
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
  const std::string cases[] = {std::string("\x53"
                                           "a\0b",
                                           4),
                               std::string("\x62\0a\0\0", 5)};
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
  // The caller names the file; the message says why it could not be read.
  EXPECT_EQ(error, "there is no such file");
}

// libplist reads the text of an <integer> by itself: it took "2abc" for 2, "" for 0 and "0x10" for 16, and
// wrapped what 64 bits do not hold. Only decimal text of 64 bits is an integer; anything else makes the
// list malformed, with the text in the message.
TEST(PropertyLists, AnIntegerIsDecimalTextOfSixtyFourBits) {
  auto integerList = [](const std::string& element) {
    return dataOf("<plist version=\"1.0\"><array>" + element + "</array></plist>");
  };
  const std::pair<const char*, SInt64> read[] = {
      {"42", 42},
      {"-1", -1},
      {"+5", 5},
      {" 5\n", 5},
      {"007", 7},
      {"-0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
  };
  for (const auto& [text, expected] : read) {
    auto plist = adopt(CFPropertyListCreateWithData(
        nullptr, integerList(std::string("<integer>") + text + "</integer>"), 0, nullptr, nullptr));
    ASSERT_TRUE(plist) << text;
    SInt64 value = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(plist.get()), 0)),
                     kCFNumberSInt64Type, &value);
    EXPECT_EQ(value, expected) << text;
  }
  const char* refused[] = {"2abc",
                           "",
                           "0x10",
                           "2.9",
                           "1e3",
                           "5 6",
                           "-",
                           "+",
                           "9223372036854775808",
                           "-9223372036854775809",
                           "18446744073709551615",
                           "-99999999999999999999"};
  for (const char* text : refused) {
    CFStringRef error = nullptr;
    auto plist = adopt(CFPropertyListCreateWithData(
        nullptr, integerList(std::string("<integer>1</integer><integer>") + text + "</integer>"), 0, nullptr, &error));
    auto message = adopt(error);
    EXPECT_FALSE(plist) << text;
    EXPECT_EQ(toUTF8(message), std::string("the integer \"") + text + "\" is no decimal number of 64 bits");
  }
  EXPECT_FALSE(adopt(CFPropertyListCreateWithData(nullptr, integerList("<integer/>"), 0, nullptr, nullptr)));

  // A binary list holds an integer beyond 63 bits in 16 bytes; the values 64 bits hold are read, the
  // others refused, never cut to their low half.
  auto sixteenBytes = [](uint64_t high, uint64_t low) {
    std::string object(1, '\x14');
    appendBigEndian(&object, high, 8);
    appendBigEndian(&object, low, 8);
    return dataOf(binaryList({object}));
  };
  auto small =
      adopt(CFPropertyListCreateWithData(nullptr, sixteenBytes(~uint64_t{0}, ~uint64_t{0}), 0, nullptr, nullptr));
  ASSERT_TRUE(small);
  SInt64 value = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(small.get()), kCFNumberSInt64Type, &value);
  EXPECT_EQ(value, -1);
  EXPECT_FALSE(adopt(CFPropertyListCreateWithData(nullptr, sixteenBytes(0, ~uint64_t{0}), 0, nullptr, nullptr)));
  EXPECT_FALSE(adopt(CFPropertyListCreateWithData(nullptr, sixteenBytes(1, 0), 0, nullptr, nullptr)));
}

// A reader that accepts unreadable integers (the settings ticket's) gets the list without them, each named
// by where it was; one that cannot be told from its place, or that is the whole list, still refuses it.
TEST(PropertyLists, UnreadIntegersAreLeftOutOfTheirContainersWhenTheReaderAsks) {
  using platform::cf::UnreadInteger;
  struct Case {
    const char* name;
    std::string bytes;
    const char* read;  // the list as XML holds it without them; NULL when it is refused
    std::vector<UnreadInteger> unread;
    const char* refusal = "";
  };
  const char* const kRefused = "the integer \"2abc\" is no decimal number of 64 bits";
  auto xml = [](const std::string& body) { return "<plist version=\"1.0\">" + body + "</plist>"; };
  auto sixteenBytes = [](uint64_t high, uint64_t low) {
    std::string object(1, '\x14');
    appendBigEndian(&object, high, 8);
    appendBigEndian(&object, low, 8);
    return object;
  };
  const std::string key =
                        "\x52"
                        "AT",
                    one = "\x10\x01";
  std::string shared = "\xA2";  // an array naming the integer of object 1 twice
  appendBigEndian(&shared, 1, 4);
  appendBigEndian(&shared, 1, 4);
  std::string dictionary = "\xD2";  // {"AT": object 3, "AT": object 4} of keys 1 and 2
  for (uint32_t reference : {1, 2, 3, 4}) appendBigEndian(&dictionary, reference, 4);
  // An array of an integer beyond 64 bits and of a false whose byte lies inside the integer: a stand-in
  // written over the integer would change the false.
  std::string overlapping = binaryList({arrayOf({1, 2}), sixteenBytes(1, uint64_t{0x08} << 56), kFalse});
  const size_t table = overlapping.size() - 32 - 3 * 4, inside = 8 + arrayOf({1, 2}).size() + 9;
  overlapping.replace(table + 8, 4, std::string{0, 0, 0, static_cast<char>(inside)});
  // Integers beyond 64 bits met out of the order of their bytes, the first named twice in the offset table.
  std::string unordered = binaryList({arrayOf({2, 1, 3}), sixteenBytes(1, 0), sixteenBytes(2, 0), kFalse});
  const size_t first = 8 + arrayOf({2, 1, 3}).size();
  unordered.replace(unordered.size() - 32 - 4, 4, std::string{0, 0, 0, static_cast<char>(first)});
  const Case cases[] = {
      {"array item",
       xml("<array><integer>1</integer><integer>2abc</integer><integer>3</integer></array>"),
       "<array><integer>1</integer><integer>3</integer></array>",
       {{{"1"}, "the integer text \"2abc\""}}},
      {"nested value",
       xml("<dict><key>a</key><dict><key>b</key><integer>0x10</integer></dict></dict>"),
       "<dict><key>a</key><dict/></dict>",
       {{{"a", "b"}, "the integer text \"0x10\""}}},
      {"nested dictionary",
       xml("<dict><key>u</key><dict><key>CF$UID</key><integer/></dict></dict>"),
       "<dict><key>u</key><dict/></dict>",
       {{{"u", "CF$UID"}, "the integer text \"\""}}},
      {"whole list", xml("<integer>2.9</integer>"), nullptr, {}, "the integer \"2.9\" is no decimal number of 64 bits"},
      // libplist reads no integer for these texts, so the list is refused for them as before.
      {"in a comment", xml("<array><!-- <integer>2abc</integer> --></array>"), nullptr, {}, kRefused},
      {"in a string",
       xml("<array><string><![CDATA[<integer>2abc</integer>]]></string></array>"),
       nullptr,
       {},
       kRefused},
      {"replaced by a later key",
       xml("<dict><key>a</key><integer>2abc</integer><key>a</key><integer>1</integer>"
           "</dict>"),
       nullptr,
       {},
       kRefused},
      {"replacing an earlier key",
       xml("<dict><key>a</key><integer>1</integer><key>a</key><integer>2abc</integer>"
           "</dict>"),
       "<dict/>",
       {{{"a"}, "the integer text \"2abc\""}}},
      {"binary, shared",
       binaryList({shared, sixteenBytes(0, ~uint64_t{0})}),
       "<array/>",
       {{{"0"}, "the integer 18446744073709551615"}, {{"1"}, "the integer 18446744073709551615"}}},
      {"binary, beside others",
       binaryList({dictionary, key,
                   "\x52"
                   "On",
                   sixteenBytes(~uint64_t{0} - 1, 0), one}),
       "<dict><key>On</key><integer>1</integer></dict>",
       {{{"AT"}, "the integer -36893488147419103232"}}},
      {"binary, out of order",
       unordered,
       "<array/>",
       {{{"0"}, "the integer 36893488147419103232"},
        {{"1"}, "the integer 18446744073709551616"},
        {{"2"}, "the integer 18446744073709551616"}}},
      {"binary, sharing its bytes", overlapping, nullptr, {}, "malformed binary property list"},
  };
  for (const Case& c : cases) {
    std::string error;
    std::vector<UnreadInteger> unread;
    auto plist = adopt(platform::cf::propertyListFromBytes(c.bytes.data(), c.bytes.size(), kCFPropertyListImmutable,
                                                           nullptr, &error, &unread));
    if (!c.read) {
      EXPECT_FALSE(plist) << c.name;
      EXPECT_EQ(error, c.refusal) << c.name;
      EXPECT_TRUE(unread.empty()) << c.name;
      continue;
    }
    ASSERT_TRUE(plist) << c.name << ": " << error;
    const std::string expected = xml(c.read);
    auto wanted = adopt(platform::cf::propertyListFromBytes(expected.data(), expected.size(), kCFPropertyListImmutable,
                                                            nullptr, nullptr));
    EXPECT_TRUE(CFEqual(plist, wanted)) << c.name;
    ASSERT_EQ(unread.size(), c.unread.size()) << c.name;
    for (size_t i = 0; i < unread.size(); ++i) {
      EXPECT_EQ(unread[i].path, c.unread[i].path) << c.name;
      EXPECT_EQ(unread[i].what, c.unread[i].what) << c.name;
    }
  }
}

// libplist finds each key of a dictionary by walking the keys before it: a million keys took it half a
// minute. An XML list counts its objects (keys among them) before it is read, as a binary one does.
TEST(PropertyLists, XMLHoldingTooManyObjectsIsRefusedBeforeItIsRead) {
  auto dictionaryOf = [](int keys) {
    std::string xml = "<plist version=\"1.0\"><dict>";
    for (int i = 0; i < keys; ++i) xml += "<key>" + std::to_string(i) + "</key><true/>";
    return dataOf(xml + "</dict></plist>");
  };
  // The dictionary itself, and a key and a value for each item.
  auto largest = adopt(CFPropertyListCreateWithData(nullptr, dictionaryOf(32767), 0, nullptr, nullptr));
  ASSERT_TRUE(largest);
  EXPECT_EQ(CFDictionaryGetCount(static_cast<CFDictionaryRef>(largest.get())), 32767);
  CFStringRef error = nullptr;
  EXPECT_FALSE(adopt(CFPropertyListCreateWithData(nullptr, dictionaryOf(32768), 0, nullptr, &error)));
  auto message = adopt(error);
  EXPECT_EQ(toUTF8(message), "property list holds too many objects");
}

// XML may come in UTF-16, marked by its byte-order mark in either order, and UTF-8 may carry a mark too.
TEST(PropertyLists, XMLInUTF16OfEitherByteOrderOrWithAUTF8MarkIsRead) {
  const std::u16string text =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><plist version=\"1.0\"><dict><key>Caf\u00E9</key>"
      u"<string>\u00C9t\u00E9 \U0001F5A8</string></dict></plist>";
  auto utf16 = [&](bool bigEndian, const std::u16string& units) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : units) {
      const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
      bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
  };
  const std::string utf8Text =
      "<plist version=\"1.0\"><dict><key>Caf\xC3\xA9</key><string>\xC3\x89t\xC3\xA9 "
      "\xF0\x9F\x96\xA8</string></dict></plist>";
  const std::pair<const char*, std::string> read[] = {
      {"UTF-16 little-endian", utf16(false, text)},
      {"UTF-16 big-endian", utf16(true, text)},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8Text},
  };
  for (const auto& [name, bytes] : read) {
    auto plist = adopt(CFPropertyListCreateWithData(nullptr, dataOf(bytes), 0, nullptr, nullptr));
    ASSERT_TRUE(plist) << name;
    auto key = adopt(platform::cf::createCFString("Caf\xC3\xA9"));
    auto value = static_cast<CFStringRef>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(plist.get()), key));
    EXPECT_EQ(toUTF8(value), "\xC3\x89t\xC3\xA9 \xF0\x9F\x96\xA8") << name;
  }
  // Marked UTF-16 that is not: an odd number of bytes, half a surrogate pair.
  const std::string refused[] = {utf16(false, text) + "x", utf16(false, text.substr(0, text.size() - 30) + u'\xD83D' +
                                                                            text.substr(text.size() - 29))};
  for (const std::string& bytes : refused)
    EXPECT_FALSE(adopt(CFPropertyListCreateWithData(nullptr, dataOf(bytes), 0, nullptr, nullptr)));
}

// libplist decodes each character reference of a text by moving the rest of the text: 800,000 of them in
// one string took it a minute. What it would move is bounded, at about two thousand references in a text
// of 4 MB; a saved ticket's text of 16 KB, every character a reference, is well within.
TEST(PropertyLists, TextsOfTooManyCharacterReferencesAreRefusedBeforeTheyAreRead) {
  auto stringList = [](const std::string& text) {
    return dataOf("<plist version=\"1.0\"><array><string>" + text + "</string></array></plist>");
  };
  std::string references;
  for (int i = 0; i < 16384; ++i) references += "&lt;";
  auto saved = adopt(CFPropertyListCreateWithData(nullptr, stringList(references), 0, nullptr, nullptr));
  ASSERT_TRUE(saved);
  EXPECT_EQ(toUTF8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(saved.get()), 0))),
            std::string(16384, '<'));

  auto spread = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "&amp;" + std::string(2000, 'x');
    return text;
  };
  EXPECT_TRUE(adopt(CFPropertyListCreateWithData(nullptr, stringList(spread(1900)), 0, nullptr, nullptr)));
  CFStringRef error = nullptr;
  EXPECT_FALSE(adopt(CFPropertyListCreateWithData(nullptr, stringList(spread(2100)), 0, nullptr, &error)));
  auto message = adopt(error);
  EXPECT_EQ(toUTF8(message), "property list holds too many character references");
}
