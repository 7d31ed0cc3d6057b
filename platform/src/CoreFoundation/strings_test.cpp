// Conformance: strings hold UTF-16 units; conversions are exact and never write past the buffer given.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "driver/cf_ref.h"
#include "internal/cf_util.h"

using platform::cf::toUTF8;
using platform::driver::adopt;

namespace {

// Checks the string API from outside: strings are created from bytes, units or a format, then read
// back and compared with known units or bytes. Most results pass through adopt, which releases
// them at the end of the scope. unitsOf reads a string's raw units with no encoder in between, and
// toUTF8 gives readable text where that is enough. Tests of output buffers fill them with a known
// value first, so that a stray write shows. The later suites cover formatting, where results grow
// from a few units to thousands, and constant strings, whose identity matters as well as their
// text.
std::u16string unitsOf(CFStringRef string) {
  std::u16string units(static_cast<size_t>(CFStringGetLength(string)), u'\0');
  CFStringGetCharacters(string, CFRangeMake(0, CFStringGetLength(string)), reinterpret_cast<UniChar*>(units.data()));
  return units;
}

}  // namespace

// The format test relies on this too: it expects the byte 0x8E given to %s to come out as é.
TEST(Strings, SystemEncodingIsMacRoman) { EXPECT_EQ(CFStringGetSystemEncoding(), kCFStringEncodingMacRoman); }

// The character U+00E9 is the byte 0x8E in Mac Roman, C3 A9 in UTF-8 and E9 in Latin-1, so a
// decoder that mixes up two encodings gives other units or another length.
TEST(Strings, CreatedFromEachEncodingGiveTheSameCharacters) {
  const UniChar expected[] = {'c', 0xE9, 't', 0xE9};  // "été" with a c in front
  struct Case {
    const char* name;
    // A std::string with its length given, because the UTF-16 cases contain zero bytes at which a
    // C string would end.
    std::string bytes;
    CFStringEncoding encoding;
  } const cases[] = {
      {"Mac Roman", "c\x8Et\x8E", kCFStringEncodingMacRoman},
      {"UTF-8", "c\xC3\xA9t\xC3\xA9", kCFStringEncodingUTF8},
      {"Latin-1", "c\xE9t\xE9", kCFStringEncodingISOLatin1},
      {"UTF-16BE", std::string("\0c\0\xE9\0t\0\xE9", 8), kCFStringEncodingUTF16BE},
      {"UTF-16LE", std::string("c\0\xE9\0t\0\xE9\0", 8), kCFStringEncodingUTF16LE},
      {"UTF-16 with a mark", std::string("\xFE\xFF\0c\0\xE9\0t\0\xE9", 10), kCFStringEncodingUTF16},
  };
  for (const Case& c : cases) {
    // The case with a mark passes 10 bytes and still must give 4 units: FE FF settles the byte
    // order and is not kept as a character.
    auto string = adopt(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(c.bytes.data()),
                                                static_cast<CFIndex>(c.bytes.size()), c.encoding, false));
    // Ends the test at a failed creation, before a null string is read for its units.
    ASSERT_TRUE(string) << c.name;
    // UniChar and char16_t are both 16 bits wide but distinct types, hence the cast.
    EXPECT_EQ(unitsOf(string), std::u16string(reinterpret_cast<const char16_t*>(expected), 4)) << c.name;
  }
  auto fromCharacters = adopt(CFStringCreateWithCharacters(nullptr, expected, 4));
  EXPECT_EQ(CFStringGetLength(fromCharacters), 4);
  EXPECT_EQ(CFStringGetCharacterAtIndex(fromCharacters, 1), 0xE9);
}

