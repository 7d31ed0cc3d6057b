// The driver's print sessions and tickets, and tickets saved as property lists.
#include "driver/printing.h"

#include <gtest/gtest.h>

#include "test_support/test_files.h"
#include "driver/ledger.h"
#include "platform/PPDLib.h"

namespace {

using platform::driver::loadTicket;
using platform::driver::saveTicket;
using platform::driver::ticketItems;

const CFStringRef kClient = CFSTR("com.pmvendor.printingmanager");

TEST(TicketFile, RoundTripsThroughAPropertyListFile) {
  platform::testing::TempDir dir;
  const auto before = platform::driver::readLedger();
  PMTicketRef ticket = platform::driver::createTicket();
  ASSERT_EQ(PMTicketSetSInt32(ticket, kClient, CFSTR("com.orvan.Act.On"), 2, false), noErr);
  ASSERT_EQ(PMTicketSetSInt32(ticket, kClient, CFSTR("com.orvan.Act.AT"), -2147483647 - 1, false), noErr);
  ASSERT_EQ(PMTicketSetCString(ticket, kClient, CFSTR("com.orvan.Act.UID"), "caf\x8E <&>", false), noErr);
  ASSERT_EQ(PMTicketSetCString(ticket, kClient, CFSTR("com.orvan.Act.AID"), "", false), noErr);
  std::string error;
  ASSERT_TRUE(saveTicket(ticket, dir.file("ticket.plist"), &error)) << error;

  std::optional<PMTicketRef> loaded = loadTicket(dir.file("ticket.plist"), &error);
  ASSERT_TRUE(loaded) << error;
  const auto items = ticketItems(*loaded);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].key, "com.orvan.Act.AID");
  EXPECT_TRUE(items[0].isString);
  EXPECT_EQ(items[0].text, "");
  EXPECT_EQ(items[1].key, "com.orvan.Act.AT");
  EXPECT_EQ(items[1].number, -2147483647 - 1);
  EXPECT_EQ(items[2].key, "com.orvan.Act.On");
  EXPECT_FALSE(items[2].isString);
  EXPECT_EQ(items[2].number, 2);
  EXPECT_EQ(items[3].key, "com.orvan.Act.UID");
  EXPECT_EQ(items[3].text, "caf\xC3\xA9 <&>");
  // Read back through the API in the system encoding, the value is the bytes that were written.
  char text[80] = {};
  EXPECT_EQ(PMTicketGetCString(*loaded, 0, 0, CFSTR("com.orvan.Act.UID"), sizeof(text), CFStringGetSystemEncoding(),
                               text),
            noErr);
  EXPECT_STREQ(text, "caf\x8E <&>");
  platform::driver::disposeTicket(*loaded);
  platform::driver::disposeTicket(ticket);
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
}

TEST(TicketFile, ReadsTheSettingsFormAsWrittenByHand) {
  platform::testing::TempDir dir;
  const std::string path = dir.write("settings.plist",
                                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<plist version=\"1.0\"><dict>\n"
                                     "  <key>com.orvan.Act.On</key><integer>3</integer>\n"
                                     "  <key>com.orvan.Act.UID</key><string>jdoe</string>\n"
                                     "</dict></plist>\n");
  std::string error;
  std::optional<PMTicketRef> ticket = loadTicket(path, &error);
  ASSERT_TRUE(ticket) << error;
  SInt32 mode = 0;
  EXPECT_EQ(PMTicketGetSInt32(*ticket, 0, 0, CFSTR("com.orvan.Act.On"), &mode), noErr);
  EXPECT_EQ(mode, 3);
  // Loaded items belong to no client, so the extension may replace them.
  EXPECT_EQ(PMTicketSetSInt32(*ticket, kClient, CFSTR("com.orvan.Act.On"), 1, false), noErr);
  platform::driver::disposeTicket(*ticket);
}

