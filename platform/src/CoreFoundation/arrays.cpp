// Ordered collections whose callbacks say how values are retained, released and compared.
#include <cstdio>
#include <vector>

#include "internal/cf_util.h"
#include "objects/object.h"

namespace {

using platform::objects::Object;

// Adapters: the callbacks receive an allocator, which CFRetain and CFRelease do not take.
const void* retainValue(CFAllocatorRef, const void* value) { return CFRetain(value); }
void releaseValue(CFAllocatorRef, const void* value) { CFRelease(value); }

// Holds bare pointers and its own copy of the caller's callbacks; values pass through retain on
// the way in and release on the way out. Without callbacks they are plain pointers, neither
// retained nor released, and compared by address. The methods check neither bounds nor mutability:
// the C functions below do that before calling them.
class ArrayObject : public Object {
 public:
  ArrayObject(const CFArrayCallBacks* callBacks, bool isMutable)
      : Object(CFArrayGetTypeID()), callBacks_(callBacks ? *callBacks : CFArrayCallBacks{}), mutable_(isMutable) {}
  ~ArrayObject() override { removeAll(); }

  // The cast is unchecked, so other must already be known to be an array. Elements are compared
  // with this array's callback; the other's is not consulted.
  bool equals(const Object& other) const override {
    const auto& array = static_cast<const ArrayObject&>(other);
    if (values_.size() != array.values_.size()) return false;
    for (size_t i = 0; i < values_.size(); ++i) {
      bool same = callBacks_.equal ? callBacks_.equal(values_[i], array.values_[i]) : values_[i] == array.values_[i];
      if (!same) return false;
    }
    return true;
  }
  // Equal arrays have equal sizes, so this agrees with equals. Different arrays of two values both
  // hash to 2 and are told apart by equals.
  CFHashCode hash() const override { return values_.size(); }
  std::string describe() const override {
    std::string text = "(";
    for (size_t i = 0; i < values_.size(); ++i) {
      if (i > 0) text += ", ";
      text += platform::cf::describeElement(callBacks_.copyDescription, values_[i]);
    }
    return text + ")";
  }

  // Stores what retain returns, which a callback may make different from the value passed in.
  void append(const void* value) { values_.push_back(callBacks_.retain ? callBacks_.retain(nullptr, value) : value); }
  void removeAt(size_t index) {
    const void* value = values_[index];
    // Erased before it is released, so that code run by the release finds the array already
    // without the value.
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(index));
    if (callBacks_.release) callBacks_.release(nullptr, value);
  }
  void removeAll() {
    std::vector<const void*> values;
    // Emptied first for the same reason: a release that reaches this array sees no half-released
    // contents.
    values.swap(values_);
    if (callBacks_.release)
      for (const void* value : values) callBacks_.release(nullptr, value);
  }
  bool holdsObjects() const { return callBacks_.retain != nullptr; }

  CFArrayCallBacks callBacks_;
  bool mutable_;
  std::vector<const void*> values_;
};

ArrayObject* arrayFrom(CFTypeRef cf) { return platform::objects::objectAs<ArrayObject>(cf, CFArrayGetTypeID()); }

}  // namespace

extern "C" {

const CFArrayCallBacks kCFTypeArrayCallBacks = {0, retainValue, releaseValue, CFCopyDescription, CFEqual};

CFTypeID CFArrayGetTypeID(void) {
  // A static local, so the type is registered once, on the first call.
  static CFTypeID type = platform::objects::registerType("CFArray");
  return type;
}

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues, const CFArrayCallBacks* callBacks) {
  // NULL values are accepted only with a count of 0, which gives an empty array.
  if (numValues < 0 || (!values && numValues > 0)) return nullptr;
  auto* array = new ArrayObject(callBacks, false);
  // Calls the method directly, since CFArrayAppendValue would refuse an immutable array.
  for (CFIndex i = 0; i < numValues; ++i) array->append(values[i]);
  return platform::objects::refFrom<CFArrayRef>(array);
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity, const CFArrayCallBacks* callBacks) {
  // Capacity is only checked for its sign; the array grows past it.
  if (capacity < 0) return nullptr;
  return platform::objects::refFrom<CFMutableArrayRef>(new ArrayObject(callBacks, true));
}

CFIndex CFArrayGetCount(CFArrayRef theArray) {
  ArrayObject* array = arrayFrom(theArray);
  return array ? static_cast<CFIndex>(array->values_.size()) : 0;
}

const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx) {
  ArrayObject* array = arrayFrom(theArray);
  // With three values, indexes 0 to 2 are valid. NULL can also be a stored value when the array
  // has no retain callback.
  if (!array || idx < 0 || idx >= static_cast<CFIndex>(array->values_.size())) return nullptr;
  // Handed out without a retain, so a caller who keeps it beyond the array's hold must retain it.
  return array->values_[idx];
}

void CFArrayAppendValue(CFMutableArrayRef theArray, const void* value) {
  ArrayObject* array = arrayFrom(theArray);
  // An array of objects has no room for NULL.
  if (!array || !array->mutable_ || (!value && array->holdsObjects())) return;
  array->append(value);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx) {
  ArrayObject* array = arrayFrom(theArray);
  // The sign is tested before the cast to size_t, which would turn -1 into a huge index.
  if (!array || !array->mutable_ || idx < 0 || idx >= static_cast<CFIndex>(array->values_.size())) return;
  array->removeAt(static_cast<size_t>(idx));
}

void CFArrayRemoveAllValues(CFMutableArrayRef theArray) {
  ArrayObject* array = arrayFrom(theArray);
  if (!array || !array->mutable_) return;
  array->removeAll();
}

}  // extern "C"
