// UUIDs: sixteen bytes, written in the 8-4-4-4-12 hexadecimal form.
#include <array>
#include <cstdio>
#include <cstring>
#include <map>

#include "internal/cf_util.h"
#include "objects/object.h"

namespace {

using platform::objects::Object;
using Bytes = std::array<UInt8, 16>;

// Keeps a UUID as sixteen bytes in written order and converts between bytes, text and objects.
// Text comes in through parse, which is strict about its form, and goes out through describe. The
// Create functions make a new object per call, while the constant function keeps one shared object
// per value in a map that lasts for the life of the process. Equality and hash depend on the bytes
// alone, so a constant and a created UUID with the same bytes are equal.
class UUIDObject : public Object {
 public:
  explicit UUIDObject(const Bytes& bytes) : Object(CFUUIDGetTypeID()), bytes_(bytes) {}

  bool equals(const Object& other) const override { return bytes_ == static_cast<const UUIDObject&>(other).bytes_; }
  CFHashCode hash() const override {
    CFHashCode value = 0;
    // Takes the leading bytes as the hash, as many as a CFHashCode holds. Equal UUIDs agree in
    // them; UUIDs that differ only later on share a hash and are told apart by equals.
    std::memcpy(&value, bytes_.data(), sizeof(value));
    return value;
  }
  std::string describe() const override {
    // 32 digits, 4 dashes and the terminating zero.
    char text[37];
    const Bytes& b = bytes_;
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
  }

  Bytes bytes_;
};

UUIDObject* uuidFrom(CFTypeRef cf) { return platform::objects::objectAs<UUIDObject>(cf, CFUUIDGetTypeID()); }

CFUUIDRef create(const Bytes& bytes) { return platform::objects::refFrom<CFUUIDRef>(new UUIDObject(bytes)); }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool parse(const std::string& text, Bytes* bytes) {
  // The fixed length is what keeps the reads of text[i + 1] below within the text.
  if (text.size() != 36) return false;
  size_t byte = 0;
  for (size_t i = 0; i < text.size();) {
    // The groups before the last have 8, 4, 4 and 4 digits, which puts the dashes at 8, 13, 18 and
    // 23. Each group has an even number of digits, so a pair never straddles a dash.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
      ++i;
      continue;
    }
    // "3F" gives 3 and 15, joined as 0x3F. Small and capital letters are both accepted.
    int high = hexValue(text[i]);
    int low = hexValue(text[i + 1]);
    if (high < 0 || low < 0) return false;
    (*bytes)[byte++] = static_cast<UInt8>(high << 4 | low);
    i += 2;
  }
  return byte == 16;
}

}  // namespace

extern "C" {

CFTypeID CFUUIDGetTypeID(void) {
  static CFTypeID type = platform::objects::registerType("CFUUID");
  return type;
}

CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef, CFStringRef uuidStr) {
  if (!uuidStr || CFGetTypeID(uuidStr) != CFStringGetTypeID()) return nullptr;
  Bytes bytes{};
  if (!parse(platform::cf::toUTF8(uuidStr), &bytes)) return nullptr;
  return create(bytes);
}

CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef, CFUUIDBytes bytes) {
  Bytes copy;
  std::memcpy(copy.data(), &bytes, sizeof(bytes));
  return create(copy);
}

CFUUIDRef CFUUIDCreateWithBytes(CFAllocatorRef, UInt8 byte0, UInt8 byte1, UInt8 byte2, UInt8 byte3, UInt8 byte4,
                                UInt8 byte5, UInt8 byte6, UInt8 byte7, UInt8 byte8, UInt8 byte9, UInt8 byte10,
                                UInt8 byte11, UInt8 byte12, UInt8 byte13, UInt8 byte14, UInt8 byte15) {
  return create({byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7, byte8, byte9, byte10, byte11, byte12, byte13,
                 byte14, byte15});
}

CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef, UInt8 byte0, UInt8 byte1, UInt8 byte2, UInt8 byte3,
                                         UInt8 byte4, UInt8 byte5, UInt8 byte6, UInt8 byte7, UInt8 byte8, UInt8 byte9,
                                         UInt8 byte10, UInt8 byte11, UInt8 byte12, UInt8 byte13, UInt8 byte14,
                                         UInt8 byte15) {
  // Never destroyed: constants outlive every holder, plug-ins unloaded at exit included.
  static auto* constants = new std::map<Bytes, UUIDObject*>;
  Bytes bytes{byte0, byte1, byte2,  byte3,  byte4,  byte5,  byte6,  byte7,
              byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15};
  // Looked up first, so the same bytes give the same object each time.
  auto found = constants->find(bytes);
  if (found == constants->end()) {
    auto* uuid = new UUIDObject(bytes);
    // The map keeps a plain pointer, so a caller's release must not be able to destroy the object.
    uuid->makeImmortal();
    found = constants->emplace(bytes, uuid).first;
  }
  return platform::objects::refFrom<CFUUIDRef>(found->second);
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid) {
  CFUUIDBytes bytes{};
  // Anything that is not a UUID leaves the result as sixteen zero bytes.
  if (UUIDObject* object = uuidFrom(uuid)) std::memcpy(&bytes, object->bytes_.data(), sizeof(bytes));
  return bytes;
}

CFStringRef CFUUIDCreateString(CFAllocatorRef, CFUUIDRef uuid) {
  UUIDObject* object = uuidFrom(uuid);
  // The text is in capitals, so a UUID read from small letters comes back with its case changed.
  return object ? platform::cf::createCFString(object->describe()) : nullptr;
}

}  // extern "C"
