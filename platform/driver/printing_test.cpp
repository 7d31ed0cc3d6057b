// The driver's print sessions and tickets, and tickets saved as property lists.
#include "driver/printing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <thread>

#include "driver/ledger.h"
#include "platform/PPDLib.h"
#include "test_support/test_files.h"

namespace {

using platform::driver::loadTicket;
using platform::driver::saveTicket;
using platform::driver::ticketItems;

const CFStringRef kClient = CFSTR("com.pmvendor.printingmanager");

// Covers both kinds of item at their edges: the smallest 32-bit number, an empty string, and text
// that needs both a change of encoding and XML escaping.
TEST(TicketFile, RoundTripsThroughAPropertyListFile) {
  platform::testing::TempDir dir;
  // The ledger is read before the first ticket exists and compared after the last is disposed of,
  // so a ticket or CF object left behind on the way would show up as a difference.
  const auto before = platform::driver::readLedger();
  PMTicketRef ticket = platform::driver::createTicket();
  ASSERT_EQ(PMTicketSetSInt32(ticket, kClient, CFSTR("com.orvan.Act.On"), 2, false), noErr);
  // The smallest SInt32 is written as a subtraction because 2147483648 does not fit an int, so its
  // negation would have a wider type.
  ASSERT_EQ(PMTicketSetSInt32(ticket, kClient, CFSTR("com.orvan.Act.AT"), -2147483647 - 1, false), noErr);
  // The byte 8E is an e with an acute accent in Mac Roman. The ticket keeps its text as UTF-8, so
  // the same letter is expected below as the two bytes C3 A9. The characters after it are markup
  // in XML and must be escaped in the file.
  ASSERT_EQ(PMTicketSetCString(ticket, kClient, CFSTR("com.orvan.Act.UID"), "caf\x8E <&>", false), noErr);
  // An empty string has to come back as a string item with no text, and not vanish or turn into a
  // number.
  ASSERT_EQ(PMTicketSetCString(ticket, kClient, CFSTR("com.orvan.Act.AID"), "", false), noErr);
  std::string error;
  ASSERT_TRUE(saveTicket(ticket, dir.file("ticket.plist"), &error)) << error;

  std::optional<PMTicketRef> loaded = loadTicket(dir.file("ticket.plist"), &error);
  ASSERT_TRUE(loaded) << error;
  const auto items = ticketItems(*loaded);
  ASSERT_EQ(items.size(), 4u);
  // Items come sorted by key and not in the order they were set. Capitals compare by their
  // character codes, which puts AID before AT, then On, then UID.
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
  EXPECT_EQ(
      PMTicketGetCString(*loaded, 0, 0, CFSTR("com.orvan.Act.UID"), sizeof(text), CFStringGetSystemEncoding(), text),
      noErr);
  EXPECT_STREQ(text, "caf\x8E <&>");
  // The loaded ticket is a second one with its own reference, so both must be disposed of before
  // the ledger is compared.
  platform::driver::disposeTicket(*loaded);
  platform::driver::disposeTicket(ticket);
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
}

// The smallest form a person would type, with no DOCTYPE line, is enough for loadTicket.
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

// Wraps the items in a whole property list with a top-level dictionary. They are pasted in as they
// are, unescaped, so a test can pass comments or malformed numbers.
std::string settingsFile(const std::string& items) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + items + "</dict></plist>\n";
}

