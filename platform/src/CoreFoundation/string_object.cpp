#include "CoreFoundation/string_object.h"

#include "CoreFoundation/encodings.h"

namespace platform::cf {

StringObject::StringObject(std::u16string units, bool isMutable)
    : Object(CFStringGetTypeID()), mutable_(isMutable), units_(std::move(units)) {}

bool StringObject::equals(const Object& other) const {
  return units_ == static_cast<const StringObject&>(other).units_;
}

CFHashCode StringObject::hash() const {
  CFHashCode value = 14695981039346656037ul;
  for (char16_t unit : units_) value = (value ^ unit) * 1099511628211ul;
  return value;
}

std::string StringObject::describe() const { return utf8FromUnits(units_); }

void StringObject::append(const std::u16string& more) {
  if (!mutable_) return;
  units_ += more;
  keepsBytes_ = false;
}

namespace {

// Most strings never keep bytes, so those that do are of their own kind and the rest stay small.
class BytesKeepingString : public StringObject {
 public:
  BytesKeepingString(std::u16string units, std::string bytes, CFStringEncoding encoding)
      : StringObject(std::move(units), false), bytes_(std::move(bytes)), encoding_(encoding) {
    keepsBytes_ = true;
  }
  std::string bytes_;
  CFStringEncoding encoding_;
};

}  // namespace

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
  for (char16_t unit : units_) ascii = ascii && unit < 0x80 && unit != 0;
  bool byteEncoding = encoding == kCFStringEncodingMacRoman || encoding == kCFStringEncodingASCII ||
                      encoding == kCFStringEncodingISOLatin1 || encoding == kCFStringEncodingUTF8;
  bool keptByteEncoding = keptEncoding == kCFStringEncodingMacRoman || keptEncoding == kCFStringEncodingASCII ||
                          keptEncoding == kCFStringEncodingISOLatin1 || keptEncoding == kCFStringEncodingUTF8;
  return ascii && byteEncoding && keptByteEncoding ? kept->bytes_.c_str() : nullptr;
}

StringObject* stringFrom(CFTypeRef cf) { return internal::objectAs<StringObject>(cf, CFStringGetTypeID()); }

CFStringRef makeString(std::u16string units) {
  return internal::refFrom<CFStringRef>(new StringObject(std::move(units), false));
}

CFMutableStringRef makeMutableString(std::u16string units) {
  return internal::refFrom<CFMutableStringRef>(new StringObject(std::move(units), true));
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

std::string utf8FromUnits(const std::u16string& units) {
  std::string text(units.size() * 3, '\0');
  size_t used = 0;
  encodeUnits(units.data(), units.size(), kCFStringEncodingUTF8, '?', false, reinterpret_cast<UInt8*>(text.data()),
              text.size(), &used);
  text.resize(used);
  return text;
}

}  // namespace platform::cf
