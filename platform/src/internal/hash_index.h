// An index by hash over a list of entries kept elsewhere: for each hash, which positions in the list may
// hold it. It is an open-addressing table whose slots each have a control byte, empty or seven bits of
// the hash of the entry placed there, and a search reads the control bytes of eight slots at once and
// looks only at the entries whose byte matches. The positions it keeps are those of an append-only list,
// 0 to size() - 1; a caller that takes entries out of the middle makes the index again.
//
// Header only: a lookup is a few instructions and is inlined where the entries are compared.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::internal {

// Hash codes of nearby pointers or small numbers differ only in their low bits; the index chooses a
// slot by the low bits and makes the control byte from the top seven, so hashes are mixed before they
// reach it. The mixing is one-to-one: mixed hashes are equal exactly when the hashes are.
inline std::size_t mixHash(std::uint64_t hash) {
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdULL;
  hash ^= hash >> 33;
  return static_cast<std::size_t>(hash);
}

class HashIndex {
 public:
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

  // Whether there is no index at all; a caller then searches its entries itself.
  bool empty() const { return positions_.empty(); }
  // How many positions are placed.
  std::size_t size() const { return count_; }
  void clear() {
    control_.clear();
    positions_.clear();
    count_ = 0;
  }

  // The position whose mixed hash is hash and for which isAt(position) says true, or kAbsent. isAt is
  // asked only about positions placed with a hash of the same control byte.
  template <class IsAt>
  std::size_t find(std::size_t hash, IsAt&& isAt) const {
    assert(!empty());
    const std::size_t mask = capacity() - 1;
    const std::uint64_t tags = kEachByte * tagOf(hash);
    // In a large index both the control bytes and the positions at the key's slot are far from the
    // processor. The positions are read when the key is there and written when it is added next (a key
    // is looked for before it is added), both near its slot: fetched now, they arrive while the control
    // bytes do, instead of after them.
    __builtin_prefetch(&positions_[hash & mask], 1);
    // Most slots on the way belong to other hashes; their control bytes tell so without a look at their
    // entries. A hash is never placed past the first empty slot of its run, so a group with an empty
    // slot is the last to look in.
    for (std::size_t slot = hash & mask;; slot = (slot + kGroup) & mask) {
      const std::uint64_t group = groupAt(slot);
      for (std::uint64_t matches = zeroBytes(group ^ tags); matches != 0; matches &= matches - 1) {
        const std::size_t position = positions_[(slot + byteOf(matches)) & mask];
        assert(position < count_);
        if (isAt(position)) return position;
      }
      if (zeroBytes(group) != 0) return kAbsent;
    }
  }

  // Places position size() with its mixed hash. False, with nothing placed, when that would fill the
  // index past seven eighths: the caller makes it again with rebuild, which makes it larger.
  bool add(std::size_t hash) {
    if (empty() || (count_ + 1) * 8 > capacity() * 7) return false;
    place(hash);
    return true;
  }

  // Makes the index again over positions 0 to count - 1, hashOf(position) giving each one's mixed hash,
  // at the least capacity that holds them.
  template <class HashOf>
  void rebuild(std::size_t count, HashOf&& hashOf) {
    assert(count <= UINT32_MAX);
    std::size_t slots = kLeastCapacity;
    while (slots * 7 < count * 8) slots *= 2;
    control_.assign(slots + kGroup - 1, kEmpty);
    positions_.assign(slots, 0);
    count_ = 0;
    // The slots of a large index are far from the processor and each position lands in a random one, so
    // the slots of the positions a little further on are fetched while this one is placed.
    constexpr std::size_t kAhead = 16;
    const std::size_t mask = slots - 1;
    for (std::size_t position = 0; position < count; ++position) {
      if (position + kAhead < count) {
        const std::size_t slot = hashOf(position + kAhead) & mask;
        __builtin_prefetch(&control_[slot], 1);
        __builtin_prefetch(&positions_[slot], 1);
      }
      place(hashOf(position));
    }
  }

 private:
  static constexpr std::uint8_t kEmpty = 0;
  static constexpr std::size_t kGroup = 8;
  static constexpr std::size_t kLeastCapacity = 64;
  static constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
  static_assert(std::endian::native == std::endian::little, "the first slot of a group is its lowest byte");

  std::size_t capacity() const { return positions_.size(); }
  // The top bit set, so that no control byte of a full slot is kEmpty.
  static std::uint8_t tagOf(std::size_t hash) {
    return static_cast<std::uint8_t>(0x80 | (static_cast<std::uint64_t>(hash) >> 57));
  }
  std::uint64_t groupAt(std::size_t slot) const {
    std::uint64_t group;
    std::memcpy(&group, control_.data() + slot, sizeof(group));
    return group;
  }
  // The top bit of each byte of group that is zero, and possibly of some bytes above a zero one.
  static std::uint64_t zeroBytes(std::uint64_t group) { return (group - kEachByte) & ~group & (kEachByte << 7); }
  // The place in its group of the lowest byte flagged.
  static std::size_t byteOf(std::uint64_t flags) { return static_cast<std::size_t>(std::countr_zero(flags)) / 8; }

  void place(std::size_t hash) {
    assert(std::has_single_bit(capacity()) && control_.size() == capacity() + kGroup - 1);
    const std::size_t mask = capacity() - 1;
    std::size_t slot = hash & mask;
    std::uint64_t empty;
    while ((empty = zeroBytes(groupAt(slot))) == 0) slot = (slot + kGroup) & mask;
    // The lowest flag is exact: only bytes above a real empty one can be flagged falsely.
    slot = (slot + byteOf(empty)) & mask;
    assert(control_[slot] == kEmpty);
    control_[slot] = tagOf(hash);
    if (slot < kGroup - 1) control_[capacity() + slot] = control_[slot];
    positions_[slot] = static_cast<std::uint32_t>(count_++);
    assert(count_ * 8 <= capacity() * 7);
  }

  // For each slot a control byte, and the first kGroup - 1 control bytes again after the last slot, so
  // that a group of eight read anywhere is one load, also where it runs past the end back to the start.
  // The control bytes take a quarter of the room the positions take, so that even the index of a few
  // hundred thousand entries stays in the processor's cache while a new hash is looked for and added:
  // only the positions, which are written but not read then, lie beyond it.
  std::vector<std::uint8_t> control_;
  std::vector<std::uint32_t> positions_;  // for each full slot, the position placed there
  std::size_t count_ = 0;
};

}  // namespace platform::internal