// Decoding is strict: one bad sequence refuses the whole string, with no replacement character and
// no shortened result.
TEST(Strings, BytesInvalidInTheirEncodingGiveNoString) {
  struct Case {
    const char* bytes;
    CFStringEncoding encoding;
  } const cases[] = {
      {"\xC3", kCFStringEncodingUTF8},          // cut short
      {"\xC0\xAF", kCFStringEncodingUTF8},      // overlong
      {"\xED\xA0\x80", kCFStringEncodingUTF8},  // a surrogate
      {"caf\xE9", kCFStringEncodingUTF8},       // Latin-1, not UTF-8
      {"\x80", kCFStringEncodingASCII},        {"text", kCFStringEncodingInvalidId},
  };
  // The expected result is null, which owns nothing, so there is no reference to adopt.
  for (const Case& c : cases) EXPECT_EQ(CFStringCreateWithCString(nullptr, c.bytes, c.encoding), nullptr) << c.bytes;
  // Three bytes make one and a half UTF-16 units, and the half must not be dropped silently.
  const UInt8 odd[] = {'a', 0, 'b'};
  EXPECT_EQ(CFStringCreateWithBytes(nullptr, odd, 3, kCFStringEncodingUTF16LE, false), nullptr);
}

// The path is C3 A9 to the unit 0x00E9, to the byte 0x8E, and back to a string equal to the first.
TEST(Strings, MacRomanRoundTripsANonASCIICharacter) {
  auto string = adopt(CFStringCreateWithCString(nullptr, "\xC3\xA9", kCFStringEncodingUTF8));  // é
  char macRoman[4] = {};
  ASSERT_TRUE(CFStringGetCString(string, macRoman, sizeof(macRoman), kCFStringEncodingMacRoman));
  EXPECT_STREQ(macRoman, "\x8E");
  auto back = adopt(CFStringCreateWithCString(nullptr, macRoman, kCFStringEncodingMacRoman));
  EXPECT_TRUE(CFEqual(back, string));
}

TEST(Strings, EveryMacRomanByteRoundTrips) {
  char bytes[256];
  // Zero is left out because it would end the C string. Byte value i therefore sits at index i -
  // 1, and the 255 values leave the last place for the terminator.
  for (int i = 1; i < 256; ++i) bytes[i - 1] = static_cast<char>(i);
  bytes[255] = '\0';
  auto string = adopt(CFStringCreateWithCString(nullptr, bytes, kCFStringEncodingMacRoman));
  ASSERT_EQ(CFStringGetLength(string), 255);
  // The index is the byte value less one: byte 0xA5 is at 164.
  EXPECT_EQ(CFStringGetCharacterAtIndex(string, 0xA5 - 1), 0x2022) << "the bullet a password field shows";
  // Byte 0xDB is the euro sign.
  EXPECT_EQ(CFStringGetCharacterAtIndex(string, 0xDB - 1), 0x20AC);
  char back[256];
  // The buffer is an exact fit: 255 characters of one byte each and the zero.
  ASSERT_TRUE(CFStringGetCString(string, back, sizeof(back), kCFStringEncodingMacRoman));
  EXPECT_EQ(std::memcmp(back, bytes, sizeof(bytes)), 0);
}

TEST(Strings, GetCStringTooSmallFailsWithoutWritingPast) {
  auto string = adopt(CFStringCreateWithCString(nullptr, "ABCDEFGH", kCFStringEncodingUTF8));
  char buffer[12];
  // The filler differs from the text and from a terminating zero, so any write shows.
  std::memset(buffer, '#', sizeof(buffer));
  // Room for the eight characters but not their terminating zero.
  EXPECT_FALSE(CFStringGetCString(string, buffer, 8, kCFStringEncodingMacRoman));
  for (char c : buffer) EXPECT_EQ(c, '#') << "a string that does not fit leaves the buffer alone";
  // Nine bytes are just enough: eight letters and the zero.
  EXPECT_TRUE(CFStringGetCString(string, buffer, 9, kCFStringEncodingMacRoman));
  EXPECT_STREQ(buffer, "ABCDEFGH");
  // Index 8 holds the zero, so index 9 is the first byte beyond the size given. It must be
  // untouched although the real array goes on to 12.
  EXPECT_EQ(buffer[9], '#');
}

