// The index by hash agrees with a standard map over long runs of random changes, through growth, wrap
// and removal; runs of slots that pass the last slot go on at the first.
#include "internal/hash_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

using platform::internal::HashIndex;
using platform::internal::mixHash;

namespace {

// Keys with values in a list, found through the index as a dictionary finds its entries: appended at
// the end, taken out of the middle with the index made again.
class IndexedList {
 public:
  using HashFor = std::size_t (*)(std::uint64_t key);
  explicit IndexedList(HashFor hashFor) : hashFor_(hashFor) {}

  const std::uint64_t* find(std::uint64_t key) const {
    const std::size_t at = positionOf(key);
    return at == HashIndex::kAbsent ? nullptr : &entries_[at].value;
  }
  void set(std::uint64_t key, std::uint64_t value) {
    const std::size_t at = positionOf(key);
    if (at != HashIndex::kAbsent) {
      entries_[at].value = value;
      return;
    }
    entries_.push_back({key, value, hashFor_(key)});
    if (!index_.add(entries_.back().hash)) rebuild();
  }
  bool erase(std::uint64_t key) {
    const std::size_t at = positionOf(key);
    if (at == HashIndex::kAbsent) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    rebuild();
    return true;
  }
  std::size_t size() const { return entries_.size(); }
  const HashIndex& index() const { return index_; }

 private:
  struct Entry {
    std::uint64_t key;
    std::uint64_t value;
    std::size_t hash;
  };
  std::size_t positionOf(std::uint64_t key) const {
    if (index_.empty()) return HashIndex::kAbsent;
    const std::size_t hash = hashFor_(key);
    return index_.find(hash, [&](std::size_t at) { return entries_[at].hash == hash && entries_[at].key == key; });
  }
  void rebuild() {
    index_.rebuild(entries_.size(), [this](std::size_t at) { return entries_[at].hash; });
  }

  HashFor hashFor_;
  std::vector<Entry> entries_;
  HashIndex index_;
};

// Every key of a range: present in the list exactly when in the model, with the model's value.
void expectSame(const IndexedList& list, const std::unordered_map<std::uint64_t, std::uint64_t>& model,
                std::uint64_t keyRange) {
  ASSERT_EQ(list.size(), model.size());
  ASSERT_EQ(list.index().size(), model.size());
  for (std::uint64_t key = 0; key < keyRange; ++key) {
    const auto expected = model.find(key);
    const std::uint64_t* found = list.find(key);
    if (expected == model.end()) {
      ASSERT_EQ(found, nullptr) << "key " << key << " was never there or was erased";
    } else {
      ASSERT_NE(found, nullptr) << "key " << key;
      ASSERT_EQ(*found, expected->second) << "key " << key;
    }
  }
}

}  // namespace

// Keys are mixed as the dictionaries mix theirs, or share their hash three at a time, so that control
// bytes and whole hashes match for keys that differ. Rounds grow the list to sizes from a few dozen to
// some thousands, each through several doublings of the index, with finds, replacements and erasures
// between; each round then erases most of what it added.
TEST(HashIndex, AgreesWithAStandardMapOverRandomChanges) {
  struct Hashing {
    const char* name;
    IndexedList::HashFor hashFor;
  };
  const Hashing hashings[] = {
      {"mixed keys", [](std::uint64_t key) { return mixHash(key); }},
      {"three keys a hash", [](std::uint64_t key) { return mixHash(key / 3); }},
  };
  for (const Hashing& hashing : hashings) {
    SCOPED_TRACE(hashing.name);
    std::mt19937_64 random(20261218);
    IndexedList list(hashing.hashFor);
    std::unordered_map<std::uint64_t, std::uint64_t> model;
    for (const std::size_t target : {40, 300, 3000, 70, 2000, 20, 1200}) {
      const std::uint64_t keyRange = target * 2;
      auto randomKey = [&] { return random() % keyRange; };
      while (model.size() < target) {
        const std::uint64_t key = randomKey();
        switch (random() % 8) {
          case 0: {
            const bool erased = list.erase(key);
            ASSERT_EQ(erased, model.erase(key) == 1) << "erase of key " << key;
            break;
          }
          case 1:
          case 2: {
            const std::uint64_t* found = list.find(key);
            const auto expected = model.find(key);
            ASSERT_EQ(found != nullptr, expected != model.end()) << "find of key " << key;
            if (found) {
              ASSERT_EQ(*found, expected->second) << "key " << key;
            }
            break;
          }
          default: {
            const std::uint64_t value = random();
            list.set(key, value);
            model[key] = value;
          }
        }
      }
      expectSame(list, model, keyRange);
      while (model.size() > target / 10) {
        const std::uint64_t key = model.begin()->first;
        ASSERT_TRUE(list.erase(key)) << "key " << key;
        model.erase(key);
      }
      expectSame(list, model, keyRange);
    }
  }
}

// Every hash chooses the last slot of the smallest index, so all runs pass the end and go on at the
// first slots; the control bytes repeated past the end must agree with the first slots' own.
TEST(HashIndex, RunsPastTheLastSlotGoOnAtTheFirst) {
  constexpr std::size_t kLastSlot = 63;
  struct Case {
    const char* name;
    std::size_t (*hashOf)(std::size_t position);
  };
  const Case cases[] = {
      {"one hash for all", [](std::size_t) { return kLastSlot; }},
      {"one control byte, slots at the end",
       [](std::size_t position) { return (kLastSlot - position % 4) | (std::size_t(0x55) << 57); }},
      {"control bytes of their own",
       [](std::size_t position) { return kLastSlot | (static_cast<std::size_t>(position) << 57); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    HashIndex index;
    constexpr std::size_t kCount = 40;
    index.rebuild(1, test.hashOf);
    for (std::size_t position = 1; position < kCount; ++position) ASSERT_TRUE(index.add(test.hashOf(position)));
    ASSERT_EQ(index.size(), kCount);
    for (std::size_t wanted = 0; wanted < kCount; ++wanted) {
      std::size_t asked = 0;
      const std::size_t found = index.find(test.hashOf(wanted), [&](std::size_t position) {
        ++asked;
        return position == wanted;
      });
      EXPECT_EQ(found, wanted);
      EXPECT_GE(asked, 1u);
    }
    // A hash that chooses the same slot but was never placed is looked for through the whole run.
    EXPECT_EQ(index.find(kLastSlot | (std::size_t(0x7f) << 57), [](std::size_t) { return false; }), HashIndex::kAbsent);
  }
}

// The index takes positions up to seven eighths of its slots and refuses the next, to be made larger.
TEST(HashIndex, FillsToSevenEighthsThenAsksToBeMadeAgain) {
  HashIndex index;
  EXPECT_TRUE(index.empty());
  EXPECT_FALSE(index.add(mixHash(0))) << "there is no index to add to";
  index.rebuild(1, [](std::size_t position) { return mixHash(position); });
  std::size_t position = 1;
  while (index.add(mixHash(position))) ++position;
  EXPECT_EQ(position, 56u) << "seven eighths of the least index of 64 slots";
  index.rebuild(position + 1, [](std::size_t at) { return mixHash(at); });
  EXPECT_EQ(index.size(), 57u);
  EXPECT_TRUE(index.add(mixHash(57))) << "made again at twice the size";
  for (std::size_t wanted = 0; wanted <= 57; ++wanted)
    EXPECT_EQ(index.find(mixHash(wanted), [&](std::size_t at) { return at == wanted; }), wanted);
}
