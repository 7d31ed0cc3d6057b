// Creating, reading, converting and comparing strings.
#include <cstring>
#include <map>
#include <unordered_map>

#include "CoreFoundation/encodings.h"
#include "CoreFoundation/string_object.h"

using platform::cf::stringFrom;
using platform::cf::StringObject;

namespace {

// Constant strings by their C text; never destroyed, since constants outlive everything.
std::map<std::string, StringObject*>& constantStrings() {
  // The pointer is set up on the first call and the map is left on the heap, so it can still be
  // used while static objects are being torn down at exit.
  static auto* table = new std::map<std::string, StringObject*>;
  return *table;
}

// Decodes first and makes the string only when that succeeds, so bytes that do not decode give
// NULL. The string gets its own copy of the units but keeps none of the bytes, so
// CFStringGetCStringPtr has nothing to hand out for it.
CFStringRef createFromBytes(const UInt8* bytes, size_t length, CFStringEncoding encoding) {
  std::u16string units;
  if (!platform::cf::decodeBytes(bytes, length, encoding, &units)) return nullptr;
  return platform::cf::makeString(std::move(units));
}

// Units of the string in the range, or false when the range does not lie within it.
bool unitsInRange(const StringObject* string, CFRange range, const char16_t** start) {
  CFIndex length = static_cast<CFIndex>(string->units().size());
  // The last test subtracts rather than adding location and length, whose sum could overflow. With
  // 5 units, location 3 and length 3 fail because 3 > 5 - 3, while location 5 with length 0 passes
  // as an empty range at the end.
  if (range.location < 0 || range.length < 0 || range.location > length || range.length > length - range.location)
    return false;
  *start = string->units().data() + range.location;
  return true;
}

// Folds one unit to lower case: 'A' (0x41) becomes 0x61 and 0xC9 becomes 0xE9. Units outside ASCII
// and Latin-1 capitals come back unchanged, so Greek or Cyrillic letters still differ by case.
char16_t foldCase(char16_t unit) {
  if (unit >= 'A' && unit <= 'Z') return unit + ('a' - 'A');
  // Latin-1 capitals, except the multiplication sign.
  if (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7) return unit + 0x20;
  return unit;
}

bool isDigit(char16_t unit) { return unit >= '0' && unit <= '9'; }

// The constant strings' entries by the address of the literal they were asked for with, which is
// what a caller asks with again. An address is only a hint: the text is compared before it counts,
// since a library unloaded and another loaded may put a different literal at the same address.
using ConstantEntry = std::pair<const std::string, StringObject*>;
// The values point at entries inside constantStrings, which stay where they are as a std::map
// grows. Erasing an entry there would leave dangling pointers here.
std::unordered_map<const char*, const ConstantEntry*>& constantsByAddress() {
  static auto* table = new std::unordered_map<const char*, const ConstantEntry*>;
  return *table;
}

}  // namespace

