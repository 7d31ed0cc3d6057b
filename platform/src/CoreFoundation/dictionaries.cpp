// Key-value collections whose callbacks say how keys and values are retained and compared.
#include <vector>

#include "internal/cf_util.h"
#include "internal/hash_index.h"
#include "objects/object.h"

namespace {

using platform::objects::Object;

const void* retainObject(CFAllocatorRef, const void* value) { return CFRetain(value); }
void releaseObject(CFAllocatorRef, const void* value) { CFRelease(value); }
// Keys that are copied on the way in, so that a mutable string changed later cannot move its entry.
const void* copyStringKey(CFAllocatorRef, const void* value) {
  return CFGetTypeID(value) == CFStringGetTypeID() ? CFStringCreateCopy(nullptr, static_cast<CFStringRef>(value))
                                                   : CFRetain(value);
}

class DictionaryObject : public Object {
 public:
  struct Entry {
    const void* key;
    const void* value;
    CFHashCode hash;  // the key's hash as hashOf mixes it
  };

  DictionaryObject(const CFDictionaryKeyCallBacks* keyCallBacks, const CFDictionaryValueCallBacks* valueCallBacks,
                   bool isMutable)
      : Object(CFDictionaryGetTypeID()),
        keys_(keyCallBacks ? *keyCallBacks : CFDictionaryKeyCallBacks{}),
        values_(valueCallBacks ? *valueCallBacks : CFDictionaryValueCallBacks{}),
        mutable_(isMutable) {}
  ~DictionaryObject() override { removeAll(); }

  bool equals(const Object& other) const override {
    const auto& dictionary = static_cast<const DictionaryObject&>(other);
    if (entries_.size() != dictionary.entries_.size()) return false;
    for (const Entry& entry : entries_) {
      const Entry* match = dictionary.find(entry.key);
      if (!match || !sameValue(entry.value, match->value)) return false;
    }
    return true;
  }
  CFHashCode hash() const override { return entries_.size(); }
  std::string describe() const override {
    std::string text = "{";
    for (const Entry& entry : entries_) {
      text += platform::cf::describeElement(keys_.copyDescription, entry.key) + " = " +
              platform::cf::describeElement(values_.copyDescription, entry.value) + "; ";
    }
    return text + "}";
  }

  const Entry* find(const void* key) const {
    const size_t at = indexOf(key, hashOf(key));
    return at == kAbsent ? nullptr : &entries_[at];
  }
  // Adds or replaces; the key already there stays.
  void set(const void* key, const void* value, bool replace) {
    const CFHashCode hash = hashOf(key);
    const size_t at = indexOf(key, hash);
    if (at != kAbsent) {
      if (!replace) return;
      Entry& entry = entries_[at];
      const void* old = entry.value;
      entry.value = values_.retain ? values_.retain(nullptr, value) : value;
      if (values_.release) values_.release(nullptr, old);
      return;
    }
    entries_.push_back({keys_.retain ? keys_.retain(nullptr, key) : key,
                        values_.retain ? values_.retain(nullptr, value) : value, hash});
    addToIndex();
  }
  void remove(const void* key) {
    const size_t at = indexOf(key, hashOf(key));
    if (at == kAbsent) return;
    Entry entry = entries_[at];
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    // Every later entry moved down by one; removals are rare, so the index is simply made again.
    rebuildIndex();
    release(entry);
  }
  void removeAll() {
    std::vector<Entry> entries;
    entries.swap(entries_);
    index_.clear();
    for (const Entry& entry : entries) release(entry);
  }
  // With object callbacks a NULL key or value has nothing to retain; only plain pointers may be NULL.
  bool accepts(const void* key, const void* value) const {
    return (key || !keys_.retain) && (value || !values_.retain);
  }

  CFDictionaryKeyCallBacks keys_;
  CFDictionaryValueCallBacks values_;
  bool mutable_;
  std::vector<Entry> entries_;  // in the order the keys came, which is the order they are handed out in

 private:
  static constexpr size_t kAbsent = platform::internal::HashIndex::kAbsent;
  // Small dictionaries are searched in order; past this many entries an index by hash takes over, so
  // that a dictionary of many thousand keys is as quick to search as one of a few.
  static constexpr size_t kIndexedFrom = 16;

