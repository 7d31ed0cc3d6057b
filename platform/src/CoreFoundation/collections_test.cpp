// Conformance: arrays and dictionaries retain through their callbacks; keys compare with CFEqual, case included.
#include <gtest/gtest.h>

#include "driver/cf_ref.h"
#include "internal/cf_util.h"

using platform::cf::toUTF8;
using platform::driver::adopt;

// Checks CFArray and CFDictionary through what a caller can observe: order, counts, pointer
// identity and retain counts. The callbacks given at creation decide the behaviour: the CFType
// ones retain and compare by value, null ones store plain pointers, and custom ones near the end
// force hash collisions. The tests share no containers and hold what they create through adopt, so
// a string's count of 1 is the test's own reference and anything above it belongs to a container.
TEST(Arrays, HoldValuesInOrderAndRetainThem) {
  // Created rather than written as CFSTR, so that the test starts with exactly one reference and
  // the counts below are exact.
  auto value = adopt(CFStringCreateWithCString(nullptr, "second", kCFStringEncodingUTF8));
  auto array = adopt(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  CFArrayAppendValue(array, CFSTR("first"));
  CFArrayAppendValue(array, value);
  EXPECT_EQ(CFGetRetainCount(value), 2);
  ASSERT_EQ(CFArrayGetCount(array), 2);
  EXPECT_EQ(CFArrayGetValueAtIndex(array, 1), value.get());
  // Removing index 0 moves the later values down, so the string that was at 1 is now at 0.
  CFArrayRemoveValueAtIndex(array, 0);
  EXPECT_EQ(CFArrayGetValueAtIndex(array, 0), value.get());
  CFArrayRemoveAllValues(array);
  EXPECT_EQ(CFArrayGetCount(array), 0);
  EXPECT_EQ(CFGetRetainCount(value), 1);
}

// With one value stored, 1 is the first index past the end and -1 lies before the start. Reads
// there give null and a removal there changes nothing, so a caller gets no other sign of a wrong
// index.
TEST(Arrays, IndexOutsideTheArrayIsRefused) {
  const void* values[] = {CFSTR("only")};
  auto array = adopt(CFArrayCreate(nullptr, values, 1, &kCFTypeArrayCallBacks));
  EXPECT_EQ(CFArrayGetValueAtIndex(array, 1), nullptr);
  EXPECT_EQ(CFArrayGetValueAtIndex(array, -1), nullptr);
  auto mutableArray = adopt(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  CFArrayAppendValue(mutableArray, CFSTR("kept"));
  CFArrayRemoveValueAtIndex(mutableArray, 5);
  EXPECT_EQ(CFArrayGetCount(mutableArray), 1);
}

TEST(Arrays, ImmutableArraysDoNotChange) {
  const void* values[] = {CFSTR("only")};
  auto array = adopt(CFArrayCreate(nullptr, values, 1, &kCFTypeArrayCallBacks));
  // The cast changes the static type alone. The object is still the immutable one, so the refusal
  // must come from what the object itself knows at run time.
  auto asMutable = reinterpret_cast<CFMutableArrayRef>(const_cast<__CFArray*>(array.get()));
  CFArrayAppendValue(asMutable, CFSTR("more"));
  CFArrayRemoveAllValues(asMutable);
  EXPECT_EQ(CFArrayGetCount(array), 1);
}

// The addresses of two ints are no CF objects, so a retain or a CFEqual on them would go wrong.
// Null is an ordinary value here and counts as one of the three.
TEST(Arrays, NullCallbacksStorePlainPointers) {
  static int a, b;
  auto array = adopt(CFArrayCreateMutable(nullptr, 0, nullptr));
  CFArrayAppendValue(array, &a);
  CFArrayAppendValue(array, nullptr);
  CFArrayAppendValue(array, &b);
  ASSERT_EQ(CFArrayGetCount(array), 3);
  EXPECT_EQ(CFArrayGetValueAtIndex(array, 0), &a);
  EXPECT_EQ(CFArrayGetValueAtIndex(array, 1), nullptr);
}

TEST(Arrays, EqualWhenTheirValuesAre) {
  // A separate object with the same text as CFSTR("x"), so that the arrays can be equal only by
  // comparing values. The third array holds equal values in another order and must differ.
  auto one = adopt(CFStringCreateWithCString(nullptr, "x", kCFStringEncodingUTF8));
  const void* first[] = {one.get(), CFSTR("y")};
  const void* second[] = {CFSTR("x"), CFSTR("y")};
  const void* other[] = {CFSTR("y"), CFSTR("x")};
  auto a = adopt(CFArrayCreate(nullptr, first, 2, &kCFTypeArrayCallBacks));
  auto b = adopt(CFArrayCreate(nullptr, second, 2, &kCFTypeArrayCallBacks));
  auto c = adopt(CFArrayCreate(nullptr, other, 2, &kCFTypeArrayCallBacks));
  EXPECT_TRUE(CFEqual(a, b));
  EXPECT_FALSE(CFEqual(a, c));
}

TEST(Dictionaries, KeysAreCaseSensitive) {
  auto dictionary =
      adopt(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFDictionarySetValue(dictionary, CFSTR("Key"), CFSTR("upper"));
  CFDictionarySetValue(dictionary, CFSTR("key"), CFSTR("lower"));
  EXPECT_EQ(CFDictionaryGetCount(dictionary), 2);
  EXPECT_EQ(toUTF8(static_cast<CFStringRef>(CFDictionaryGetValue(dictionary, CFSTR("Key")))), "upper");
  EXPECT_EQ(toUTF8(static_cast<CFStringRef>(CFDictionaryGetValue(dictionary, CFSTR("key")))), "lower");
  EXPECT_FALSE(CFDictionaryContainsKey(dictionary, CFSTR("KEY")));
}

TEST(Dictionaries, EqualKeysFindTheEntryWhateverObjectHoldsThem) {
  auto dictionary =
      adopt(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFDictionarySetValue(dictionary, CFSTR("com.orvan.Act.On"), kCFBooleanTrue);
  // The letters are ASCII, the same bytes in MacRoman and in UTF-8, so this string must hash and
  // compare like the constant although it was made another way.
  auto sameText = adopt(CFStringCreateWithCString(nullptr, "com.orvan.Act.On", kCFStringEncodingMacRoman));
  EXPECT_EQ(CFDictionaryGetValue(dictionary, sameText), kCFBooleanTrue);
  CFDictionarySetValue(dictionary, sameText, kCFBooleanFalse);
  EXPECT_EQ(CFDictionaryGetCount(dictionary), 1) << "setting an equal key replaces the value";
  EXPECT_EQ(CFDictionaryGetValue(dictionary, CFSTR("com.orvan.Act.On")), kCFBooleanFalse);
}

TEST(Dictionaries, NullValuesAreStoredWithNullValueCallbacks) {
  auto dictionary = adopt(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, nullptr));
  CFDictionarySetValue(dictionary, CFSTR("empty"), nullptr);
  EXPECT_EQ(CFDictionaryGetCount(dictionary), 1);
  // CFDictionaryGetValue gives null both for a stored null and for an absent key, so presence has
  // to be asked for separately.
  EXPECT_TRUE(CFDictionaryContainsKey(dictionary, CFSTR("empty")));
  // Points at itself to start with, so it is not null and the null seen afterwards must have been
  // written by the lookup.
  const void* value = &value;
  EXPECT_TRUE(CFDictionaryGetValueIfPresent(dictionary, CFSTR("empty"), &value));
  EXPECT_EQ(value, nullptr);
  EXPECT_FALSE(CFDictionaryGetValueIfPresent(dictionary, CFSTR("absent"), &value));
}

// The count stays 1 while the string is stored and after the dictionary is gone, so neither
// storing nor destroying touches it. Whoever uses such a dictionary must keep the values alive.
// The address of an int works as a value for the same reason.
TEST(Dictionaries, NullValueCallbacksNeitherRetainNorRelease) {
  static int plain;
  auto object = adopt(CFStringCreateWithCString(nullptr, "not retained", kCFStringEncodingUTF8));
  {
    auto dictionary = adopt(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, nullptr));
    CFDictionarySetValue(dictionary, CFSTR("object"), object.get());
    CFDictionarySetValue(dictionary, CFSTR("plain"), &plain);
    EXPECT_EQ(CFGetRetainCount(object), 1);
    EXPECT_EQ(CFDictionaryGetValue(dictionary, CFSTR("plain")), &plain);
  }
  EXPECT_EQ(CFGetRetainCount(object), 1);
}

TEST(Dictionaries, TypeCallbacksRetainKeysAndValuesUntilRemoved) {
  auto key = adopt(CFStringCreateWithCString(nullptr, "key", kCFStringEncodingUTF8));
  auto value = adopt(CFStringCreateWithCString(nullptr, "value", kCFStringEncodingUTF8));
  auto dictionary =
      adopt(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFDictionarySetValue(dictionary, key, value);
  EXPECT_EQ(CFGetRetainCount(key), 2);
  EXPECT_EQ(CFGetRetainCount(value), 2);
  // Removes through an equal key, not the stored object; the references given up must be those of
  // the stored key and value.
  CFDictionaryRemoveValue(dictionary, CFSTR("key"));
  EXPECT_EQ(CFGetRetainCount(key), 1);
  EXPECT_EQ(CFGetRetainCount(value), 1);
  // Removing an absent key is no error: the call just has to return.
  CFDictionaryRemoveValue(dictionary, CFSTR("never there"));
}

TEST(Dictionaries, CopyStringKeysDoNotFollowAMutableKey) {
  auto key = adopt(CFStringCreateMutableCopy(nullptr, 0, CFSTR("name")));
  auto dictionary = adopt(
      CFDictionaryCreateMutable(nullptr, 0, &kCFCopyStringDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFDictionarySetValue(dictionary, key, CFSTR("value"));
  // The caller's string now reads "namechanged", but the dictionary copied "name" when the entry
  // was set. Had it merely retained the key, the text would have changed under the entry while its
  // place still followed the old hash.
  CFStringAppend(key, CFSTR("changed"));
  EXPECT_TRUE(CFDictionaryContainsKey(dictionary, CFSTR("name")));
}

TEST(Dictionaries, NullKeyCallbacksCompareKeysByPointer) {
  // Two named arrays are distinct objects, so their addresses differ although the text is the
  // same.
  static const char first[] = "k", second[] = "k";
  auto dictionary = adopt(CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr));
  CFDictionarySetValue(dictionary, first, first);
  EXPECT_TRUE(CFDictionaryContainsKey(dictionary, first));
  EXPECT_FALSE(CFDictionaryContainsKey(dictionary, second));
}

TEST(Dictionaries, AddValueKeepsAnExistingValue) {
  auto dictionary =
      adopt(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFDictionaryAddValue(dictionary, CFSTR("k"), CFSTR("first"));
  CFDictionaryAddValue(dictionary, CFSTR("k"), CFSTR("second"));
  // The comparison is by pointer and so relies on CFSTR giving one object for one text.
  EXPECT_EQ(CFDictionaryGetValue(dictionary, CFSTR("k")), CFSTR("first"));
}

TEST(Dictionaries, KeysAndValuesComeOutInTheSameOrder) {
  const void* keys[] = {CFSTR("a"), CFSTR("b"), CFSTR("c")};
  const void* values[] = {CFSTR("1"), CFSTR("2"), CFSTR("3")};
  auto dictionary = adopt(
      CFDictionaryCreate(nullptr, keys, values, 3, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  const void* outKeys[3];
  const void* outValues[3];
  CFDictionaryGetKeysAndValues(dictionary, outKeys, outValues);
  // The order of entries is not promised, so each key that comes out is traced to its input
  // position, and its value must come from that same position. If at reaches 3, the key was never
  // put in.
  for (int i = 0; i < 3; ++i) {
    int at = 0;
    while (at < 3 && keys[at] != outKeys[i]) ++at;
    ASSERT_LT(at, 3);
    EXPECT_EQ(outValues[i], values[at]);
  }
}

// b gets the entries of a in reverse order and must be equal. c has the same keys with the values
// swapped, a to "2" and b to "1", and must not be.
TEST(Dictionaries, EqualWhenTheyHoldEqualEntries) {
  const void* keys[] = {CFSTR("a"), CFSTR("b")};
  const void* values[] = {CFSTR("1"), CFSTR("2")};
  const void* reversedKeys[] = {CFSTR("b"), CFSTR("a")};
  const void* reversedValues[] = {CFSTR("2"), CFSTR("1")};
  auto a = adopt(
      CFDictionaryCreate(nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  auto b = adopt(CFDictionaryCreate(nullptr, reversedKeys, reversedValues, 2, &kCFTypeDictionaryKeyCallBacks,
                                    &kCFTypeDictionaryValueCallBacks));
  EXPECT_TRUE(CFEqual(a, b));
  auto c = adopt(CFDictionaryCreate(nullptr, keys, reversedValues, 2, &kCFTypeDictionaryKeyCallBacks,
                                    &kCFTypeDictionaryValueCallBacks));
  EXPECT_FALSE(CFEqual(a, c));
}

// With these callbacks a null key or value is ignored and no entry is made. A null dictionary is
// accepted too: setting does nothing, reading gives null and the count is 0.
TEST(Dictionaries, ObjectCallbacksRefuseNull) {
  auto dictionary =
      adopt(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  CFDictionarySetValue(dictionary, CFSTR("k"), nullptr);
  CFDictionarySetValue(dictionary, nullptr, CFSTR("v"));
  EXPECT_EQ(CFDictionaryGetCount(dictionary), 0);
  CFDictionarySetValue(nullptr, CFSTR("k"), CFSTR("v"));
  EXPECT_EQ(CFDictionaryGetValue(nullptr, CFSTR("k")), nullptr);
  EXPECT_EQ(CFDictionaryGetCount(nullptr), 0);
}

namespace {

// Keys that are small numbers with a hash shared by many of them, so that lookups run through
// slots of other keys with the same hash and slots of keys whose hash only looks alike.
CFHashCode crowdedHash(const void* key) { return reinterpret_cast<uintptr_t>(key) % 7; }
// Keys are told apart by address alone: 1 and 8 both hash to 1 yet remain two keys.
Boolean samePointer(const void* a, const void* b) { return a == b; }

// Adding 1 keeps index 0 from becoming the null pointer. The results are numbers in pointer form
// and must not be dereferenced.
const void* keyFor(size_t i) { return reinterpret_cast<const void*>(i + 1); }

}  // namespace

TEST(Dictionaries, ManyKeysWithCollidingHashesStayFindableThroughRebuilds) {
  // The null entries are retain, release and copyDescription, so the dictionary leaves these
  // made-up pointers alone.
  const CFDictionaryKeyCallBacks crowded = {0, nullptr, nullptr, nullptr, samePointer, crowdedHash};
  auto dictionary = adopt(CFDictionaryCreateMutable(nullptr, 0, &crowded, nullptr));
  constexpr size_t kKeys = 3000;
  // Values follow from the index, so a lookup that ends at another key's entry is caught: index 3
  // is key 4 and holds 7.
  for (size_t i = 0; i < kKeys; ++i) CFDictionarySetValue(dictionary, keyFor(i), keyFor(i * 2));
  ASSERT_EQ(CFDictionaryGetCount(dictionary), static_cast<CFIndex>(kKeys));
  // Indexes 0, 7, 14 and so on are keys 1, 8, 15, which are exactly the keys with hash 1. All 429
  // of them go, and the remaining keys must still be found past the slots they leave.
  for (size_t i = 0; i < kKeys; i += 7) CFDictionaryRemoveValue(dictionary, keyFor(i));
  for (size_t i = 0; i < kKeys; ++i) {
    const void* value = nullptr;
    const bool removed = i % 7 == 0;
    ASSERT_EQ(CFDictionaryGetValueIfPresent(dictionary, keyFor(i), &value), !removed) << i;
    if (!removed) {
      ASSERT_EQ(value, keyFor(i * 2)) << i;
    }
  }
  // This is key 3001 with hash 5, shared by many stored keys, so the search must pass over them
  // and still end without a match.
  EXPECT_FALSE(CFDictionaryContainsKey(dictionary, keyFor(kKeys)));
}

// All keys of one hash make one run of full slots from wherever that hash points, and such a run
// soon passes the last slot and goes on from the first: every key must still be found as the
// dictionary grows, whatever slot the hash points to at each size. Each round takes keys that
// crowdedHash gives one and the same hash, a different one each round.
TEST(Dictionaries, KeysOfOneHashAreFoundWhereTheirRunWrapsAround) {
  const CFDictionaryKeyCallBacks crowded = {0, nullptr, nullptr, nullptr, samePointer, crowdedHash};
  for (size_t round = 0; round < 7; ++round) {
    auto dictionary = adopt(CFDictionaryCreateMutable(nullptr, 0, &crowded, nullptr));
    constexpr size_t kKeys = 300;
    for (size_t i = 0; i < kKeys; ++i) {
      // Round 2 uses keys 3, 10, 17, all with hash 3; round 6 uses 7, 14, 21, all with hash 0.
      CFDictionarySetValue(dictionary, keyFor(i * 7 + round), keyFor(i));
      // Asking for every key after each insertion catches a loss at the very size where it
      // happens. That makes 45,150 lookups a round, which is why kKeys is small here.
      for (size_t j = 0; j <= i; ++j)
        ASSERT_EQ(CFDictionaryGetValue(dictionary, keyFor(j * 7 + round)), keyFor(j))
            << "round " << round << ", key " << j << " of " << i + 1;
    }
    EXPECT_EQ(CFDictionaryGetCount(dictionary), static_cast<CFIndex>(kKeys));
  }
}

TEST(Dictionaries, ManyStringKeysAreFoundByEqualStrings) {
  auto dictionary = adopt(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, nullptr));
  constexpr int kKeys = 20000;
  for (int i = 0; i < kKeys; ++i) {
    auto key = adopt(
        CFStringCreateWithCString(nullptr, ("image-" + std::to_string(i) + ".gif").c_str(), kCFStringEncodingUTF8));
    // The local reference ends with this pass, so the dictionary's own reference is what keeps the
    // key. The value is i + 1 because 0 would be null, the answer for an absent key.
    CFDictionarySetValue(dictionary, key.get(), reinterpret_cast<const void*>(static_cast<uintptr_t>(i + 1)));
  }
  ASSERT_EQ(CFDictionaryGetCount(dictionary), kKeys);
  // A step of 97 samples 207 of the keys. Each is asked for with a newly made string, so hash and
  // comparison must work on the text.
  for (int i = 0; i < kKeys; i += 97) {
    auto asked = adopt(
        CFStringCreateWithCString(nullptr, ("image-" + std::to_string(i) + ".gif").c_str(), kCFStringEncodingUTF8));
    EXPECT_EQ(CFDictionaryGetValue(dictionary, asked.get()),
              reinterpret_cast<const void*>(static_cast<uintptr_t>(i + 1)));
    auto otherCase = adopt(
        CFStringCreateWithCString(nullptr, ("IMAGE-" + std::to_string(i) + ".gif").c_str(), kCFStringEncodingUTF8));
    EXPECT_FALSE(CFDictionaryContainsKey(dictionary, otherCase.get()));
  }
}