// The message says why the file is no ticket, once, without its path, which the caller names.
TEST(TicketFile, BadFilesGiveAMessageAndNoTicket) {
  platform::testing::TempDir dir;
  // Stops before the top-level dictionary, so that a case can put an array there or break off in
  // the middle of an element.
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
  const std::string integer = "<key>com.orvan.Act.On</key><integer>";
  // The string alone is 4 << 20 = 4194304 bytes, so with the XML around it the file is just over 4
  // MB.
  std::string huge = settingsFile("<key>a</key><string>" + std::string(4 << 20, 'x') + "</string>");
  // The message need only be part of the error, which lets a case leave out wording that comes
  // from the parser, as "truncated" does.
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
      // An integer text the ticket cannot read is left out (below), but not one in a comment, where the
      // ticket could not tell it from the text around it, nor one that holds more than text.
      {"bad integer in a comment", dir.write("comment.plist", settingsFile("<!-- <integer>2abc</integer> -->")),
       "it is not a property list (the integer \"2abc\" is no decimal number of 64 bits)"},
      {"integer holding a comment", dir.write("inner.plist", settingsFile(integer + "x<!-- 6 --></integer>")),
       "the integer \"x\" is no decimal number of 64 bits"},
  };
  // Read after the cases have written their files. The comparison at the end then shows that a
  // refused load leaves neither a ticket nor a property list behind, including the array case,
  // where a list was read and has to be released.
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
  // The integers sit just past each end of the 32-bit range: 2147483648 is one above the largest
  // and -2147483649 one below the smallest. The value of "far above" is the largest that 64 bits
  // hold, so it is still read as a number and refused only for its range.
  const std::string path =
      dir.write("mixed.plist", settingsFile("<key>com.orvan.Act.On</key><integer>2</integer>"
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
  // The total matches the number of absent keys, and the loop finds one line for each key, so
  // together they show that no other line was added.
  ASSERT_EQ(leftOut.size(), std::size(absent));
  for (const char* key : absent) {
    // Starts at 7 to show that a failed lookup leaves the caller's variable untouched.
    SInt32 value = 7;
    auto name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    EXPECT_EQ(PMTicketGetSInt32(*ticket, 0, 0, name, &value), kPMKeyNotFound) << key;
    EXPECT_EQ(value, 7) << key;
    CFRelease(name);
    // Both quotation marks belong to the prefix, so the line for "far above" is not counted as one
    // for "above".
    const std::string quoted = std::string("\"") + key + "\" is left out";
    auto namesKey = [&](const std::string& line) { return line.starts_with(quoted); };
    EXPECT_EQ(std::count_if(leftOut.begin(), leftOut.end(), namesKey), 1) << key;
  }
  // One line is compared whole, to fix the wording and the number in it.
  const std::string above =
      "\"above\" is left out: a ticket item is a 32-bit integer or a string, not the integer 2147483648";
  EXPECT_NE(std::find(leftOut.begin(), leftOut.end(), above), leftOut.end());
  platform::driver::disposeTicket(*ticket);
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
}

// The text of an integer is decimal, a sign before it and blanks around it allowed. libplist read "2abc" as 2,
// "" as 0, "0x10" as 16 and "2.9" as 2, and wrapped 18446744073709551615 to -1 and -99999999999999999999 to
// 1; any text that is no 32-bit number is left out, as a number too large is, and the rest of the ticket kept.
TEST(TicketFile, IntegerTextsThatAreNoThirtyTwoBitNumberAreLeftOutAndTheRestKept) {
  platform::testing::TempDir dir;
  // Left-out integers reach leftOut by two routes, and the wording tells which. Text that is no
  // 64-bit decimal number comes from the reader's list of unread integers and is quoted as "the
  // integer text". A number that fits 64 bits but not 32, such as 2147483648, is read first and
  // then refused by itemFromPlist, which names it as "the integer".
  struct Case {
    const char* element;
    std::optional<SInt32> kept;  // else left out, not this
    // Null for the kept cases, where leftOut must be empty and this is not read.
    const char* instead;
  } cases[] = {
      {"<integer>2abc</integer>", {}, "the integer text \"2abc\""},
      {"<integer></integer>", {}, "the integer text \"\""},
      {"<integer/>", {}, "the integer text \"\""},
      {"<integer>0x10</integer>", {}, "the integer text \"0x10\""},
      {"<integer>2.9</integer>", {}, "the integer text \"2.9\""},
      {"<integer>18446744073709551615</integer>", {}, "the integer text \"18446744073709551615\""},
      {"<integer>-99999999999999999999</integer>", {}, "the integer text \"-99999999999999999999\""},
      {"<integer>9223372036854775807</integer>", {}, "the integer 9223372036854775807"},
      {"<integer>2147483648</integer>", {}, "the integer 2147483648"},
      {"<integer>-2147483649</integer>", {}, "the integer -2147483649"},
      {"<integer>2147483647</integer>", 2147483647, nullptr},
      {"<integer>-2147483648</integer>", -2147483647 - 1, nullptr},
      {"<integer>+5</integer>", 5, nullptr},
      {"<integer> 7\n</integer>", 7, nullptr},
  };
  const auto before = platform::driver::readLedger();
  for (const Case& c : cases) {
    // The integer under test stands between two good items, so losing either neighbour would show
    // that the reader stopped at it or skipped too much.
    const std::string path = dir.write(
        "ticket.plist", settingsFile("<key>com.orvan.Act.On</key><integer>2</integer>"
                                     "<key>com.orvan.Act.AT</key>" +
                                     std::string(c.element) + "<key>com.orvan.Act.UID</key><string>jdoe</string>"));
    std::string error;
    std::vector<std::string> leftOut;
    std::optional<PMTicketRef> ticket = loadTicket(path, &error, &leftOut);
    ASSERT_TRUE(ticket) << c.element << ": " << error;
    SInt32 mode = 0, type = 7;
    EXPECT_EQ(PMTicketGetSInt32(*ticket, 0, 0, CFSTR("com.orvan.Act.On"), &mode), noErr) << c.element;
    EXPECT_EQ(mode, 2) << c.element;
    char user[80] = {};
    EXPECT_EQ(PMTicketGetCString(*ticket, 0, 0, CFSTR("com.orvan.Act.UID"), sizeof(user), kCFStringEncodingUTF8, user),
              noErr);
    EXPECT_STREQ(user, "jdoe") << c.element;
    // The status tells an item that is absent from one that was read as some other number, which
    // is what a lenient reading of "2abc" would give.
    const OSStatus status = PMTicketGetSInt32(*ticket, 0, 0, CFSTR("com.orvan.Act.AT"), &type);
    if (c.kept) {
      EXPECT_EQ(status, noErr) << c.element;
      EXPECT_EQ(type, *c.kept) << c.element;
      EXPECT_TRUE(leftOut.empty()) << c.element;
    } else {
      EXPECT_EQ(status, kPMKeyNotFound) << c.element;
      EXPECT_EQ(type, 7) << c.element;
      // Comparing the whole vector checks that there is one line as well as what it says.
      EXPECT_EQ(leftOut, std::vector<std::string>{std::string("\"com.orvan.Act.AT\" is left out: a ticket item is a "
                                                              "32-bit integer or a string, not ") +
                                                  c.instead})
          << c.element;
    }
    // Disposed of in each pass, so that the single ledger comparison after the loop covers all the
    // cases.
    platform::driver::disposeTicket(*ticket);
  }
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
}

// Bad texts beside each other are each named, in the order of their keys with the other items left out; one
// inside an array goes with the array, named once.
TEST(TicketFile, EveryItemLeftOutIsNamedOnceInTheOrderOfTheKeys) {
  platform::testing::TempDir dir;
  // The keys stand in the file as d, c, b, a. loadTicket adds the lines for unread integers (a and
  // d) after those for the other items (b and c), so only its sort at the end gives the order a,
  // b, c, d. The bad integer under b has a path longer than one key and gets no line of its own.
  const std::string path = dir.write("ticket.plist", settingsFile("<key>d</key><integer>0x10</integer>"
                                                                  "<key>c</key><real>1.5</real>"
                                                                  "<key>b</key><array><integer>2abc</integer></array>"
                                                                  "<key>a</key><integer>2.9</integer>"
                                                                  "<key>com.orvan.Act.On</key><integer>3</integer>"));
  std::string error;
  std::vector<std::string> leftOut;
  std::optional<PMTicketRef> ticket = loadTicket(path, &error, &leftOut);
  ASSERT_TRUE(ticket) << error;
  const std::string because = " is left out: a ticket item is a 32-bit integer or a string, not ";
  EXPECT_EQ(leftOut,
            (std::vector<std::string>{"\"a\"" + because + "the integer text \"2.9\"", "\"b\"" + because + "an array",
                                      "\"c\"" + because + "a real number or a date",
                                      "\"d\"" + because + "the integer text \"0x10\""}));
  // Only the item that fits is in the ticket; the four named above are not there even as empty
  // entries.
  ASSERT_EQ(ticketItems(*ticket).size(), 1u);
  EXPECT_EQ(ticketItems(*ticket)[0].number, 3);
  platform::driver::disposeTicket(*ticket);
}

// A ticket may come through a pipe; one nobody writes to reads as empty at once, and one that never ends
// is cut off at the limit.
TEST(TicketFile, PipesAreReadWithoutWaitingForAWriterAndNeverPastTheLimit) {
  platform::testing::TempDir dir;
  const std::string fifo = dir.file("ticket.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  // No process has this pipe open for writing. An open that waited for a writer would hang the
  // test here.
  EXPECT_FALSE(loadTicket(fifo, &error));
  EXPECT_EQ(error, "it is empty");

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The writer needs its own thread: a pipe holds far less than 4 MB, so writing it all before
  // loading would block for good.
  std::thread writer([&] {
    const std::string chunk(64 << 10, ' ');
    // Blanks without end, until the reader closes its end.
    while (write(ends[1], chunk.data(), chunk.size()) > 0) {
    }
    close(ends[1]);
  });
  // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process. When it
  // is ignored, write returns -1 and the writer's loop ends. This has to be in place before the
  // read end is closed below.
  const sighandler_t previous = signal(SIGPIPE, SIG_IGN);
  // The path names the read end of the pipe, which lets loadTicket open it like a file. The writer
  // does not stop by itself, so this returns only because reading ends at the limit.
  EXPECT_FALSE(loadTicket("/dev/fd/" + std::to_string(ends[0]), &error));
  // Closing the last read end is what makes the writer's next write fail. It must come before the
  // join, which would otherwise wait for a thread blocked on a full pipe.
  close(ends[0]);
  writer.join();
  // The old handler comes back only after the join, when no write can raise the signal any more.
  signal(SIGPIPE, previous);
  EXPECT_EQ(error, "it is larger than 4 MB");
}

TEST(TicketFile, SavingAStaleTicketOrToAnUnwritablePlaceFails) {
  platform::testing::TempDir dir;
  PMTicketRef ticket = platform::driver::createTicket();
  std::string error;
  // The ticket is valid here and only the folder is absent, so the message is about the place.
  EXPECT_FALSE(saveTicket(ticket, dir.file("no/such/folder/t.plist"), &error));
  EXPECT_EQ(error, "no such directory");
  platform::driver::disposeTicket(ticket);
  // Cleared so that the next message cannot be one left from the save above.
  error.clear();
  // Here the folder is fine and the ticket is stale; saveTicket looks the ticket up before it
  // builds or writes a thing.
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
  // The file holds 2 and the ticket now holds 3, so the value loaded at the end tells which save
  // the file comes from.
  ASSERT_EQ(PMTicketSetSInt32(ticket, kClient, CFSTR("com.orvan.Act.On"), 3, false), noErr);
  // With a limit of 0 not a byte can be written; with 100 the write can begin but the property
  // list does not fit. Both must fail in the same way.
  for (const rlim_t limit : {0, 100}) {
    // Lives for one pass of the loop, so the limit does not outlast the saves it is meant for.
    const platform::testing::FileSizeLimit full(limit);
    EXPECT_FALSE(saveTicket(ticket, path, &error)) << limit;
    EXPECT_EQ(error, "the file would pass the file-size limit") << limit;
  }
  platform::driver::disposeTicket(ticket);

  std::optional<PMTicketRef> saved = loadTicket(path, &error);
  ASSERT_TRUE(saved) << error;
  SInt32 mode = 0;
  EXPECT_EQ(PMTicketGetSInt32(*saved, 0, 0, CFSTR("com.orvan.Act.On"), &mode), noErr);
  // Still the 2 of the first save, after two failed attempts to write 3. A load that succeeds also
  // shows that the file was not truncated.
  EXPECT_EQ(mode, 2);
  platform::driver::disposeTicket(*saved);
}

TEST(PrinterInfoTicket, NamesThePPDInALockedItem) {
  PMTicketRef ticket = platform::driver::createPrinterInfoTicket("/printers/orvan.ppd");
  char path[64] = {};
  EXPECT_EQ(PMTicketGetCString(ticket, 0, 0, kPMPPDFileNameKey, sizeof(path), kCFStringEncodingUTF8, path), noErr);
  EXPECT_STREQ(path, "/printers/orvan.ppd");
  // The item is locked and belongs to another client, so this attempt to replace it has to fail.
  // Compare ReadsTheSettingsFormAsWrittenByHand, where an item that is not locked and has no
  // client can be replaced.
  EXPECT_NE(PMTicketSetCString(ticket, CFSTR("com.orvan"), kPMPPDFileNameKey, "/elsewhere.ppd", false), noErr);
  platform::driver::disposeTicket(ticket);
}

// A session stores only the number of a ticket, so whoever created the ticket still has to dispose
// of it.
TEST(DriverSession, DisposingTheSessionLeavesItsTicketsAlive) {
  PMTicketRef settings = platform::driver::createTicket();
  PMPrintSession session = platform::driver::createSession(settings, std::nullopt);
  platform::driver::disposeSession(session);
  // Setting an item works only on a ticket that still exists, so success here shows that disposing
  // of the session did not take the ticket with it.
  EXPECT_EQ(PMTicketSetSInt32(settings, kClient, CFSTR("k"), 1, false), noErr);
  platform::driver::disposeTicket(settings);
  platform::driver::disposeSession(session);  // stale: nothing happens
}

}  // namespace
