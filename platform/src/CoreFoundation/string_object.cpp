#include "CoreFoundation/string_object.h"

#include <cstring>
#include <new>

#include "CoreFoundation/encodings.h"
#include "internal/small_blocks.h"

namespace platform::cf {
namespace {

// Four units at a time, each step mixed by a multiply: every string made is hashed, and its units are
// seldom more than a few dozen. The last few units are put together in a register rather than copied
// through memory, which the load after the copy would have to wait for.
UInt32 hashUnits(std::u16string_view units) {
  constexpr UInt64 kMultiplier = 0xff51afd7ed558ccdULL;
  constexpr size_t kUnitsPerWord = sizeof(UInt64) / sizeof(char16_t);
  UInt64 value = 0x9e3779b97f4a7c15ULL ^ units.size();
  size_t at = 0;
  for (; at + kUnitsPerWord <= units.size(); at += kUnitsPerWord) {
    UInt64 word;
    std::memcpy(&word, units.data() + at, sizeof(word));
    value = (value ^ word) * kMultiplier;
    value ^= value >> 32;
  }
  if (at < units.size()) {
    UInt64 word = 0;
    for (size_t shift = 0; at < units.size(); ++at, shift += 16) word |= static_cast<UInt64>(units[at]) << shift;
    value = (value ^ word) * kMultiplier;
    value ^= value >> 32;
  }
  return static_cast<UInt32>(value ^ (value >> 29));
}

// The common kind: immutable, its units right after it in the one block it was allocated in, so that
// a string costs one allocation and its units sit where its header is.
class InlineString final : public StringObject {
 public:
  static InlineString* make(std::u16string_view units) {
    void* block = internal::allocateSmallBlock(sizeof(InlineString) + units.size() * sizeof(char16_t));
    return new (block) InlineString(units);
  }
  // The block is larger than the class, so it is given back whole, without a size.
  static void operator delete(void* block) { internal::freeSmallBlock(block); }

 private:
  explicit InlineString(std::u16string_view units) : StringObject(false, false) {
    // Hashed from where the units come from: read back from the copy just written, they would wait
    // for the copy's stores to finish.
    const UInt32 hash = hashUnits(units);
    copyUnits(storage(), units.data(), units.size());
    setUnits(storage(), units.size(), hash);
  }
  char16_t* storage() { return reinterpret_cast<char16_t*>(reinterpret_cast<char*>(this) + sizeof(InlineString)); }
};

// Mutable strings, and strings that keep the bytes they were made from, hold their units apart.
class StoredString : public StringObject {
 public:
  StoredString(std::u16string units, bool isMutable, bool keepsBytes)
      : StringObject(isMutable, keepsBytes), stored_(std::move(units)) {
    setUnits(stored_.data(), stored_.size(), hashUnits(stored_));
  }
  void add(std::u16string_view more) {
    stored_ += more;
    setUnits(stored_.data(), stored_.size(), hashUnits(stored_));
  }

 private:
  std::u16string stored_;
};

class BytesKeepingString final : public StoredString {
 public:
  BytesKeepingString(std::u16string units, std::string bytes, CFStringEncoding encoding)
      : StoredString(std::move(units), false, true), bytes_(std::move(bytes)), encoding_(encoding) {}
  std::string bytes_;
  CFStringEncoding encoding_;
};

bool isByteEncoding(CFStringEncoding encoding) {
  return encoding == kCFStringEncodingMacRoman || encoding == kCFStringEncodingASCII ||
         encoding == kCFStringEncodingISOLatin1 || encoding == kCFStringEncodingUTF8;
}

}  // namespace

StringObject::StringObject(bool isMutable, bool keepsBytes)
    : Object(CFStringGetTypeID()), mutable_(isMutable), keepsBytes_(keepsBytes) {}

void StringObject::setUnits(const char16_t* data, size_t length, UInt32 hash) {
  data_ = data;
  length_ = length;
  hash_ = hash;
}

bool StringObject::equals(const Object& other) const {
  const auto& string = static_cast<const StringObject&>(other);
  return hash_ == string.hash_ && units() == string.units();
}

std::string StringObject::describe() const { return utf8FromUnits(units()); }

void StringObject::append(std::u16string_view more) {
  if (!mutable_) return;
  // Only StoredStrings are mutable.
  static_cast<StoredString*>(this)->add(more);
}

StringObject* makeStringKeepingBytes(std::u16string units, std::string bytes, CFStringEncoding encoding) {
  return new BytesKeepingString(std::move(units), std::move(bytes), encoding);
}

const char* StringObject::keptBytes(CFStringEncoding encoding) const {
  if (!keepsBytes_) return nullptr;
  const auto* kept = static_cast<const BytesKeepingString*>(this);
  const CFStringEncoding keptEncoding = kept->encoding_;
  if (encoding == keptEncoding) return kept->bytes_.c_str();
  // ASCII text is the same bytes in every byte encoding the platform knows.
  bool ascii = true;
  for (char16_t unit : units()) ascii = ascii && unit < 0x80 && unit != 0;
  return ascii && isByteEncoding(encoding) && isByteEncoding(keptEncoding) ? kept->bytes_.c_str() : nullptr;
}

StringObject* stringFrom(CFTypeRef cf) { return objects::objectAs<StringObject>(cf, CFStringGetTypeID()); }

CFStringRef makeString(std::u16string_view units) { return objects::refFrom<CFStringRef>(InlineString::make(units)); }

CFMutableStringRef makeMutableString(std::u16string_view units) {
  return objects::refFrom<CFMutableStringRef>(new StoredString(std::u16string(units), true, false));
}

std::u16string unitsFromUTF8(std::string_view utf8) {
  std::u16string units;
  if (decodeBytes(reinterpret_cast<const UInt8*>(utf8.data()), utf8.size(), kCFStringEncodingUTF8, &units))
    return units;
  // Byte by byte, so that one bad sequence costs one character.
  units.clear();
  for (unsigned char byte : utf8) units.push_back(byte < 0x80 ? char16_t(byte) : char16_t(0xFFFD));
  return units;
}

std::string utf8FromUnits(std::u16string_view units) {
  std::string text(units.size() * 3, '\0');
  size_t used = 0;
  encodeUnits(units.data(), units.size(), kCFStringEncodingUTF8, '?', false, reinterpret_cast<UInt8*>(text.data()),
              text.size(), &used);
  text.resize(used);
  return text;
}

}  // namespace platform::cf
