// Key-value collections whose callbacks say how keys and values are retained and compared.
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "internal/cf_util.h"
#include "internal/object.h"

namespace {

using platform::internal::Object;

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
      text += platform::internal::describeElement(keys_.copyDescription, entry.key) + " = " +
              platform::internal::describeElement(values_.copyDescription, entry.value) + "; ";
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
    addToIndex(entries_.size() - 1);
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
    control_.clear();
    positions_.clear();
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
  static constexpr size_t kAbsent = static_cast<size_t>(-1);
  // Small dictionaries are searched in order; past this many entries an index by hash takes over, so
  // that a dictionary of many thousand keys is as quick to search as one of a few.
  static constexpr size_t kIndexedFrom = 16;

  // Where key is in entries_, or kAbsent. An entry matches as before the index existed: same hash
  // as the key's, then the same key or an equal one.
  size_t indexOf(const void* key, CFHashCode hash) const {
    if (control_.empty()) {
      for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].hash == hash && sameKey(entries_[i].key, key)) return i;
      }
      return kAbsent;
    }
    const size_t mask = capacity() - 1;
    const UInt64 tags = kEachByte * tagOf(hash);
    // In a large index both the control bytes and the positions at the key's slot are far from the
    // processor. The positions are read when the key is there and written when it is added next (a key
    // is looked for before it is set), both near its slot: fetched now, they arrive while the control
    // bytes do, instead of after them.
    __builtin_prefetch(&positions_[hash & mask], 1);
    // Eight control bytes at a time. Most slots on the way belong to other keys; their control bytes
    // tell so without a look at their entries. The key is not past the first empty slot of its run,
    // so a group with an empty slot is the last to look in.
    for (size_t slot = hash & mask;; slot = (slot + kGroup) & mask) {
      const UInt64 group = groupAt(slot);
      for (UInt64 matches = zeroBytes(group ^ tags); matches != 0; matches &= matches - 1) {
        const size_t matched = (slot + byteOf(matches)) & mask;
        const size_t at = positions_[matched];
        const Entry& entry = entries_[at];
        if (entry.hash == hash && sameKey(entry.key, key)) return at;
      }
      if (zeroBytes(group) != 0) return kAbsent;
    }
  }
  // Hash codes of nearby pointers or small numbers differ only in their low bits; mixing spreads them.
  static size_t spread(CFHashCode hash) {
    UInt64 mixed = static_cast<UInt64>(hash);
    mixed ^= mixed >> 33;
    mixed *= 0xff51afd7ed558ccdULL;
    mixed ^= mixed >> 33;
    return static_cast<size_t>(mixed);
  }
  // The low bits of a mixed hash choose the slot, its top seven bits make the control byte.
  static UInt8 tagOf(size_t mixed) { return static_cast<UInt8>(0x80 | (static_cast<UInt64>(mixed) >> 57)); }
  void addToIndex(size_t at) {
    if (control_.empty() && entries_.size() < kIndexedFrom) return;
    // Filled to at most seven eighths: the index then takes as little room as it can, and the runs of
    // full slots a search goes through, long as they get, are read eight slots at a time.
    if (control_.empty() || entries_.size() * 8 > capacity() * 7) {
      rebuildIndex();
      return;
    }
    place(at);
  }
  void place(size_t at) {
    const size_t mask = capacity() - 1;
    const size_t hash = entries_[at].hash;
    size_t slot = hash & mask;
    UInt64 empty;
    while ((empty = zeroBytes(groupAt(slot))) == 0) slot = (slot + kGroup) & mask;
    // The lowest flag is exact: only bytes above a real empty one can be flagged falsely.
    slot = (slot + byteOf(empty)) & mask;
    control_[slot] = tagOf(hash);
    if (slot < kGroup - 1) control_[capacity() + slot] = control_[slot];
    positions_[slot] = static_cast<UInt32>(at);
  }
  void rebuildIndex() {
    control_.clear();
    positions_.clear();
    if (entries_.size() < kIndexedFrom) return;
    size_t slots = 64;
    while (slots * 7 < entries_.size() * 8) slots *= 2;
    control_.assign(slots + kGroup - 1, kEmpty);
    positions_.assign(slots, 0);
    // The slots of a large index are far from the processor and each entry lands in a random one, so
    // the slots of the entries a little further on are fetched while this one is placed.
    constexpr size_t kAhead = 16;
    const size_t mask = slots - 1;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (i + kAhead < entries_.size()) {
        const size_t slot = entries_[i + kAhead].hash & mask;
        __builtin_prefetch(&control_[slot], 1);
        __builtin_prefetch(&positions_[slot], 1);
      }
      place(i);
    }
  }

  // The index by hash, empty while the dictionary is small: for each slot a control byte, kEmpty or
  // the tag of the key whose entry is there, and that entry's position in entries_. A search reads
  // control bytes until one matches, and they take a quarter of the room the positions take, so that
  // even the index of a few hundred thousand keys stays in the processor's cache while a new key is
  // looked for and added: only the positions, which are written but not read then, lie beyond it.
  // The control bytes of the first seven slots are repeated after the last slot, so that a group of
  // eight read anywhere is one load, also where it runs past the end back to the start.
  static constexpr UInt8 kEmpty = 0;
  static constexpr size_t kGroup = 8;
  static constexpr UInt64 kEachByte = 0x0101010101010101ULL;
  static_assert(std::endian::native == std::endian::little, "the first slot of a group is its lowest byte");
  std::vector<UInt8> control_;
  std::vector<UInt32> positions_;

  size_t capacity() const { return positions_.size(); }
  UInt64 groupAt(size_t slot) const {
    UInt64 group;
    std::memcpy(&group, control_.data() + slot, sizeof(group));
    return group;
  }
  // The top bit of each byte of group that is zero, and possibly of some bytes above a zero one.
  static UInt64 zeroBytes(UInt64 group) { return (group - kEachByte) & ~group & (kEachByte << 7); }
  // The place in its group of the lowest byte flagged.
  static size_t byteOf(UInt64 flags) { return static_cast<size_t>(__builtin_ctzll(flags)) / 8; }

  // Mixed once, when the key comes, and kept so in its entry: the mixing is one-to-one, so mixed
  // hashes are equal exactly when the key callbacks' hashes are.
  CFHashCode hashOf(const void* key) const {
    return spread(keys_.hash ? keys_.hash(key) : reinterpret_cast<CFHashCode>(key));
  }
  bool sameKey(const void* a, const void* b) const { return a == b || (keys_.equal && keys_.equal(a, b)); }
  bool sameValue(const void* a, const void* b) const { return a == b || (values_.equal && values_.equal(a, b)); }
  void release(const Entry& entry) {
    if (keys_.release) keys_.release(nullptr, entry.key);
    if (values_.release) values_.release(nullptr, entry.value);
  }
};

DictionaryObject* dictionaryFrom(CFTypeRef cf) {
  return platform::internal::objectAs<DictionaryObject>(cf, CFDictionaryGetTypeID());
}

DictionaryObject* mutableDictionaryFrom(CFTypeRef cf) {
  DictionaryObject* dictionary = dictionaryFrom(cf);
  return dictionary && dictionary->mutable_ ? dictionary : nullptr;
}

}  // namespace

extern "C" {

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0, retainObject, releaseObject, CFCopyDescription,
                                                                CFEqual, CFHash};
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {0, copyStringKey, releaseObject,
                                                                      CFCopyDescription, CFEqual, CFHash};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, retainObject, releaseObject,
                                                                    CFCopyDescription, CFEqual};

CFTypeID CFDictionaryGetTypeID(void) {
  static CFTypeID type = platform::internal::registerType("CFDictionary");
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
  return platform::internal::refFrom<CFDictionaryRef>(dictionary);
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
  if (capacity < 0) return nullptr;
  return platform::internal::refFrom<CFMutableDictionaryRef>(new DictionaryObject(keyCallBacks, valueCallBacks, true));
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
