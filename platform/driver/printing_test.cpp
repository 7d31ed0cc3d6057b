// The driver's print sessions and tickets, and tickets saved as property lists.
#include "driver/printing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include "Files/test_files.h"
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

std::string settingsFile(const std::string& items) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + items + "</dict></plist>\n";
}

// The message says why the file is no ticket, once, without its path, which the caller names.
TEST(TicketFile, BadFilesGiveAMessageAndNoTicket) {
  platform::testing::TempDir dir;
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
  const std::string integer = "<key>com.orvan.Act.On</key><integer>";
  std::string huge = settingsFile("<key>a</key><string>" + std::string(4 << 20, 'x') + "</string>");
  struct Case {
    const char* name;
    std::string path;
    const char* message;
  } cases[] = {
      {"missing", dir.file("missing.plist"), "there is no such file"},
      {"directory", dir.makeDirectory("folder.plist"), "it is a directory"},
      {"empty", dir.write("empty.plist", ""), "it is empty"},
      {"larger than the limit", dir.write("huge.plist", huge), "it is larger than 4 MB"},
      {"endless device", "/dev/zero", "it is larger than 4 MB"},
      {"not a plist", dir.write("text.plist", "this is not a property list"),
       "it is not a property list (malformed XML property list)"},
      {"truncated", dir.write("cut.plist", head + "<dict><key>a</key><integer>1</int"), "it is not a property list"},
      {"array", dir.write("array.plist", head + "<array><integer>1</integer></array></plist>"),
       "it is not a dictionary of settings"},
      // libplist read these texts as 2, 0, 16, 2 and wrapped the last two to -1 and 1.
      {"letters after digits", dir.write("2abc.plist", settingsFile(integer + "2abc</integer>")),
       "it is not a property list (the integer \"2abc\" is no decimal number of 64 bits)"},
      {"no digits", dir.write("none.plist", settingsFile(integer + "</integer>")), "the integer \"\""},
      {"hexadecimal", dir.write("hex.plist", settingsFile(integer + "0x10</integer>")), "the integer \"0x10\""},
      {"fraction", dir.write("frac.plist", settingsFile(integer + "2.9</integer>")), "the integer \"2.9\""},
      {"above 64 bits", dir.write("above.plist", settingsFile(integer + "18446744073709551615</integer>")),
       "the integer \"18446744073709551615\""},
      {"below 64 bits", dir.write("below.plist", settingsFile(integer + "-99999999999999999999</integer>")),
       "the integer \"-99999999999999999999\""},
  };
  const auto before = platform::driver::readLedger();
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(loadTicket(c.path, &error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find(c.path), std::string::npos) << c.name << ": " << error;
  }
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
}

// An item the ticket cannot hold is absent, as the ticket service answers for any missing item; the items
// beside it are kept, and each one left out is named.
TEST(TicketFile, ItemsNeitherAThirtyTwoBitIntegerNorAStringAreLeftOutAndTheRestKept) {
  platform::testing::TempDir dir;
  const std::string path = dir.write(
      "mixed.plist", settingsFile("<key>com.orvan.Act.On</key><integer>2</integer>"
                                  "<key>com.orvan.Act.UID</key><string>jdoe</string>"
                                  "<key>real</key><real>1.5</real>"
                                  "<key>boolean</key><true/>"
                                  "<key>data</key><data>AQID</data>"
                                  "<key>date</key><date>2024-01-01T00:00:00Z</date>"
                                  "<key>array</key><array/>"
                                  "<key>dictionary</key><dict/>"
                                  "<key>above</key><integer>2147483648</integer>"
                                  "<key>below</key><integer>-2147483649</integer>"
                                  "<key>far above</key><integer>9223372036854775807</integer>"));
  const auto before = platform::driver::readLedger();
  std::string error;
  std::vector<std::string> leftOut;
  std::optional<PMTicketRef> ticket = loadTicket(path, &error, &leftOut);
  ASSERT_TRUE(ticket) << error;
  const auto items = ticketItems(*ticket);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].key, "com.orvan.Act.On");
  EXPECT_EQ(items[0].number, 2);
  EXPECT_EQ(items[1].key, "com.orvan.Act.UID");
  EXPECT_EQ(items[1].text, "jdoe");

  const char* absent[] = {"real", "boolean", "data", "date", "array", "dictionary", "above", "below", "far above"};
  ASSERT_EQ(leftOut.size(), std::size(absent));
  for (const char* key : absent) {
    SInt32 value = 7;
    auto name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    EXPECT_EQ(PMTicketGetSInt32(*ticket, 0, 0, name, &value), kPMKeyNotFound) << key;
    EXPECT_EQ(value, 7) << key;
    CFRelease(name);
    const std::string quoted = std::string("\"") + key + "\" is left out";
    auto namesKey = [&](const std::string& line) { return line.starts_with(quoted); };
    EXPECT_EQ(std::count_if(leftOut.begin(), leftOut.end(), namesKey), 1) << key;
  }
  const std::string above =
      "\"above\" is left out: a ticket item is a 32-bit integer or a string, not the integer 2147483648";
  EXPECT_NE(std::find(leftOut.begin(), leftOut.end(), above), leftOut.end());
  platform::driver::disposeTicket(*ticket);
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
}

// A ticket may come through a pipe; one nobody writes to reads as empty at once, and one that never ends
// is cut off at the limit.
TEST(TicketFile, PipesAreReadWithoutWaitingForAWriterAndNeverPastTheLimit) {
  platform::testing::TempDir dir;
  const std::string fifo = dir.file("ticket.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  EXPECT_FALSE(loadTicket(fifo, &error));
  EXPECT_EQ(error, "it is empty");

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::thread writer([&] {
    const std::string chunk(64 << 10, ' ');
    // Blanks without end, until the reader closes its end.
    while (write(ends[1], chunk.data(), chunk.size()) > 0) {
    }
    close(ends[1]);
  });
  const sighandler_t previous = signal(SIGPIPE, SIG_IGN);
  EXPECT_FALSE(loadTicket("/dev/fd/" + std::to_string(ends[0]), &error));
  close(ends[0]);
  writer.join();
  signal(SIGPIPE, previous);
  EXPECT_EQ(error, "it is larger than 4 MB");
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
