// The object behind a CFStringRef: UTF-16 units, as the platform's strings hold them.
#pragma once

#include <string>

#include "internal/object.h"

namespace platform::cf {

class StringObject : public internal::Object {
 public:
  StringObject(std::u16string units, bool isMutable);

  bool equals(const Object& other) const override;
  CFHashCode hash() const override;
  std::string describe() const override;

  const std::u16string& units() const { return units_; }
  bool isMutable() const { return mutable_; }
  // Only mutable strings change; anything kept about their bytes goes with the change.
  void append(const std::u16string& more);

  // Bytes kept from creation, handed out by CFStringGetCStringPtr; only strings made by
  // makeStringKeepingBytes have them.
  const char* keptBytes(CFStringEncoding encoding) const;

 protected:
  // The two flags come first, to sit in the base's padding: a cache holds many thousand small strings.
  bool mutable_;
  bool keepsBytes_ = false;
  std::u16string units_;
};

// A new immutable string that also keeps the bytes it was made from, in their encoding.
StringObject* makeStringKeepingBytes(std::u16string units, std::string bytes, CFStringEncoding encoding);

// The string behind a CFStringRef, or nullptr for NULL or another type.
StringObject* stringFrom(CFTypeRef cf);
// A new string the caller releases.
CFStringRef makeString(std::u16string units);
CFMutableStringRef makeMutableString(std::u16string units);
// UTF-16 units of UTF-8 text that is known to be valid; invalid sequences become U+FFFD.
std::u16string unitsFromUTF8(std::string_view utf8);
std::string utf8FromUnits(const std::u16string& units);

}  // namespace platform::cf
