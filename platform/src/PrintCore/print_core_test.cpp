// Conformance of print sessions and tickets, one rule per test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "driver/ledger.h"
#include "driver/printing.h"
#include "platform/PrintCore.h"

namespace {

using platform::driver::createSession;
using platform::driver::createTicket;
using platform::driver::disposeSession;
using platform::driver::disposeTicket;

// Exercises the print session and ticket calls on objects made and disposed of through the driver.
// A session answers a key with a CFNumber carrying a ticket reference; a ticket holds typed items
// by key, each with the client that stored it and a lock flag. Tests store through the PMTicketSet
// calls and read back through the PMTicketGet calls or the driver's ticketItems. For failures,
// most preset the output with a marker value and check that it survives. Session tests dispose of
// what they create themselves, while ticket tests share a fixture that does it for them.
const CFStringRef kClient = CFSTR("com.pmvendor.printingmanager");
// A second client identity, so that lock ownership and replacement can be told apart from
// kClient's own writes.
const CFStringRef kOther = CFSTR("com.other.client");

// A ticket for one test, disposed of when the test ends.
class TicketTest : public ::testing::Test {
 protected:
  // gtest calls this even after a failed ASSERT has left the test body early, so the ticket does
  // not outlive the test.
  void TearDown() override { disposeTicket(ticket); }
  // gtest builds a new fixture object for each test, so each one starts with an empty ticket of
  // its own.
  PMTicketRef ticket = createTicket();
};

// Looks the key up and unpacks the reference from the CFNumber. On failure it returns 0, and the
// caller has to read status to know why. The number stays the session's, so it is not released
// here.
SInt32 sessionTicket(PMPrintSession session, CFStringRef key, OSStatus* status) {
  CFTypeRef data = nullptr;
  *status = PMSessionGetDataFromSession(session, key, &data);
  SInt32 value = 0;
  // data is set only on success. Its type is checked because CFNumberGetValue needs a real
  // CFNumber behind the cast.
  if (*status == noErr) {
    EXPECT_EQ(CFGetTypeID(data), CFNumberGetTypeID());
    CFNumberGetValue(static_cast<CFNumberRef>(data), kCFNumberSInt32Type, &value);
  }
  return value;
}

// Two different tickets are used so that an answer under the wrong key would show.
TEST(PrintSession, HoldsEachTicketAsANumberOfItsReference) {
  PMTicketRef settings = createTicket();
  PMTicketRef printer = createTicket();
  PMPrintSession session = createSession(settings, printer);
  OSStatus status = 0;
  // The helper runs inside the macro and writes status before the next line checks it.
  EXPECT_EQ(sessionTicket(session, kPDE_PMPrintSettingsRef, &status), settings);
  EXPECT_EQ(status, noErr);
  EXPECT_EQ(sessionTicket(session, kPDE_PMPrinterInfoRef, &status), printer);
  EXPECT_EQ(status, noErr);
  // The session goes first, then the tickets its numbers refer to.
  disposeSession(session);
  disposeTicket(settings);
  disposeTicket(printer);
}

TEST(PrintSession, SessionWithoutATicketReportsKeyNotFoundAndWritesNothing) {
  PMTicketRef printer = createTicket();
  // The printer ticket is present, so the failure below concerns the missing settings key and not
  // a session that holds nothing.
  PMPrintSession session = createSession(std::nullopt, printer);
  // A non-null marker that is never followed. With nullptr here, a call that cleared the output on
  // failure would go unnoticed.
  CFTypeRef data = reinterpret_cast<CFTypeRef>(0x1234);
  EXPECT_EQ(PMSessionGetDataFromSession(session, kPDE_PMPrintSettingsRef, &data), kPMKeyNotFound);
  EXPECT_EQ(data, reinterpret_cast<CFTypeRef>(0x1234));
  disposeSession(session);
  disposeTicket(printer);
}

TEST(PrintSession, GetDoesNotRetainForTheCaller) {
  PMTicketRef settings = createTicket();
  PMPrintSession session = createSession(settings, std::nullopt);
  CFTypeRef data = nullptr;
  ASSERT_EQ(PMSessionGetDataFromSession(session, kPDE_PMPrintSettingsRef, &data), noErr);
  // Taken after the first fetch, so it does not matter how many owners the number already has;
  // only a change made by the second fetch counts.
  const CFIndex count = CFGetRetainCount(data);
  CFTypeRef again = nullptr;
  ASSERT_EQ(PMSessionGetDataFromSession(session, kPDE_PMPrintSettingsRef, &again), noErr);
  // Both fetches must give the same object, or comparing the two counts would say nothing about
  // retaining.
  EXPECT_EQ(again, data);
  EXPECT_EQ(CFGetRetainCount(data), count);
  disposeSession(session);
  disposeTicket(settings);
}

TEST(PrintSession, NullOrDisposedSessionIsAnError) {
  CFTypeRef data = nullptr;
  EXPECT_NE(PMSessionGetDataFromSession(nullptr, kPDE_PMPrintSettingsRef, &data), noErr);
  PMPrintSession session = createSession(std::nullopt, std::nullopt);
  EXPECT_NE(PMSessionGetDataFromSession(session, nullptr, &data), noErr);
  EXPECT_NE(PMSessionGetDataFromSession(session, kPDE_PMPrintSettingsRef, nullptr), noErr);
  disposeSession(session);
  // The variable still holds the old session value, which must be refused once the session is
  // disposed of.
  EXPECT_NE(PMSessionGetDataFromSession(session, kPDE_PMPrintSettingsRef, &data), noErr);
  // Still null from its declaration, so none of the failed calls above wrote to it.
  EXPECT_EQ(data, nullptr);
}

TEST(PrintSession, SessionsAndTicketsLeaveNothingBehind) {
  // Taken before anything is created, so both later comparisons measure this test alone.
  const auto before = platform::driver::readLedger();
  PMTicketRef settings = createTicket();
  PMPrintSession session = createSession(settings, std::nullopt);
  EXPECT_EQ(PMTicketSetCString(settings, kClient, CFSTR("k"), "v", false), noErr);
  CFStringRef text = nullptr;
  // The ticket keeps the string it hands out, which gives it more to free on disposal. The test
  // therefore does not release text.
  EXPECT_EQ(PMTicketGetCFString(settings, kPMTopLevel, kPMTopLevel, CFSTR("k"), &text), noErr);
  const auto during = platform::driver::ledgerDifference(before, platform::driver::readLedger());
  // Searches for the entry because the difference holds at least two lines here, and their order
  // is not what is being tested.
  EXPECT_NE(std::find(during.begin(), during.end(), "Ticket: +1"), during.end());
  EXPECT_NE(std::find(during.begin(), during.end(), "PrintSession: +1"), during.end());
  disposeSession(session);
  disposeTicket(settings);
  // Compared with the first snapshot again: after disposal the difference must have no lines at
  // all.
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
}

TEST_F(TicketTest, SInt32RoundTripsAtTheTopLevel) {
  // A negative number shows that the sign survives storing and reading.
  ASSERT_EQ(PMTicketSetSInt32(ticket, kClient, CFSTR("com.orvan.Act.On"), -7, false), noErr);
  SInt32 value = 0;
  // Names the top level by its constant; most tests below pass plain 0 for the same two arguments.
  EXPECT_EQ(PMTicketGetSInt32(ticket, kPMTopLevel, kPMTopLevel, CFSTR("com.orvan.Act.On"), &value), noErr);
  EXPECT_EQ(value, -7);
}

TEST_F(TicketTest, KeysAreCaseSensitive) {
  ASSERT_EQ(PMTicketSetSInt32(ticket, kClient, CFSTR("Key"), 1, false), noErr);
  // 99 is neither the stored 1 nor 0, so both a wrong match and a cleared output would show.
  SInt32 value = 99;
  EXPECT_EQ(PMTicketGetSInt32(ticket, 0, 0, CFSTR("key"), &value), kPMKeyNotFound);
  EXPECT_EQ(value, 99);
}

TEST_F(TicketTest, AbsentItemIsAnErrorAndWritesNothing) {
  SInt32 value = 42;
  // The buffer has room to spare, so the size passed below cannot be what makes the read fail.
  char text[8] = "keep";
  EXPECT_EQ(PMTicketGetSInt32(ticket, 0, 0, CFSTR("absent"), &value), kPMKeyNotFound);
  EXPECT_EQ(PMTicketGetCString(ticket, 0, 0, CFSTR("absent"), sizeof(text), kCFStringEncodingUTF8, text),
            kPMKeyNotFound);
  EXPECT_EQ(value, 42);
  EXPECT_STREQ(text, "keep");
}

// Stores one item of each kind and reads each with the getters for the other kind. Numbers and
// text are not converted into one another, even though both keys exist.
TEST_F(TicketTest, WrongTypeReadsFailAndWriteNothing) {
  ASSERT_EQ(PMTicketSetSInt32(ticket, kClient, CFSTR("number"), 5, false), noErr);
  ASSERT_EQ(PMTicketSetCString(ticket, kClient, CFSTR("text"), "abc", false), noErr);
  SInt32 value = 42;
  char text[8] = "keep";
  CFStringRef string = nullptr;
  EXPECT_NE(PMTicketGetSInt32(ticket, 0, 0, CFSTR("text"), &value), noErr);
  EXPECT_NE(PMTicketGetCString(ticket, 0, 0, CFSTR("number"), sizeof(text), kCFStringEncodingUTF8, text), noErr);
  EXPECT_NE(PMTicketGetCFString(ticket, 0, 0, CFSTR("number"), &string), noErr);
  EXPECT_EQ(value, 42);
  EXPECT_STREQ(text, "keep");
  EXPECT_EQ(string, nullptr);
}

TEST_F(TicketTest, CStringRoundTripsWithItsNul) {
  ASSERT_EQ(PMTicketSetCString(ticket, kClient, CFSTR("com.orvan.Act.UID"), "user-01", false), noErr);
  char buffer[80];
  // Filling the buffer makes each byte the call writes distinguishable from one it leaves alone.
  std::memset(buffer, 'x', sizeof(buffer));
  // Reads in the system encoding, the one in which the C string was taken in, so the same bytes
  // are expected back.
  ASSERT_EQ(
      PMTicketGetCString(ticket, 0, 0, CFSTR("com.orvan.Act.UID"), sizeof(buffer), CFStringGetSystemEncoding(), buffer),
      noErr);
  EXPECT_STREQ(buffer, "user-01");
  // "user-01" takes indexes 0 to 6 and its NUL index 7, so index 8 is the first byte that must
  // stay as it was.
  EXPECT_EQ(buffer[8], 'x');  // nothing past the NUL
}

TEST_F(TicketTest, GetCStringTooSmallLeavesBufferAlone) {
  ASSERT_EQ(PMTicketSetCString(ticket, kClient, CFSTR("id"), "12345678", false), noErr);
  // Eight characters need nine bytes: one short of that is already too small.
  for (UInt32 size : {1u, 4u, 8u}) {
    char buffer[16];
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_NE(PMTicketGetCString(ticket, 0, 0, CFSTR("id"), size, kCFStringEncodingUTF8, buffer), noErr) << size;
    // Checks all 16 bytes, including those within the size offered: a truncated copy is as wrong
    // as an overrun.
    for (char c : buffer) ASSERT_EQ(c, '#') << size;
  }
  // Eight characters and the NUL fill this exactly, the smallest size that succeeds.
  char exact[9];
  EXPECT_EQ(PMTicketGetCString(ticket, 0, 0, CFSTR("id"), sizeof(exact), kCFStringEncodingUTF8, exact), noErr);
  EXPECT_STREQ(exact, "12345678");
}

TEST_F(TicketTest, GetCStringConvertsToTheEncodingAskedFor) {
  // "é" in the system encoding (Mac Roman 0x8E) is stored as the character, not as the byte.
  ASSERT_EQ(PMTicketSetCString(ticket, kClient, CFSTR("name"), "caf\x8E", false), noErr);
  // The Mac Roman form is four bytes and a NUL, five in all.
  char roman[8] = {};
  ASSERT_EQ(PMTicketGetCString(ticket, 0, 0, CFSTR("name"), sizeof(roman), kCFStringEncodingMacRoman, roman), noErr);
  EXPECT_STREQ(roman, "caf\x8E");
  char utf8[8] = {};
  // The same item now needs six bytes: three for "caf", two for the accented letter and one for
  // the NUL.
  ASSERT_EQ(PMTicketGetCString(ticket, 0, 0, CFSTR("name"), sizeof(utf8), kCFStringEncodingUTF8, utf8), noErr);
  EXPECT_STREQ(utf8, "caf\xC3\xA9");
  // Two UTF-8 bytes for one character: a buffer that holds the Mac Roman form may not hold this one.
  char tight[5];
  // Five bytes would hold the Mac Roman form but fall one short of the six that UTF-8 needs.
  std::memset(tight, '#', sizeof(tight));
  EXPECT_NE(PMTicketGetCString(ticket, 0, 0, CFSTR("name"), sizeof(tight), kCFStringEncodingUTF8, tight), noErr);
  // Even the part that would fit must not be copied: a truncated result would start with 'c'.
  EXPECT_EQ(tight[0], '#');
}

TEST_F(TicketTest, LockedItemHoldsAgainstAnotherClient) {
  ASSERT_EQ(PMTicketSetSInt32(ticket, kClient, CFSTR("locked"), 1, true), noErr);
  // The other client is refused whether it keeps the item's type or, on the next line, changes it.
  EXPECT_NE(PMTicketSetSInt32(ticket, kOther, CFSTR("locked"), 2, false), noErr);
  EXPECT_NE(PMTicketSetCString(ticket, kOther, CFSTR("locked"), "two", false), noErr);
  SInt32 value = 0;
  EXPECT_EQ(PMTicketGetSInt32(ticket, 0, 0, CFSTR("locked"), &value), noErr);
  // Still the first value, so the refused stores changed nothing.
  EXPECT_EQ(value, 1);
  // The client that locked it may still change it.
  EXPECT_EQ(PMTicketSetSInt32(ticket, kClient, CFSTR("locked"), 3, false), noErr);
  EXPECT_EQ(PMTicketGetSInt32(ticket, 0, 0, CFSTR("locked"), &value), noErr);
  EXPECT_EQ(value, 3);
}

// A store by a different client and of a different type takes the place of the old item
// completely.
TEST_F(TicketTest, UnlockedItemIsReplacedByAnyClient) {
  ASSERT_EQ(PMTicketSetSInt32(ticket, kClient, CFSTR("item"), 1, false), noErr);
  ASSERT_EQ(PMTicketSetCString(ticket, kOther, CFSTR("item"), "now text", false), noErr);
  char text[16];
  EXPECT_EQ(PMTicketGetCString(ticket, 0, 0, CFSTR("item"), sizeof(text), kCFStringEncodingUTF8, text), noErr);
  EXPECT_STREQ(text, "now text");
  // The driver's list shows what a getter cannot: there is one item and not two, and its client is
  // now the second one.
  const auto items = platform::driver::ticketItems(ticket);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].clientID, "com.other.client");
  EXPECT_TRUE(items[0].isString);
}