  // Where key is in entries_, or kAbsent. An entry matches as before the index existed: same hash
  // as the key's, then the same key or an equal one.
  size_t indexOf(const void* key, CFHashCode hash) const {
    auto isAt = [&](size_t at) { return entries_[at].hash == hash && sameKey(entries_[at].key, key); };
    if (index_.empty()) {
      for (size_t at = 0; at < entries_.size(); ++at) {
        if (isAt(at)) return at;
      }
      return kAbsent;
    }
    return index_.find(hash, isAt);
  }
  // The entry just added at the end of entries_.
  void addToIndex() {
    if (entries_.size() < kIndexedFrom || index_.add(entries_.back().hash)) return;
    rebuildIndex();
  }
  void rebuildIndex() {
    if (entries_.size() < kIndexedFrom) {
      index_.clear();
      return;
    }
    index_.rebuild(entries_.size(), [this](size_t at) { return entries_[at].hash; });
  }

  platform::internal::HashIndex index_;  // empty while the dictionary is small

  // Mixed once, when the key comes, and kept so in its entry: the mixing is one-to-one, so mixed
  // hashes are equal exactly when the key callbacks' hashes are.
  CFHashCode hashOf(const void* key) const {
    return platform::internal::mixHash(keys_.hash ? keys_.hash(key) : reinterpret_cast<CFHashCode>(key));
  }
  bool sameKey(const void* a, const void* b) const { return a == b || (keys_.equal && keys_.equal(a, b)); }
  bool sameValue(const void* a, const void* b) const { return a == b || (values_.equal && values_.equal(a, b)); }
  void release(const Entry& entry) {
    if (keys_.release) keys_.release(nullptr, entry.key);
    if (values_.release) values_.release(nullptr, entry.value);
  }
};

DictionaryObject* dictionaryFrom(CFTypeRef cf) {
  return platform::objects::objectAs<DictionaryObject>(cf, CFDictionaryGetTypeID());
}

DictionaryObject* mutableDictionaryFrom(CFTypeRef cf) {
  DictionaryObject* dictionary = dictionaryFrom(cf);
  return dictionary && dictionary->mutable_ ? dictionary : nullptr;
}

}  // namespace

extern "C" {

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0,       retainObject, releaseObject, CFCopyDescription,
                                                                CFEqual, CFHash};
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {
    0, copyStringKey, releaseObject, CFCopyDescription, CFEqual, CFHash};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, retainObject, releaseObject, CFCopyDescription,
                                                                    CFEqual};

CFTypeID CFDictionaryGetTypeID(void) {
  static CFTypeID type = platform::objects::registerType("CFDictionary");
  return type;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
  if (numValues < 0 || (numValues > 0 && (!keys || !values))) return nullptr;
  auto* dictionary = new DictionaryObject(keyCallBacks, valueCallBacks, false);
  for (CFIndex i = 0; i < numValues; ++i) {
    if (dictionary->accepts(keys[i], values[i])) dictionary->set(keys[i], values[i], true);
  }
  return platform::objects::refFrom<CFDictionaryRef>(dictionary);
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
  if (capacity < 0) return nullptr;
  return platform::objects::refFrom<CFMutableDictionaryRef>(new DictionaryObject(keyCallBacks, valueCallBacks, true));
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
  DictionaryObject* dictionary = dictionaryFrom(theDict);
  return dictionary ? static_cast<CFIndex>(dictionary->entries_.size()) : 0;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void* key) {
  DictionaryObject* dictionary = dictionaryFrom(theDict);
  return dictionary && dictionary->find(key);
}

const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key) {
  DictionaryObject* dictionary = dictionaryFrom(theDict);
  const DictionaryObject::Entry* entry = dictionary ? dictionary->find(key) : nullptr;
  return entry ? entry->value : nullptr;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void* key, const void** value) {
  DictionaryObject* dictionary = dictionaryFrom(theDict);
  const DictionaryObject::Entry* entry = dictionary ? dictionary->find(key) : nullptr;
  if (!entry) return false;
  if (value) *value = entry->value;
  return true;
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values) {
  DictionaryObject* dictionary = dictionaryFrom(theDict);
  if (!dictionary) return;
  for (size_t i = 0; i < dictionary->entries_.size(); ++i) {
    if (keys) keys[i] = dictionary->entries_[i].key;
    if (values) values[i] = dictionary->entries_[i].value;
  }
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
  DictionaryObject* dictionary = mutableDictionaryFrom(theDict);
  if (dictionary && dictionary->accepts(key, value)) dictionary->set(key, value, true);
}

void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
  DictionaryObject* dictionary = mutableDictionaryFrom(theDict);
  if (dictionary && dictionary->accepts(key, value)) dictionary->set(key, value, false);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void* key) {
  if (DictionaryObject* dictionary = mutableDictionaryFrom(theDict)) dictionary->remove(key);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict) {
  if (DictionaryObject* dictionary = mutableDictionaryFrom(theDict)) dictionary->removeAll();
}

}  // extern "C"