TEST(Strings, GetCStringCountsEncodedBytesNotCharacters) {
  auto string = adopt(CFStringCreateWithCString(nullptr, "\xC3\xA9\xC3\xA9", kCFStringEncodingUTF8));  // éé
  char buffer[8];
  std::memset(buffer, '#', sizeof(buffer));
  // Two characters become four bytes in UTF-8, so five are needed; a check against the string's
  // length of 2 would wrongly pass.
  EXPECT_FALSE(CFStringGetCString(string, buffer, 4, kCFStringEncodingUTF8)) << "needs 4 bytes and the zero";
  EXPECT_EQ(buffer[0], '#');
  // The same string needs only 3 bytes in Mac Roman: two characters of one byte and the zero.
  EXPECT_TRUE(CFStringGetCString(string, buffer, 3, kCFStringEncodingMacRoman));
  EXPECT_STREQ(buffer, "\x8E\x8E");
}

// The euro sign has no ASCII form but is the byte 0xDB in Mac Roman, so the same string and buffer
// fail with one encoding and succeed with the other.
TEST(Strings, GetCStringFailsForACharacterTheEncodingLacks) {
  auto string = adopt(CFStringCreateWithCString(nullptr, "\xE2\x82\xAC", kCFStringEncodingUTF8));  // €
  // Text already in the buffer shows that a failed conversion leaves it as it was, not emptied or
  // half written.
  char buffer[8] = "keep";
  EXPECT_FALSE(CFStringGetCString(string, buffer, sizeof(buffer), kCFStringEncodingASCII));
  EXPECT_STREQ(buffer, "keep");
  EXPECT_TRUE(CFStringGetCString(string, buffer, sizeof(buffer), kCFStringEncodingMacRoman));
  EXPECT_STREQ(buffer, "\xDB");
}

// Unlike CFStringGetCString, this call may convert part of the text. It returns the units
// converted and gives the bytes written through the last argument, and adds no terminator.
TEST(Strings, GetBytesStopsAtTheBufferAndReportsWhatItConverted) {
  auto string = adopt(CFStringCreateWithCString(nullptr, "a\xC3\xA9z", kCFStringEncodingUTF8));  // aéz
  UInt8 buffer[8];
  std::memset(buffer, '#', sizeof(buffer));
  // Starts at a value no conversion reports, so a call that never sets it is noticed.
  CFIndex used = -1;
  // "é" takes two bytes in UTF-8: with room for two, only "a" fits whole.
  CFIndex converted = CFStringGetBytes(string, CFRangeMake(0, 3), kCFStringEncodingUTF8, 0, false, buffer, 2, &used);
  EXPECT_EQ(converted, 1);
  EXPECT_EQ(used, 1);
  // The first byte of é would have fitted here; a character is written whole or not at all.
  EXPECT_EQ(buffer[1], '#');
  // A NULL buffer measures.
  converted = CFStringGetBytes(string, CFRangeMake(0, 3), kCFStringEncodingUTF8, 0, false, nullptr, 0, &used);
  EXPECT_EQ(converted, 3);
  // The counts differ: three units, but 1 + 2 + 1 = 4 bytes.
  EXPECT_EQ(used, 4);
}

TEST(Strings, GetBytesUsesTheLossByteOrStops) {
  // The literal is split because b is a hexadecimal digit: written together, \xACb would be read
  // as a single escape.
  auto string = adopt(CFStringCreateWithCString(nullptr,
                                                "a\xE2\x82\xAC"
                                                "b",
                                                kCFStringEncodingUTF8));  // a€b
  UInt8 buffer[4] = {};
  CFIndex used = 0;
  // With '?' as the loss byte the euro sign is replaced and counted as converted, giving 3 units
  // and 3 bytes.
  EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(0, 3), kCFStringEncodingASCII, '?', false, buffer, 4, &used), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), used), "a?b");
  // A loss byte of 0 means no replacement: conversion stops before the euro sign, after the one
  // unit "a".
  EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(0, 3), kCFStringEncodingASCII, 0, false, buffer, 4, &used), 1);
  EXPECT_EQ(used, 1);
}