TEST_F(TicketTest, StaleOrInventedReferencesAreErrors) {
  // References are not reused, so this one stays invalid whatever tickets are created later.
  PMTicketRef stale = createTicket();
  disposeTicket(stale);
  // Covers a disposed reference, zero, a negative number and one far above the live ticket's.
  for (PMTicketRef bad : {stale, PMTicketRef(0), PMTicketRef(-1), PMTicketRef(ticket + 100000)}) {
    SInt32 value = 5;
    char text[4] = "ab";
    EXPECT_EQ(PMTicketSetSInt32(bad, kClient, CFSTR("k"), 1, false), kPMInvalidTicket) << bad;
    EXPECT_EQ(PMTicketSetCString(bad, kClient, CFSTR("k"), "x", false), kPMInvalidTicket) << bad;
    EXPECT_EQ(PMTicketGetSInt32(bad, 0, 0, CFSTR("k"), &value), kPMInvalidTicket) << bad;
    EXPECT_EQ(PMTicketGetCString(bad, 0, 0, CFSTR("k"), sizeof(text), kCFStringEncodingUTF8, text), kPMInvalidTicket);
    EXPECT_EQ(value, 5);
    EXPECT_STREQ(text, "ab");
  }
  disposeTicket(stale);  // disposing twice does nothing
}

