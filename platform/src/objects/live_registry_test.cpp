#include "objects/live_registry.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "objects/ledger.h"

namespace {

using platform::objects::ledgerCounts;
using platform::objects::LiveRegistry;

struct Thing {
  int value = 0;
};
struct OpaqueThingRef;
using ThingRef = OpaqueThingRef*;

// Kinds of their own, so that nothing else the process makes counts under them.
constexpr const char* kThings = "LiveRegistryTest.Thing";
constexpr const char* kNumbered = "LiveRegistryTest.Numbered";

long counted(const char* kind) {
  auto counts = ledgerCounts();
  auto found = counts.find(kind);
  return found == counts.end() ? 0 : found->second;
}

TEST(LiveRegistry, AReferenceNamesItsObjectUntilItIsRemovedAndThenNothing) {
  LiveRegistry<Thing, ThingRef> registry(kThings);
  Thing thing{7};
  ThingRef ref = registry.add(&thing);
  EXPECT_EQ(reinterpret_cast<void*>(ref), static_cast<void*>(&thing));
  ASSERT_EQ(registry.find(ref), &thing);
  EXPECT_EQ(registry.size(), 1u);

  EXPECT_TRUE(registry.remove(ref));
  EXPECT_EQ(registry.find(ref), nullptr);
  EXPECT_FALSE(registry.remove(ref)) << "a stale reference is not taken back twice";
  EXPECT_EQ(registry.size(), 0u);
}

TEST(LiveRegistry, NullAndInventedReferencesNameNothingAndAreNeverReadThrough) {
  LiveRegistry<Thing, ThingRef> registry(kThings);
  Thing thing;
  registry.add(&thing);
  // Addresses that hold no Thing: reading through either would be caught by the sanitizers.
  const ThingRef invented[] = {nullptr, reinterpret_cast<ThingRef>(0x10), reinterpret_cast<ThingRef>(&thing.value + 1),
                               reinterpret_cast<ThingRef>(~uintptr_t(0) & ~uintptr_t(7))};
  for (ThingRef ref : invented) {
    EXPECT_EQ(registry.find(ref), nullptr) << ref;
    EXPECT_FALSE(registry.remove(ref)) << ref;
  }
  EXPECT_EQ(registry.size(), 1u);
  registry.remove(reinterpret_cast<ThingRef>(&thing));
}

TEST(LiveRegistry, EachLiveObjectCountsInTheLedgerUnderItsKind) {
  const long before = counted(kThings);
  LiveRegistry<Thing, ThingRef> registry(kThings);
  Thing first, second;
  ThingRef a = registry.add(&first);
  ThingRef b = registry.add(&second);
  EXPECT_EQ(counted(kThings), before + 2);
  EXPECT_EQ(registry.add(&first), a);
  EXPECT_EQ(counted(kThings), before + 2) << "an object registered twice counts once";
  registry.remove(a);
  registry.remove(a);
  registry.remove(nullptr);
  EXPECT_EQ(counted(kThings), before + 1) << "only a live reference taken back counts";
  registry.remove(b);
  EXPECT_EQ(counted(kThings), before);
}

TEST(LiveRegistry, ObjectsWithoutAKindAreCheckedButNotCounted) {
  const auto before = ledgerCounts();
  LiveRegistry<Thing, ThingRef> registry(nullptr);
  Thing thing;
  ThingRef ref = registry.add(&thing);
  EXPECT_EQ(registry.find(ref), &thing);
  EXPECT_EQ(ledgerCounts(), before);
  registry.remove(ref);
}

TEST(LiveRegistry, NumberedReferencesCountUpFromTheFirstAndAreNeverHandedOutAgain) {
  LiveRegistry<Thing, int> registry(kNumbered, 0x5000);
  Thing first, second;
  const int a = registry.add(&first);
  EXPECT_EQ(a, 0x5000);
  EXPECT_TRUE(registry.remove(a));
  const int b = registry.add(&second);
  EXPECT_EQ(b, 0x5001);
  EXPECT_EQ(registry.find(a), nullptr) << "the stale number stays stale";
  EXPECT_EQ(registry.find(b), &second);
  EXPECT_EQ(registry.find(0), nullptr);
  EXPECT_EQ(registry.find(0x4FFF), nullptr);
  EXPECT_EQ(counted(kNumbered), 1);
  registry.remove(b);
  EXPECT_EQ(counted(kNumbered), 0);
}

}  // namespace