// The range starts inside the string, at 2, but runs to 7 in a string of 3. It is refused as a
// whole and not trimmed to the "c" that does exist.
TEST(Strings, GetBytesOutsideTheStringConvertsNothing) {
  auto string = adopt(CFStringCreateWithCString(nullptr, "abc", kCFStringEncodingUTF8));
  UInt8 buffer[8] = {};
  // The 99 must be overwritten with 0, so a caller that looks only at the byte count sees that
  // nothing was written.
  CFIndex used = 99;
  EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(2, 5), kCFStringEncodingUTF8, 0, false, buffer, 8, &used), 0);
  EXPECT_EQ(used, 0);
}

TEST(Strings, PascalStringsCarryTheirLength) {
  // The first byte is the length, 5, and the text follows it. The literal's own final zero is not
  // part of the Pascal form.
  const unsigned char pascal[] = "\x05Hello";
  auto string = adopt(CFStringCreateWithPascalString(nullptr, pascal, kCFStringEncodingMacRoman));
  EXPECT_TRUE(CFEqual(string, CFSTR("Hello")));
  Str255 out;
  ASSERT_TRUE(CFStringGetPascalString(string, out, sizeof(out), kCFStringEncodingMacRoman));
  // Six bytes are compared: the length byte and five letters.
  EXPECT_EQ(std::memcmp(out, pascal, 6), 0);
  // One byte short of the six needed. The value 9 in front shows that not even the length byte is
  // written on failure.
  unsigned char small[5] = {9, 9, 9, 9, 9};
  EXPECT_FALSE(CFStringGetPascalString(string, small, sizeof(small), kCFStringEncodingMacRoman));
  EXPECT_EQ(small[0], 9);
}

TEST(Strings, EqualityComparesUnitsExactly) {
  EXPECT_TRUE(CFEqual(CFSTR("Account"), CFSTR("Account")));
  EXPECT_FALSE(CFEqual(CFSTR("Account"), CFSTR("account")));
  // A trailing space counts, as case does in the line before.
  EXPECT_FALSE(CFEqual(CFSTR("Account"), CFSTR("Account ")));
}

TEST(Strings, CompareOrdersAndHonoursItsOptions) {
  // Without options units are compared by value: 'A' is 0x41 and 'a' is 0x61, so capitals come
  // first, and '9' is above '1', so file9 follows file10. Comparing numerically reads the digits
  // as numbers, so 9 is less than 10, and 010 equals 10.
  struct Case {
    CFStringRef a, b;
    CFOptionFlags options;
    CFComparisonResult expected;
  } const cases[] = {
      {CFSTR("abc"), CFSTR("abc"), 0, kCFCompareEqualTo},
      {CFSTR("abc"), CFSTR("abd"), 0, kCFCompareLessThan},
      {CFSTR("abc"), CFSTR("ab"), 0, kCFCompareGreaterThan},
      {CFSTR("ABC"), CFSTR("abc"), 0, kCFCompareLessThan},
      {CFSTR("ABC"), CFSTR("abc"), kCFCompareCaseInsensitive, kCFCompareEqualTo},
      {CFSTR("file9"), CFSTR("file10"), 0, kCFCompareGreaterThan},
      {CFSTR("file9"), CFSTR("file10"), kCFCompareNumerically, kCFCompareLessThan},
      {CFSTR("file010"), CFSTR("file10"), kCFCompareNumerically, kCFCompareEqualTo},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CFStringCompare(c.a, c.b, c.options), c.expected) << toUTF8(c.a) << " vs " << toUTF8(c.b);
}

TEST(Strings, PrefixAndSuffix) {
  EXPECT_TRUE(CFStringHasPrefix(CFSTR("com.orvan.Act.On"), CFSTR("com.orvan.")));
  // The prefix is longer than the string and begins with all of it. The answer must be no, without
  // comparing beyond the string's end.
  EXPECT_FALSE(CFStringHasPrefix(CFSTR("com"), CFSTR("com.orvan.")));
  EXPECT_TRUE(CFStringHasSuffix(CFSTR("image.gif"), CFSTR(".gif")));
  EXPECT_FALSE(CFStringHasSuffix(CFSTR("gif"), CFSTR(".gif")));
}