TEST_F(TicketTest, NullArgumentsAreErrors) {
  SInt32 value = 0;
  EXPECT_NE(PMTicketSetSInt32(ticket, nullptr, CFSTR("k"), 1, false), noErr);
  EXPECT_NE(PMTicketSetSInt32(ticket, kClient, nullptr, 1, false), noErr);
  EXPECT_NE(PMTicketSetCString(ticket, kClient, CFSTR("k"), nullptr, false), noErr);
  EXPECT_NE(PMTicketGetSInt32(ticket, 0, 0, nullptr, &value), noErr);
  // The key must exist with the right type, so that the SInt32 read on the next line can fail only
  // because of its null output.
  ASSERT_EQ(PMTicketSetSInt32(ticket, kClient, CFSTR("k"), 1, false), noErr);
  EXPECT_NE(PMTicketGetSInt32(ticket, 0, 0, CFSTR("k"), nullptr), noErr);
  EXPECT_NE(PMTicketGetCString(ticket, 0, 0, CFSTR("k"), 8, kCFStringEncodingUTF8, nullptr), noErr);
  // One item, from the single store that succeeded; the refused ones left nothing behind.
  EXPECT_TRUE(platform::driver::ticketItems(ticket).size() == 1);
}

TEST_F(TicketTest, OnlyTheTopLevelHoldsItems) {
  ASSERT_EQ(PMTicketSetSInt32(ticket, kClient, CFSTR("k"), 1, false), noErr);
  SInt32 value = 0;
  // The two level arguments are made non-zero one at a time, so ignoring either of them would
  // show.
  EXPECT_NE(PMTicketGetSInt32(ticket, 1, 0, CFSTR("k"), &value), noErr);
  EXPECT_NE(PMTicketGetSInt32(ticket, 0, 1, CFSTR("k"), &value), noErr);
  EXPECT_EQ(value, 0);
}

