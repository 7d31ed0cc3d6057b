// The base of every platform object handed out as a CFTypeRef.
#pragma once

#include <string>

#include "platform/CoreFoundation.h"

#pragma GCC visibility push(default)

namespace platform::objects {

// Registers a type (by name, for descriptions and the ledger) and returns its ID.
CFTypeID registerType(const char* name);
const char* typeName(CFTypeID type);

class Object {
 public:
  explicit Object(CFTypeID type);
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Value equality for types that have it; identity otherwise. Only called with objects of the same type.
  virtual bool equals(const Object& other) const { return this == &other; }
  virtual CFHashCode hash() const { return reinterpret_cast<CFHashCode>(this); }
  virtual std::string describe() const;

  CFTypeID typeID() const { return static_cast<CFTypeID>(type_); }
  // Constant objects (CFSTR strings, constant UUIDs, the Booleans) ignore retain and release.
  void makeImmortal();
  bool immortal() const { return immortal_; }
  long retainCount() const { return retainCount_; }
  void retain();
  // Returns true when this release freed the object.
  bool release();

 private:
  // Packed, because there are many small objects (a cache's keys): a subclass's first small members
  // go into the padding after immortal_. A count that reaches the top of its range stays there, so
  // such an object is never freed rather than freed while still in use.
  SInt32 retainCount_ = 1;
  UInt32 type_;  // type IDs are handed out one by one from 1 and never come near 2^32
  bool immortal_ = false;
};

// The object behind a CFTypeRef, or nullptr for NULL.
inline Object* objectFrom(CFTypeRef cf) { return const_cast<Object*>(static_cast<const Object*>(cf)); }
// The CFTypeRef form of an object: the same address, seen through the API's opaque type.
template <typename Ref>
Ref refFrom(Object* object) {
  return reinterpret_cast<Ref>(static_cast<void*>(object));
}
template <typename T>
T* objectAs(CFTypeRef cf, CFTypeID type) {
  Object* object = objectFrom(cf);
  return object && object->typeID() == type ? static_cast<T*>(object) : nullptr;
}

}  // namespace platform::objects

#pragma GCC visibility pop