TEST(Strings, MutableStringsAppendAndImmutableOnesDoNot) {
  // A maximum length of 0 sets no limit, so the appends below have room to grow the string.
  auto mutableString = adopt(CFStringCreateMutable(nullptr, 0));
  CFStringAppend(mutableString, CFSTR("Tally"));
  // The appended bytes are decoded with the encoding given: 0x8E becomes é, which the next line
  // sees as C3 A9.
  CFStringAppendCString(mutableString, "dex \x8E", kCFStringEncodingMacRoman);
  EXPECT_EQ(toUTF8(mutableString), "Tallydex \xC3\xA9");
  auto fixed = adopt(CFStringCreateWithCString(nullptr, "fixed", kCFStringEncodingUTF8));
  // The cast gets an immutable string past the compiler, so the refusal has to come from a check
  // at run time. The string must keep its text.
  CFStringAppend(reinterpret_cast<CFMutableStringRef>(const_cast<__CFString*>(fixed.get())), CFSTR("!"));
  EXPECT_EQ(toUTF8(fixed), "fixed");
}

TEST(Strings, CopyOfAMutableStringDoesNotFollowIt) {
  auto mutableString = adopt(CFStringCreateMutableCopy(nullptr, 0, CFSTR("before")));
  // A copy that merely retained its source would change with the append that follows, so the text
  // has to be fixed at this point.
  auto copy = adopt(CFStringCreateCopy(nullptr, mutableString));
  CFStringAppend(mutableString, CFSTR(" after"));
  EXPECT_EQ(toUTF8(copy), "before");
}

// A direct pointer is offered only if the stored text can serve as it is. Callers must expect
// null, as for é here, and fall back to CFStringGetCString.
TEST(Strings, CStringPtrIsTheTextWhenAtHand) {
  EXPECT_STREQ(CFStringGetCStringPtr(CFSTR("ascii"), kCFStringEncodingMacRoman), "ascii");
  auto unicode = adopt(CFStringCreateWithCString(nullptr, "\xC3\xA9", kCFStringEncodingUTF8));
  EXPECT_EQ(CFStringGetCStringPtr(unicode, kCFStringEncodingMacRoman), nullptr);
}

// The size is the worst case per UTF-16 unit: 1 byte in Mac Roman, 3 in UTF-8, 2 in UTF-16. It
// leaves out the terminator, so a caller who wants a C string adds one.
TEST(Strings, MaximumSizeForEncoding) {
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, kCFStringEncodingMacRoman), 10);
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, kCFStringEncodingUTF8), 30);
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, kCFStringEncodingUTF16), 20);
}

TEST(Strings, NullIsRefusedWithoutHarm) {
  char buffer[4] = "abc";
  EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingUTF8), nullptr);
  EXPECT_EQ(CFStringCreateWithPascalString(nullptr, nullptr, kCFStringEncodingMacRoman), nullptr);
  EXPECT_EQ(CFStringGetLength(nullptr), 0);
  EXPECT_EQ(CFStringGetCharacterAtIndex(nullptr, 0), 0);
  EXPECT_FALSE(CFStringGetCString(nullptr, buffer, sizeof(buffer), kCFStringEncodingUTF8));
  EXPECT_STREQ(buffer, "abc");
  EXPECT_FALSE(CFStringGetCString(CFSTR("x"), nullptr, 4, kCFStringEncodingUTF8));
  EXPECT_EQ(CFStringCreateCopy(nullptr, nullptr), nullptr);
  // There is no result to check; the test passes here by carrying on.
  CFStringAppend(nullptr, CFSTR("x"));
  EXPECT_FALSE(CFStringHasPrefix(nullptr, CFSTR("x")));
  EXPECT_EQ(CFStringCreateWithFormat(nullptr, nullptr, nullptr), nullptr);
  // A number is not a string, and is not read as one.
  SInt32 one = 1;
  auto number = adopt(CFNumberCreate(nullptr, kCFNumberSInt32Type, &one));
  // The cast hides the type from the compiler, so the length call must look at the object's real
  // type before reading it as a string.
  EXPECT_EQ(CFStringGetLength(reinterpret_cast<CFStringRef>(number.get())), 0);
}