TEST(TicketFile, BadFilesGiveAMessageAndNoTicket) {
  platform::testing::TempDir dir;
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"missing", dir.file("missing.plist")},
      {"not a plist", dir.write("text.plist", "this is not a property list")},
      {"truncated", dir.write("cut.plist", head + "<dict><key>a</key><integer>1</int")},
      {"array", dir.write("array.plist", head + "<array><integer>1</integer></array></plist>")},
      {"real", dir.write("real.plist", head + "<dict><key>a</key><real>1.5</real></dict></plist>")},
      {"boolean", dir.write("bool.plist", head + "<dict><key>a</key><true/></dict></plist>")},
      {"too big", dir.write("big.plist", head + "<dict><key>a</key><integer>4294967296</integer></dict></plist>")},
      {"nested", dir.write("nested.plist", head + "<dict><key>a</key><dict/></dict></plist>")},
  };
  const auto before = platform::driver::readLedger();
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(loadTicket(c.path, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
}

TEST(TicketFile, SavingAStaleTicketOrToAnUnwritablePlaceFails) {
  platform::testing::TempDir dir;
  PMTicketRef ticket = platform::driver::createTicket();
  std::string error;
  EXPECT_FALSE(saveTicket(ticket, dir.file("no/such/folder/t.plist"), &error));
  EXPECT_EQ(error, "no such directory");
  platform::driver::disposeTicket(ticket);
  error.clear();
  EXPECT_FALSE(saveTicket(ticket, dir.file("t.plist"), &error));
  EXPECT_EQ(error, "no such ticket");
}

// A save cut short, as by a full disk, must not cost the ticket saved before: the next dialog starts from it.
TEST(TicketFile, ASaveCutShortLeavesTheTicketSavedBeforeWhole) {
  platform::testing::TempDir dir;
  const std::string path = dir.file("ticket.plist");
  PMTicketRef ticket = platform::driver::createTicket();
  ASSERT_EQ(PMTicketSetSInt32(ticket, kClient, CFSTR("com.orvan.Act.On"), 2, false), noErr);
  std::string error;
  ASSERT_TRUE(saveTicket(ticket, path, &error)) << error;
  ASSERT_EQ(PMTicketSetSInt32(ticket, kClient, CFSTR("com.orvan.Act.On"), 3, false), noErr);
  for (const rlim_t limit : {0, 100}) {
    const platform::testing::FileSizeLimit full(limit);
    EXPECT_FALSE(saveTicket(ticket, path, &error)) << limit;
    EXPECT_EQ(error, "the file would pass the file-size limit") << limit;
  }
  platform::driver::disposeTicket(ticket);

  std::optional<PMTicketRef> saved = loadTicket(path, &error);
  ASSERT_TRUE(saved) << error;
  SInt32 mode = 0;
  EXPECT_EQ(PMTicketGetSInt32(*saved, 0, 0, CFSTR("com.orvan.Act.On"), &mode), noErr);
  EXPECT_EQ(mode, 2);
  platform::driver::disposeTicket(*saved);
}

TEST(PrinterInfoTicket, NamesThePPDInALockedItem) {
  PMTicketRef ticket = platform::driver::createPrinterInfoTicket("/printers/orvan.ppd");
  char path[64] = {};
  EXPECT_EQ(PMTicketGetCString(ticket, 0, 0, kPMPPDFileNameKey, sizeof(path), kCFStringEncodingUTF8, path), noErr);
  EXPECT_STREQ(path, "/printers/orvan.ppd");
  EXPECT_NE(PMTicketSetCString(ticket, CFSTR("com.orvan"), kPMPPDFileNameKey, "/elsewhere.ppd", false), noErr);
  platform::driver::disposeTicket(ticket);
}

TEST(DriverSession, DisposingTheSessionLeavesItsTicketsAlive) {
  PMTicketRef settings = platform::driver::createTicket();
  PMPrintSession session = platform::driver::createSession(settings, std::nullopt);
  platform::driver::disposeSession(session);
  EXPECT_EQ(PMTicketSetSInt32(settings, kClient, CFSTR("k"), 1, false), noErr);
  platform::driver::disposeTicket(settings);
  platform::driver::disposeSession(session);  // stale: nothing happens
}

}  // namespace
