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

// Registries are constants, as the platform's are: what they hold lasts as long as the process. Each
// test has its own.
constinit LiveRegistry<Thing, ThingRef> gNamed(kThings);
constinit LiveRegistry<Thing, ThingRef> gInvented(kThings);
constinit LiveRegistry<Thing, ThingRef> gCounted(kThings);
constinit LiveRegistry<Thing, ThingRef> gUncounted(nullptr);
constinit LiveRegistry<Thing, int> gNumbered(kNumbered, 0x5000);

long counted(const char* kind) {
  auto counts = ledgerCounts();
  auto found = counts.find(kind);
  return found == counts.end() ? 0 : found->second;
}

TEST(LiveRegistry, AReferenceNamesItsObjectUntilItIsRemovedAndThenNothing) {
  auto& registry = gNamed;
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
  auto& registry = gInvented;
  EXPECT_EQ(registry.find(nullptr), nullptr) << "before anything is registered";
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
  auto& registry = gCounted;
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
  auto& registry = gUncounted;
  Thing thing;
  ThingRef ref = registry.add(&thing);
  EXPECT_EQ(registry.find(ref), &thing);
  EXPECT_EQ(ledgerCounts(), before);
  registry.remove(ref);
}

TEST(LiveRegistry, NumberedReferencesCountUpFromTheFirstAndAreNeverHandedOutAgain) {
  auto& registry = gNumbered;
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
