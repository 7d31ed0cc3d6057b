// Byte buffers.
#include <cstdio>
#include <cstring>
#include <vector>

#include "objects/object.h"

namespace {

using platform::objects::Object;

// Implements CFData on one object type that keeps its bytes in a vector, with a flag saying
// whether they may change. The creating functions copy the caller's bytes in; the others turn the
// reference back into the object through dataFrom and do nothing, or give zero or null, when that
// yields none.
class DataObject : public Object {
 public:
  DataObject(std::vector<UInt8> bytes, bool isMutable)
      : Object(CFDataGetTypeID()), bytes_(std::move(bytes)), mutable_(isMutable) {}

  bool equals(const Object& other) const override { return bytes_ == static_cast<const DataObject&>(other).bytes_; }
  CFHashCode hash() const override {
    // FNV-1a over the bytes, wrapping as unsigned arithmetic does. Like equals, it leaves mutable_
    // out, so mutable and immutable data with the same bytes hash alike.
    CFHashCode value = 14695981039346656037ul;
    for (UInt8 byte : bytes_) value = (value ^ byte) * 1099511628211ul;
    return value;
  }
  std::string describe() const override {
    std::string text = "<";
    char hex[3];
    for (size_t i = 0; i < bytes_.size(); ++i) {
      // A space goes before every fifth byte: 01 02 03 04 05 gives "<01020304 05>".
      if (i > 0 && i % 4 == 0) text += ' ';
      std::snprintf(hex, sizeof(hex), "%02x", bytes_[i]);
      text += hex;
    }
    return text + ">";
  }

  std::vector<UInt8> bytes_;
  bool mutable_;
};

DataObject* dataFrom(CFTypeRef cf) { return platform::objects::objectAs<DataObject>(cf, CFDataGetTypeID()); }

}  // namespace

extern "C" {

CFTypeID CFDataGetTypeID(void) {
  static CFTypeID type = platform::objects::registerType("CFData");
  return type;
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
  if (length < 0 || (!bytes && length > 0)) return nullptr;
  std::vector<UInt8> copy(bytes, bytes + length);
  return platform::objects::refFrom<CFDataRef>(new DataObject(std::move(copy), false));
}

// The capacity is checked for sign and otherwise unused; it neither reserves room nor limits
// growth.
CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex capacity) {
  if (capacity < 0) return nullptr;
  return platform::objects::refFrom<CFMutableDataRef>(new DataObject({}, true));
}

void CFDataAppendBytes(CFMutableDataRef theData, const UInt8* bytes, CFIndex length) {
  DataObject* data = dataFrom(theData);
  if (!data || !data->mutable_ || length <= 0 || !bytes) return;
  data->bytes_.insert(data->bytes_.end(), bytes, bytes + length);
}

CFIndex CFDataGetLength(CFDataRef theData) {
  DataObject* data = dataFrom(theData);
  return data ? static_cast<CFIndex>(data->bytes_.size()) : 0;
}

// Points into the vector, so a later append may leave it dangling.
const UInt8* CFDataGetBytePtr(CFDataRef theData) {
  DataObject* data = dataFrom(theData);
  return data ? data->bytes_.data() : nullptr;
}

void CFDataGetBytes(CFDataRef theData, CFRange range, UInt8* buffer) {
  DataObject* data = dataFrom(theData);
  if (!data || !buffer) return;
  CFIndex length = static_cast<CFIndex>(data->bytes_.size());
  // Subtracting avoids the overflow that location + length could cause. With 10 bytes and location
  // 8, a length of 2 passes and 3 is refused.
  if (range.location < 0 || range.length < 0 || range.location > length || range.length > length - range.location)
    return;
  if (range.length > 0) std::memcpy(buffer, data->bytes_.data() + range.location, range.length);
}

}  // extern "C"