TEST_F(TicketTest, GetCFStringIsKeptByTheTicket) {
  ASSERT_EQ(PMTicketSetCString(ticket, kClient, CFSTR("k"), "value", false), noErr);
  CFStringRef first = nullptr;
  CFStringRef second = nullptr;
  ASSERT_EQ(PMTicketGetCFString(ticket, 0, 0, CFSTR("k"), &first), noErr);
  ASSERT_EQ(PMTicketGetCFString(ticket, 0, 0, CFSTR("k"), &second), noErr);
  // Same pointer both times: the ticket caches the string by key and keeps ownership, so the
  // caller does not release it.
  EXPECT_EQ(first, second);
  EXPECT_TRUE(CFEqual(first, CFSTR("value")));
}

TEST_F(TicketTest, DriverListsItemsSortedByKey) {
  // "b" is stored before "a", so a list in order of insertion would fail the checks below.
  ASSERT_EQ(PMTicketSetSInt32(ticket, kClient, CFSTR("b"), 2, true), noErr);
  ASSERT_EQ(PMTicketSetCString(ticket, kOther, CFSTR("a"), "one", false), noErr);
  const auto items = platform::driver::ticketItems(ticket);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].key, "a");
  EXPECT_EQ(items[0].text, "one");
  EXPECT_FALSE(items[0].locked);
  EXPECT_EQ(items[1].key, "b");
  EXPECT_EQ(items[1].number, 2);
  EXPECT_TRUE(items[1].locked);
  // Each item keeps its own client, lock flag and value; none of them belongs to the ticket as a
  // whole.
  EXPECT_EQ(items[1].clientID, "com.pmvendor.printingmanager");
}

}  // namespace
