#include "objects/object.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "objects/ledger.h"

namespace platform::objects {
namespace {

struct Type {
  const char* name;
  long* live;  // the type's count in the ledger, looked up once: objects are made and freed very often
};

// Types by ID; ID 0 is never handed out so that a zeroed ID means "no type".
std::vector<Type>& types() {
  static auto* table = new std::vector<Type>{{"<no type>", nullptr}};
  return *table;
}

// Where the table's entries are and how many there are, kept up to date by registerType: every object
// made and freed reads them, without the look at whether the table exists yet that types() makes.
// Both start out empty before any code runs, so an object made before any type is registered counts
// nowhere, as one of an unknown type would.
const Type* gTypeEntries = nullptr;
size_t gTypeCount = 0;

long* liveCount(CFTypeID type) { return type < gTypeCount ? gTypeEntries[type].live : nullptr; }

}  // namespace

CFTypeID registerType(const char* name) {
  types().push_back({name, ledgerCounter(name)});
  gTypeEntries = types().data();
  gTypeCount = types().size();
  return types().size() - 1;
}

const char* typeName(CFTypeID type) { return type < types().size() ? types()[type].name : nullptr; }

Object::Object(CFTypeID type) : type_(static_cast<UInt32>(type)) {
  if (long* live = liveCount(type_)) ++*live;
}

Object::~Object() {
  if (immortal_) return;
  if (long* live = liveCount(type_)) --*live;
}

std::string Object::describe() const {
  char text[96];
  std::snprintf(text, sizeof(text), "<%s %p>", typeName(type_) ? typeName(type_) : "CFType",
                static_cast<const void*>(this));
  return text;
}

void Object::makeImmortal() {
  if (immortal_) return;
  immortal_ = true;
  if (long* live = liveCount(type_)) --*live;
}

void Object::retain() {
  if (!immortal_ && retainCount_ < INT32_MAX) ++retainCount_;
}

bool Object::release() {
  if (immortal_) return false;
  if (retainCount_ == INT32_MAX || --retainCount_ > 0) return false;
  delete this;
  return true;
}

}  // namespace platform::objects
