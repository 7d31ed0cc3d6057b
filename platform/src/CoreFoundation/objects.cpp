// The calls every platform object answers: retain, release, type, equality, hash, description.
#include <climits>

#include "CoreFoundation/string_object.h"
#include "objects/object.h"

using platform::objects::Object;
using platform::objects::objectFrom;

namespace {
// Only its address matters: the one allocator that allocates nothing.
const char nullAllocator = 0;
}  // namespace

extern "C" {

const CFAllocatorRef kCFAllocatorNull = reinterpret_cast<CFAllocatorRef>(&nullAllocator);

CFTypeRef CFRetain(CFTypeRef cf) {
  if (Object* object = objectFrom(cf)) object->retain();
  return cf;
}

void CFRelease(CFTypeRef cf) {
  if (Object* object = objectFrom(cf)) object->release();
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
  Object* object = objectFrom(cf);
  if (!object) return 0;
  // Constants report a count no balanced sequence of calls can reach.
  return object->immortal() ? LONG_MAX : object->retainCount();
}

CFTypeID CFGetTypeID(CFTypeRef cf) {
  Object* object = objectFrom(cf);
  return object ? object->typeID() : 0;
}

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2) {
  Object* first = objectFrom(cf1);
  Object* second = objectFrom(cf2);
  if (!first || !second) return false;
  if (first == second) return true;
  return first->typeID() == second->typeID() && first->equals(*second);
}

CFHashCode CFHash(CFTypeRef cf) {
  Object* object = objectFrom(cf);
  return object ? object->hash() : 0;
}

CFStringRef CFCopyDescription(CFTypeRef cf) {
  Object* object = objectFrom(cf);
  if (!object) return nullptr;
  if (platform::cf::StringObject* string = platform::cf::stringFrom(cf)) {
    if (!string->isMutable()) return static_cast<CFStringRef>(CFRetain(cf));
    return platform::cf::makeString(string->units());
  }
  return platform::cf::makeString(platform::cf::unitsFromUTF8(object->describe()));
}

CFStringRef CFCopyTypeIDDescription(CFTypeID typeID) {
  const char* name = platform::objects::typeName(typeID);
  return name ? platform::cf::makeString(platform::cf::unitsFromUTF8(name)) : nullptr;
}

}  // extern "C"