extern "C" {

CFTypeID CFStringGetTypeID(void) {
  // Registered on the first call and the same from then on. The StringObject constructor calls
  // this, so making the first string is enough to register the type.
  static CFTypeID type = platform::objects::registerType("CFString");
  return type;
}

// Gives one object per distinct text, however many addresses the text is asked for from. The
// lookups run from cheapest to dearest: the last entry, the address, the text, and only then a new
// string.
CFStringRef __CFStringMakeConstantString(const char* cStr) {
  if (!cStr) return nullptr;
  // A loop asks for the same literal over and over, so the one asked for last is tried first.
  static const ConstantEntry* last = nullptr;
  if (last && std::strcmp(last->first.c_str(), cStr) == 0) return platform::objects::refFrom<CFStringRef>(last->second);
  auto hint = constantsByAddress().find(cStr);
  if (hint != constantsByAddress().end() && std::strcmp(hint->second->first.c_str(), cStr) == 0) {
    last = hint->second;
    return platform::objects::refFrom<CFStringRef>(last->second);
  }
  auto found = constantStrings().find(cStr);
  if (found != constantStrings().end()) {
    // Known text at a new address: the address is remembered for next time, and a stale hint for
    // the same address is overwritten.
    last = constantsByAddress()[cStr] = &*found;
    return platform::objects::refFrom<CFStringRef>(found->second);
  }
  // Source text is UTF-8; a literal that is not (bytes written as escapes) is taken as Mac Roman.
  std::u16string units;
  size_t length = std::strlen(cStr);
  CFStringEncoding encoding = kCFStringEncodingUTF8;
  if (!platform::cf::decodeBytes(reinterpret_cast<const UInt8*>(cStr), length, encoding, &units)) {
    encoding = kCFStringEncodingMacRoman;
    platform::cf::decodeBytes(reinterpret_cast<const UInt8*>(cStr), length, encoding, &units);
  }
  // Keeping the literal's bytes lets CFStringGetCStringPtr answer for constants. A pure ASCII
  // literal kept as UTF-8 is also handed out when Mac Roman or ASCII is asked for.
  StringObject* string = platform::cf::makeStringKeepingBytes(std::move(units), cStr, encoding);
  // The tables hold plain pointers, so the object must not go away when a caller releases it.
  string->makeImmortal();
  last = constantsByAddress()[cStr] = &*constantStrings().emplace(cStr, string).first;
  return platform::objects::refFrom<CFStringRef>(string);
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding) {
  if (!cStr) return nullptr;
  size_t length = std::strlen(cStr);
  if (encoding == kCFStringEncodingUTF16 || encoding == kCFStringEncodingUTF16BE ||
      encoding == kCFStringEncodingUTF16LE)
    return createFromBytes(reinterpret_cast<const UInt8*>(cStr), length, encoding);
  std::u16string units;
  if (!platform::cf::decodeBytes(reinterpret_cast<const UInt8*>(cStr), length, encoding, &units)) return nullptr;
  // The string owns a copy of the bytes, so the caller may free cStr at once and
  // CFStringGetCStringPtr can still return the text.
  return platform::objects::refFrom<CFStringRef>(
      platform::cf::makeStringKeepingBytes(std::move(units), std::string(cStr, length), encoding));
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean) {
  // A null pointer is accepted only with a count of zero. Negative counts are refused before the
  // cast to size_t, which would turn them into huge lengths.
  if ((!bytes && numBytes != 0) || numBytes < 0) return nullptr;
  return createFromBytes(bytes, static_cast<size_t>(numBytes), encoding);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
  if ((!chars && numChars != 0) || numChars < 0) return nullptr;
  return platform::cf::makeString(std::u16string_view(reinterpret_cast<const char16_t*>(chars), numChars));
}

CFStringRef CFStringCreateWithPascalString(CFAllocatorRef, ConstStr255Param pStr, CFStringEncoding encoding) {
  if (!pStr) return nullptr;
  // The first byte is the length, 0 to 255, and the text follows with no terminator: 3, 'a', 'b',
  // 'c' gives "abc".
  return createFromBytes(pStr + 1, pStr[0], encoding);
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef theString) {
  StringObject* string = stringFrom(theString);
  if (!string) return nullptr;
  // An immutable string can stand for its own copy, so it gains a reference instead. Either way
  // the caller has one reference to release. A mutable string is copied, so later appends do not
  // show in the result.
  if (!string->isMutable()) {
    string->retain();
    return theString;
  }
  return platform::cf::makeString(string->units());
}

// The length argument is ignored: the string starts empty and no limit is put on its growth.
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex) { return platform::cf::makeMutableString({}); }

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef theString) {
  StringObject* string = stringFrom(theString);
  if (!string) return nullptr;
  return platform::cf::makeMutableString(string->units());
}

// Nothing reports a refusal: a NULL or non-string argument, or an immutable target, leaves
// everything as it was.
void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString) {
  StringObject* string = stringFrom(theString);
  StringObject* more = stringFrom(appendedString);
  if (!string || !more) return;
  const std::u16string units(more->units());  // the string may be appended to itself
  string->append(units);
}

