// The live objects of one kind that the platform has handed out, by the references it gave for them.
// Every reference a caller passes back is looked up here before anything reads through it, so a NULL,
// stale or invented one is an error for the caller and never a crash; and every object registered
// counts in the ledger under its kind until it is taken back.
#pragma once

#include <cstddef>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "objects/ledger.h"

namespace platform::objects {

// Objects of type T named by references of type Ref. A pointer reference is the object's own address
// seen through the API's opaque type; any other reference is a number, counted up from the first one
// given and never handed out twice, so that a stale number stays stale. The registry owns nothing:
// whoever frees an object removes it first.
//
// A registry is a constant: declared constinit, it is there before any code runs, needs no check
// that it exists when controls and events are looked up several times for every key and click, and
// is never destroyed, so that objects released while the process ends still find it. What it holds
// is made when the first object is added and lasts as long as the process.
template <typename T, typename Ref>
class LiveRegistry {
 public:
  // kind: the ledger's name for these objects (a static string), or nullptr for objects that are
  // parts of another counted one (a window's event target) and are not counted on their own.
  constexpr explicit LiveRegistry(const char* kind, Ref firstNumber = Ref()) : kind_(kind), next_(firstNumber) {}
  LiveRegistry(const LiveRegistry&) = delete;
  LiveRegistry& operator=(const LiveRegistry&) = delete;

  // Registers a new object and returns the reference that names it from now on. An object already
  // registered keeps its reference and counts once.
  Ref add(T* object) {
    if (!live_) {
      live_ = new Storage;
      count_ = ledgerCounter(kind_);
    }
    Ref ref;
    bool added;
    if constexpr (kByAddress) {
      ref = reinterpret_cast<Ref>(object);
      added = live_->insert(ref).second;
    } else {
      ref = next_++;
      added = live_->emplace(ref, object).second;
    }
    if (added && count_) ++*count_;
    return ref;
  }

  // The live object behind ref; nullptr for NULL, for a reference taken back and for one never handed
  // out. The reference is only compared, never read through.
  T* find(Ref ref) const {
    if (!live_) return nullptr;
    if constexpr (kByAddress) {
      return live_->count(ref) ? reinterpret_cast<T*>(ref) : nullptr;
    } else {
      auto found = live_->find(ref);
      return found == live_->end() ? nullptr : found->second;
    }
  }

  // Takes the reference back; the object is the caller's to free. False, counting nothing, when the
  // reference was not live.
  bool remove(Ref ref) {
    if (!live_ || live_->erase(ref) == 0) return false;
    if (count_) --*count_;
    return true;
  }

  size_t size() const { return live_ ? live_->size() : 0; }

 private:
  // A reference that is the object's address needs only to be known: the object is the reference.
  static constexpr bool kByAddress = std::is_pointer_v<Ref>;
  using Storage = std::conditional_t<kByAddress, std::unordered_set<Ref>, std::unordered_map<Ref, T*>>;

  const char* kind_;
  long* count_ = nullptr;  // the kind's count in the ledger, which stays in place for the life of the process
  Ref next_;
  Storage* live_ = nullptr;
};

}  // namespace platform::objects
