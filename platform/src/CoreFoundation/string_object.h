// The object behind a CFStringRef: UTF-16 units, as the platform's strings hold them.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "objects/object.h"

namespace platform::cf {

class StringObject : public objects::Object {
 public:
  bool equals(const Object& other) const override;
  CFHashCode hash() const override { return hash_; }
  std::string describe() const override;

  std::u16string_view units() const { return std::u16string_view(data_, length_); }
  bool isMutable() const { return mutable_; }
  // Only mutable strings change; anything kept about their bytes goes with the change.
  void append(std::u16string_view more);

  // Bytes kept from creation, handed out by CFStringGetCStringPtr; only strings made by
  // makeStringKeepingBytes have them.
  const char* keptBytes(CFStringEncoding encoding) const;

 protected:
  // The kinds hold their units themselves and tell where they are with setUnits.
  StringObject(bool isMutable, bool keepsBytes);
  // Where the units are now, and their hash.
  void setUnits(const char16_t* data, size_t length, UInt32 hash);

 private:
  // The flags and the hash come first, to sit in the base's padding: a cache holds many thousand
  // small strings. The hash is worked out whenever the units are set, since a string used as a key
  // is hashed at every lookup.
  bool mutable_;
  bool keepsBytes_;
  UInt32 hash_ = 0;
  const char16_t* data_ = nullptr;
  size_t length_ = 0;
};

// A new immutable string that also keeps the bytes it was made from, in their encoding.
StringObject* makeStringKeepingBytes(std::u16string units, std::string bytes, CFStringEncoding encoding);

// The string behind a CFStringRef, or nullptr for NULL or another type.
StringObject* stringFrom(CFTypeRef cf);
// A new string the caller releases. An immutable string holds its units in the same block as itself.
CFStringRef makeString(std::u16string_view units);
CFMutableStringRef makeMutableString(std::u16string_view units);
// Copies count units that do not overlap. Most strings are names of a few dozen units, made by the
// hundred thousand in a walk, and for those a call of the library's general copy costs more than the
// copy: up to 32 units go as two copies of a fixed size that overlap in the middle.
inline void copyUnits(char16_t* to, const char16_t* from, size_t count) {
  const size_t bytes = count * sizeof(char16_t);
  auto twoOf = [&](auto size) {
    std::memcpy(to, from, size);
    std::memcpy(reinterpret_cast<char*>(to) + bytes - size, reinterpret_cast<const char*>(from) + bytes - size, size);
  };
  if (bytes > 64) {
    std::memcpy(to, from, bytes);
  } else if (bytes >= 32) {
    twoOf(std::integral_constant<size_t, 32>());
  } else if (bytes >= 16) {
    twoOf(std::integral_constant<size_t, 16>());
  } else if (bytes >= 8) {
    twoOf(std::integral_constant<size_t, 8>());
  } else if (bytes >= 4) {
    twoOf(std::integral_constant<size_t, 4>());
  } else if (bytes == 2) {
    to[0] = from[0];
  }
}

// UTF-16 units of UTF-8 text that is known to be valid; invalid sequences become U+FFFD.
std::u16string unitsFromUTF8(std::string_view utf8);
std::string utf8FromUnits(std::u16string_view units);

}  // namespace platform::cf