TEST(StringFormat, ConversionsAndWidths) {
  struct Case {
    CFStringRef string;
    const char* expected;
  };
  SInt32 five = 5;
  auto number = adopt(CFNumberCreate(nullptr, kCFNumberSInt32Type, &five));
  // Takes ownership of each created string. The cases below hold plain references, so s1 to s8
  // must live until the loop has ended.
  auto formatted = [](CFStringRef string) { return adopt(string); };
  auto s1 =
      formatted(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%d|%i|%u|%x|%X"), -7, 42, 3000000000u, 255, 255));
  auto s2 = formatted(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%ld|%lu|%lx"), -1L, 7UL, 4096UL));
  // Width 5 around "42" in three ways: three spaces before, three spaces after, and three zeros
  // before.
  auto s3 = formatted(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("[%5d][%-5d][%05d]"), 42, 42, 42));
  auto s4 = formatted(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%s and %c, 100%%"), "text", 'x'));
  auto s5 = formatted(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@ = %@"), CFSTR("key"), number.get()));
  // Width works for objects as for C strings: "right" has 5 units, so %8@ puts three spaces before
  // it.
  auto s6 = formatted(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("[%8@][%-4s]"), CFSTR("right"), "l"));
  auto s7 = formatted(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%s"), "caf\x8E"));
  // A null object and a null C string are both written as (null) and not followed.
  auto s8 = formatted(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@|%s"), nullptr, nullptr));
  const Case cases[] = {
      {s1, "-7|42|3000000000|ff|FF"},
      {s2, "-1|7|1000"},
      {s3, "[   42][42   ][00042]"},
      {s4, "text and x, 100%"},
      {s5, "key = 5"},
      {s6, "[   right][l   ]"},
      {s7, "caf\xC3\xA9"},  // %s bytes are in the system encoding
      {s8, "(null)|(null)"},
  };
  for (const Case& c : cases) EXPECT_EQ(toUTF8(c.string), c.expected);
}

// Short results are made in a buffer of their own and long ones on the heap: a text that outgrows the
// buffer part-way keeps everything written before and after.
TEST(StringFormat, TextThatOutgrowsItsFirstBufferKeepsEveryUnitInOrder) {
  struct Case {
    size_t first, second;
  };
  // A result has first + second + 4 units, for the marks and the 7: the pairs give 24 units at the
  // smallest and 4004 at the largest. In 256 and 0 the second text is empty, and in 1000 and 3000
  // each text is long by itself.
  const Case cases[] = {{10, 10}, {250, 10}, {255, 1}, {256, 0}, {200, 200}, {1000, 3000}};
  for (const Case& c : cases) {
    std::string first, second;
    // The alphabet repeats in small letters here and in capitals below, so a lost, doubled or
    // swapped stretch changes the text.
    for (size_t i = 0; i < c.first; ++i) first += static_cast<char>('a' + i % 26);
    for (size_t i = 0; i < c.second; ++i) second += static_cast<char>('A' + i % 26);
    auto a = adopt(CFStringCreateWithCString(nullptr, first.c_str(), kCFStringEncodingUTF8));
    auto b = adopt(CFStringCreateWithCString(nullptr, second.c_str(), kCFStringEncodingUTF8));
    auto joined = adopt(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("<%@/%@>%d"), a.get(), b.get(), 7));
    ASSERT_TRUE(joined) << c.first << "+" << c.second;
    EXPECT_EQ(platform::cf::toUTF8(joined.get()), "<" + first + "/" + second + ">7") << c.first << "+" << c.second;
  }
}

// A width or precision past 4096 (from a damaged strings table, say) is cut to 4096 rather than overflowing
// the number or padding to gigabytes.
// Short strings are copied in pieces of a fixed size that overlap; every length must come out whole,
// made directly and pieced together by a format, with no unit of a neighbour in it.
TEST(StringFormat, StringsOfEveryShortLengthKeepEveryUnit) {
  std::u16string source;
  // Each round of 26 letters is raised by 0x100, so index 0 is 0x41, index 26 is 0x141 and index
  // 52 is 0x241. No unit occurs twice, and a copy that slips by any distance shows.
  for (size_t i = 0; i < 80; ++i) source += static_cast<char16_t>(u'A' + i % 26 + (i / 26) * 0x100);
  for (size_t length = 0; length <= 70; ++length) {
    // Starting at index 1 leaves a neighbour on both sides. Even the longest text, 70 units, ends
    // at index 70 of 79, so a unit taken from before or after would be seen.
    const std::u16string expected = source.substr(1, length);
    auto made = adopt(CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(source.data() + 1),
                                                   static_cast<CFIndex>(length)));
    ASSERT_EQ(unitsOf(made.get()), expected) << length << " units";
    // Using the text twice places the second copy at a different offset for each length. At length
    // 0 the result is just the bar.
    auto joined = adopt(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@|%@"), made.get(), made.get()));
    EXPECT_EQ(unitsOf(joined.get()), expected + u"|" + expected) << length << " units";
  }
}

TEST(StringFormat, HugeWidthsAndPrecisionsAreCutTo4096) {
  struct Case {
    const char* what;
    CFStringRef string;
    CFIndex length;
  };
  auto formatted = [](CFStringRef string) { return adopt(string); };
  // The number is too large for an int, so the digits cannot simply be summed into one.
  auto digits = formatted(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%99999999999999999999d"), 7));
  // INT_MIN has no positive counterpart in an int: its size, 2147483648, is one more than INT_MAX.
  // Turning it into a width must avoid a plain negation.
  auto star = formatted(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%*d"), INT_MIN, 7));
  auto object = formatted(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%2000000000@"), CFSTR("x")));
  // For an integer the precision is a least number of digits, filled with leading zeros.
  auto precision = formatted(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%.99999999999999d"), 7));
  const Case cases[] = {
      {"digits", digits, 4096}, {"a negative star", star, 4096}, {"%@", object, 4096}, {"precision", precision, 4096}};
  for (const Case& c : cases) {
    ASSERT_TRUE(c.string) << c.what;
    EXPECT_EQ(CFStringGetLength(c.string), c.length) << c.what;
  }
  // The default is to pad on the left, so the digit is the last of the 4096 units.
  EXPECT_EQ(CFStringGetCharacterAtIndex(digits, 4095), '7');
  EXPECT_EQ(CFStringGetCharacterAtIndex(star, 0), '7') << "a negative width pads on the right";
}

TEST(StringFormat, NonASCIIFormatTextIsKept) {
  auto string = adopt(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("r\xC3\xA9sum\xC3\xA9 %d"), 1));
  EXPECT_EQ(toUTF8(string), "r\xC3\xA9sum\xC3\xA9 1");
}

TEST(ConstantStrings, SameTextIsOneObjectAndAnAddressReusedForOtherTextIsNot) {
  // Text at one address that changes stands for a library unloaded and another loaded in its place.
  char literal[] = "constant-one";
  CFStringRef first = __CFStringMakeConstantString(literal);
  EXPECT_EQ(__CFStringMakeConstantString(literal), first);
  const std::string copy = literal;
  // The same text at another address gives the same object, so the text decides and not the
  // pointer.
  EXPECT_EQ(__CFStringMakeConstantString(copy.c_str()), first);
  // Both texts have 12 letters, so copying the array's 13 bytes replaces the text and its zero
  // exactly.
  std::memcpy(literal, "constant-two", sizeof(literal));
  CFStringRef second = __CFStringMakeConstantString(literal);
  EXPECT_NE(second, first);
  EXPECT_EQ(toUTF8(second), "constant-two");
  // The first object keeps its text after the array it was made from has changed, so it cannot be
  // pointing into that array.
  EXPECT_EQ(toUTF8(first), "constant-one");
  std::memcpy(literal, "constant-one", sizeof(literal));
  // Restoring the text finds the first object again: making the second did not displace it.
  EXPECT_EQ(__CFStringMakeConstantString(literal), first);
}
