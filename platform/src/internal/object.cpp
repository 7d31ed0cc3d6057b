/*
 * Hands out type IDs and runs each object's life by its retain count, with the ledger counting an
 * object from construction until it is deleted or made immortal, whichever comes first.
 */
#include "internal/object.h"

#include <cstdio>
#include <vector>

#include "internal/ledger.h"

namespace platform::internal {
namespace {

// Type names by ID; ID 0 is never handed out so that a zeroed ID means "no type".
std::vector<const char*>& typeNames() {
  static auto* names = new std::vector<const char*>{"<no type>"};
  return *names;
}

}  // namespace

// Only the pointer is kept, so the name must outlive every lookup; the first type registered gets
// ID 1.
CFTypeID registerType(const char* name) {
  typeNames().push_back(name);
  return typeNames().size() - 1;
}

const char* typeName(CFTypeID type) { return type < typeNames().size() ? typeNames()[type] : nullptr; }

Object::Object(CFTypeID type) : type_(static_cast<UInt32>(type)) { ledgerAdd(typeName(type_)); }

Object::~Object() {
  if (!immortal_) ledgerRemove(typeName(type_));
}

std::string Object::describe() const {
  char text[96];
  std::snprintf(text, sizeof(text), "<%s %p>", typeName(type_) ? typeName(type_) : "CFType",
                static_cast<const void*>(this));
  return text;
}

void Object::makeImmortal() {
  // A second call would take the object off the ledger twice.
  if (immortal_) return;
  immortal_ = true;
  ledgerRemove(typeName(type_));
}

void Object::retain() {
  if (!immortal_) ++retainCount_;
}

// True means the object has deleted itself and must not be touched again.
bool Object::release() {
  if (immortal_) return false;
  if (--retainCount_ > 0) return false;
  delete this;
  return true;
}

}  // namespace platform::internal