void CFStringAppendCString(CFMutableStringRef theString, const char* cStr, CFStringEncoding encoding) {
  StringObject* string = stringFrom(theString);
  if (!string || !cStr) return;
  std::u16string units;
  // The text is decoded whole before the append, so bytes that do not decode add nothing.
  if (platform::cf::decodeBytes(reinterpret_cast<const UInt8*>(cStr), std::strlen(cStr), encoding, &units))
    string->append(units);
}

// Counts UTF-16 units, not characters: U+1F600 is a surrogate pair and counts as 2.
CFIndex CFStringGetLength(CFStringRef theString) {
  StringObject* string = stringFrom(theString);
  return string ? static_cast<CFIndex>(string->units().size()) : 0;
}

// A bad index gives 0, which cannot be told from a real zero unit in the string.
UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx) {
  StringObject* string = stringFrom(theString);
  if (!string || idx < 0 || idx >= static_cast<CFIndex>(string->units().size())) return 0;
  return string->units()[idx];
}

// The buffer must have room for range.length units; no terminator is written. A range outside the
// string copies nothing.
void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer) {
  StringObject* string = stringFrom(theString);
  const char16_t* start = nullptr;
  if (!string || !buffer || !unitsInRange(string, range, &start)) return;
  std::memcpy(buffer, start, range.length * sizeof(UniChar));
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
  StringObject* string = stringFrom(theString);
  if (!string || !buffer || bufferSize <= 0) return false;
  const std::u16string_view units = string->units();
  // Measured first, so that a string that does not fit leaves the buffer as it was.
  size_t needed = 0;
  // With no buffer the call only measures. A count short of the whole string means some unit has
  // no form in this encoding, and the conversion is refused rather than cut short.
  if (platform::cf::encodeUnits(units.data(), units.size(), encoding, 0, false, nullptr, 0, &needed) != units.size())
    return false;
  // One more byte is for the terminator: "abc" needs a bufferSize of at least 4.
  if (needed + 1 > static_cast<size_t>(bufferSize)) return false;
  platform::cf::encodeUnits(units.data(), units.size(), encoding, 0, false, reinterpret_cast<UInt8*>(buffer), needed,
                            &needed);
  buffer[needed] = '\0';
  return true;
}

Boolean CFStringGetPascalString(CFStringRef theString, StringPtr buffer, CFIndex bufferSize,
                                CFStringEncoding encoding) {
  StringObject* string = stringFrom(theString);
  if (!string || !buffer || bufferSize <= 0) return false;
  const std::u16string_view units = string->units();
  size_t needed = 0;
  if (platform::cf::encodeUnits(units.data(), units.size(), encoding, 0, false, nullptr, 0, &needed) != units.size())
    return false;
  // The length has to fit in the one byte in front of the text, hence the limit of 255 whatever
  // the buffer size.
  if (needed > 255 || needed + 1 > static_cast<size_t>(bufferSize)) return false;
  platform::cf::encodeUnits(units.data(), units.size(), encoding, 0, false, buffer + 1, needed, &needed);
  buffer[0] = static_cast<unsigned char>(needed);
  return true;
}

const char* CFStringGetCStringPtr(CFStringRef theString, CFStringEncoding encoding) {
  StringObject* string = stringFrom(theString);
  return string ? string->keptBytes(encoding) : nullptr;
}

// Unlike CFStringGetCString, this may stop part way. It returns the units converted, while
// usedBufLen gets the bytes, so a caller can go on from range.location plus the result.
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen) {
  StringObject* string = stringFrom(theString);
  const char16_t* start = nullptr;
  if (!string || !unitsInRange(string, range, &start) || (buffer && maxBufLen < 0)) {
    if (usedBufLen) *usedBufLen = 0;
    return 0;
  }
  size_t used = 0;
  // A null buffer asks for the size only, and maxBufLen is then ignored.
  size_t converted = platform::cf::encodeUnits(start, range.length, encoding, lossByte, isExternalRepresentation,
                                               buffer, buffer ? maxBufLen : 0, &used);
  if (usedBufLen) *usedBufLen = static_cast<CFIndex>(used);
  return static_cast<CFIndex>(converted);
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
  if (length < 0) return kCFNotFound;
  switch (encoding) {
    case kCFStringEncodingUTF8:
      // A single unit takes at most 3 bytes; a surrogate pair takes 4 for its two units, which is
      // still within the bound. Room for a terminator is not included.
      return length * 3;
    case kCFStringEncodingUTF16:
    case kCFStringEncodingUTF16BE:
    case kCFStringEncodingUTF16LE:
      return length * 2;
    default:
      return platform::cf::isSupportedEncoding(encoding) ? length : CFIndex(kCFNotFound);
  }
}

CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2, CFOptionFlags compareOptions) {
  StringObject* first = stringFrom(theString1);
  StringObject* second = stringFrom(theString2);
  // NULL sorts before every string, so that a comparison never fails.
  if (!first || !second) {
    // Equal here means both are null, since at least one is; an object of another type counts as
    // NULL too.
    if (first == second) return kCFCompareEqualTo;
    return first ? kCFCompareGreaterThan : kCFCompareLessThan;
  }
  const std::u16string_view a = first->units();
  const std::u16string_view b = second->units();
  bool caseless = compareOptions & kCFCompareCaseInsensitive;
  bool numeric = compareOptions & kCFCompareNumerically;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // The two indexes move separately because runs of equal value can differ in length: "007" and
    // "7" leave i at 3 and j at 1, and the comparison goes on from there.
    if (numeric && isDigit(a[i]) && isDigit(b[j])) {
      // Runs of digits compare by value: leading zeros skipped, then the longer run is larger.
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      size_t endA = i, endB = j;
      while (endA < a.size() && isDigit(a[endA])) ++endA;
      while (endB < b.size() && isDigit(b[endB])) ++endB;
      // With leading zeros gone, "10" against "9" is 2 digits against 1, so "10" is larger. A run
      // of zeros only has length 0 and equals any other such run.
      if (endA - i != endB - j) return endA - i < endB - j ? kCFCompareLessThan : kCFCompareGreaterThan;
      // Runs of equal length are decided by the first digit that differs. No number is built, so a
      // run of any length compares without overflow.
      for (; i < endA; ++i, ++j) {
        if (a[i] != b[j]) return a[i] < b[j] ? kCFCompareLessThan : kCFCompareGreaterThan;
      }
      continue;
    }
    char16_t x = caseless ? foldCase(a[i]) : a[i];
    char16_t y = caseless ? foldCase(b[j]) : b[j];
    // Order is by unit value, not by language: 'a' (0x61) sorts after 'B' (0x42), but before it
    // when case is ignored, as 'B' folds to 0x62.
    if (x != y) return x < y ? kCFCompareLessThan : kCFCompareGreaterThan;
    ++i;
    ++j;
  }
  // Everything so far was equal, so the string with units left is the greater: "abc" comes after
  // "ab".
  if (i < a.size()) return kCFCompareGreaterThan;
  if (j < b.size()) return kCFCompareLessThan;
  return kCFCompareEqualTo;
}

Boolean CFStringHasPrefix(CFStringRef theString, CFStringRef prefix) {
  StringObject* string = stringFrom(theString);
  StringObject* start = stringFrom(prefix);
  if (!string || !start) return false;
  // The compare cuts its range to the units there are, so a prefix longer than the string simply
  // differs. An empty prefix matches every string.
  return string->units().compare(0, start->units().size(), start->units()) == 0;
}

Boolean CFStringHasSuffix(CFStringRef theString, CFStringRef suffix) {
  StringObject* string = stringFrom(theString);
  StringObject* end = stringFrom(suffix);
  if (!string || !end) return false;
  const std::u16string_view units = string->units();
  size_t size = end->units().size();
  // The size test must come first: for a longer suffix the subtraction would wrap and compare
  // would throw for a position past the end.
  return units.size() >= size && units.compare(units.size() - size, size, end->units()) == 0;
}

CFStringEncoding CFStringGetSystemEncoding(void) { return kCFStringEncodingMacRoman; }

}  // extern "C"
