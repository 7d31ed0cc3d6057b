// Conformance: the ledger counts live objects by kind; a balanced sequence leaves it as it found it.
#include "driver/ledger.h"

#include <gtest/gtest.h>

#include "platform/CoreFoundation.h"
#include "platform/MemoryManager.h"

using platform::driver::ledgerDifference;
using platform::driver::readLedger;

TEST(Ledger, ReturnsToZeroAfterABalancedSequence) {
  auto before = readLedger();
  CFMutableDictionaryRef dictionary =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFStringRef value = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%d"), 7);
  CFDictionarySetValue(dictionary, CFSTR("constant key"), value);
  CFUUIDRef uuid = CFUUIDCreateFromString(nullptr, CFSTR("5A1E0C3B-7D24-4F9E-8B61-2C0D9E4A7F13"));
  Handle handle = NewHandle(16);
  EXPECT_FALSE(ledgerDifference(before, readLedger()).empty());

  DisposeHandle(handle);
  CFRelease(uuid);
  CFRelease(value);
  CFRelease(dictionary);
  EXPECT_TRUE(ledgerDifference(before, readLedger()).empty());
  EXPECT_EQ(readLedger().total(), before.total());
}

TEST(Ledger, ShowsWhatAnUnbalancedSequenceLeft) {
  auto before = readLedger();
  CFStringRef leftOver = CFStringCreateWithCString(nullptr, "left", kCFStringEncodingUTF8);
  CFStringRef second = CFStringCreateWithCString(nullptr, "also left", kCFStringEncodingUTF8);
  Handle handle = NewHandle(1);
  CFArrayRef released = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
  CFRelease(released);

  std::vector<std::string> expected = {"CFString: +2", "Handle: +1"};
  EXPECT_EQ(ledgerDifference(before, readLedger()), expected) << "only kinds that changed are listed";

  DisposeHandle(handle);
  CFRelease(second);
  CFRelease(leftOver);
}

TEST(Ledger, ConstantsAreNeverCounted) {
  auto before = readLedger();
  CFRelease(CFSTR("ledger constant"));
  CFRetain(kCFBooleanFalse);
  CFUUIDGetConstantUUIDWithBytes(nullptr, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  EXPECT_TRUE(ledgerDifference(before, readLedger()).empty());
}

TEST(Ledger, DifferenceShowsDecreasesToo) {
  platform::driver::LedgerSnapshot before{{{"Window", 2}, {"CFString", 1}}};
  platform::driver::LedgerSnapshot after{{{"Window", 1}, {"CFString", 1}, {"Control", 3}}};
  std::vector<std::string> expected = {"Control: +3", "Window: -1"};
  EXPECT_EQ(ledgerDifference(before, after), expected);
  EXPECT_EQ(after.total(), 5);
}
