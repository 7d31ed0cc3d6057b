// Conformance of the compiled-PPD library over real PPD files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "driver/ledger.h"
#include "driver/printing.h"
#include "platform/PPDLib.h"
#include "test_support/test_files.h"

namespace {

// A PPD as printer vendors write them; extra lines go after the identification block.
std::string ppdText(const std::string& extraLines) {
  // Eleven keyword lines come before extraLines and four after, so the text adds 15 to the
  // keyword-line count and one option to the option count. Cases that sit near a parser bound must
  // reckon with both.
  return "*PPD-Adobe: \"4.3\"\n"
         "*% A comment line, which is no keyword\n"
         "*FormatVersion: \"4.3\"\n"
         "*FileVersion: \"1.0\"\n"
         "*LanguageVersion: English\n"
         "*LanguageEncoding: ISOLatin1\n"
         "*PCFileName: \"ORVAN.PPD\"\n"
         "*Product: \"(Orvan Laser)\"\n"
         "*PSVersion: \"(3010) 0\"\n"
         "*ModelName: \"Orvan Laser\"\n"
         "*ShortNickName: \"Orvan Laser\"\n"
         "*NickName: \"Orvan Laser\"\n" +
         extraLines +
         "*OpenUI *PageSize: PickOne\n"
         "*DefaultPageSize: A4\n"
         "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
         "*CloseUI: *PageSize\n";
}

// Takes the length from byte 0 and does not stop at a NUL, so trailing blanks and bytes past the
// length are told apart.
std::string pascal(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// A compiled PPD opened over a file, closed when the test ends.
class CompiledPPD {
 public:
  explicit CompiledPPD(const std::string& ppdPath) : ticket_(platform::driver::createPrinterInfoTicket(ppdPath)) {
    status = ppdOpenCompiledPPDFromTicket(ticket_, &ppd, &record);
  }
  // The ticket is disposed of whether or not the open worked, while a compiled PPD exists only
  // after noErr. The close needs the same record the open filled, because it compares the id
  // stored there.
  ~CompiledPPD() {
    if (status == noErr) ppdCloseCompiledPPDFromTicket(ppd, &record);
    platform::driver::disposeTicket(ticket_);
  }
  // The value of a main keyword as the caller's 256-byte buffer receives it.
  std::string value(const char* keyword, OSStatus* readStatus = nullptr) {
    Str255 name;
    // The length must fit in one byte, so keyword may have at most 255 characters.
    name[0] = static_cast<unsigned char>(std::strlen(keyword));
    std::memcpy(name + 1, keyword, name[0]);
    const SInt16 index = ppdGetMainIndex(ppd, name);
    // A marker instead of an empty string, so that an absent keyword differs from one whose value
    // is "". readStatus is left as it was in this case.
    if (index == kPPDKeywordNotFound) return "<missing>";
    Str255 buffer;
    const OSStatus got = ppdGetInvocationString(ppd, index, 0, buffer, sizeof(buffer));
    if (readStatus) *readStatus = got;
    return pascal(buffer);
  }

  OSStatus status = -1;
  PPDRef ppd = nullptr;
  PPDOpenRecord record{};

 private:
  PMTicketRef ticket_;
};

TEST(CompiledPPD, ManufacturerGivesItsPascalString) {
  platform::testing::TempDir dir;
  CompiledPPD compiled(dir.write("orvan.ppd", ppdText("*Manufacturer: \"Orvan\"\n")));
  ASSERT_EQ(compiled.status, noErr);
  ASSERT_NE(compiled.ppd, nullptr);
  // Starts as an error, so that noErr below can only come from the read.
  OSStatus status = -1;
  EXPECT_EQ(compiled.value("Manufacturer", &status), "Orvan");
  EXPECT_EQ(status, noErr);
}

// The caller owns the open's state: a 70-byte record, which the open fills and never writes past.
TEST(CompiledPPD, OpenWritesOnlyTheCallersSeventyByteRecord) {
  static_assert(sizeof(PPDOpenRecord) == 70);
  platform::testing::TempDir dir;
  PMTicketRef ticket = platform::driver::createPrinterInfoTicket(dir.write("p.ppd", ppdText("")));
  // The guard bytes follow the record directly. The open clears the whole record before it writes
  // its mark and id, so an overrun would turn guard bytes from 0xEE to 0.
  struct Guarded {
    PPDOpenRecord record;
    UInt8 guard[16];
  } guarded;
  std::memset(&guarded, 0xEE, sizeof guarded);
  PPDRef ppd = nullptr;
  ASSERT_EQ(ppdOpenCompiledPPDFromTicket(ticket, &ppd, &guarded.record), noErr);
  for (UInt8 byte : guarded.guard) EXPECT_EQ(byte, 0xEE);
  EXPECT_EQ(ppdCloseCompiledPPDFromTicket(ppd, &guarded.record), noErr);
  platform::driver::disposeTicket(ticket);
}

TEST(CompiledPPD, ValuesKeepWhatTheQuotesHold) {
  struct Case {
    const char* line;
    const char* keyword;
    const char* expected;
  } cases[] = {
      {"*Manufacturer: \"Orvan \"\n", "Manufacturer", "Orvan "},
      {"*Manufacturer: \"orvan\"\n", "Manufacturer", "orvan"},
      {"*Manufacturer: \"\"\n", "Manufacturer", ""},
      {"*Manufacturer: \"Orvan\"\n*Manufacturer: \"Other\"\n", "Manufacturer", "Orvan"},  // first one counts
      {"*cupsVersion: 2.4\n", "cupsVersion", "2.4"},
      {"*Manufacturer: \"Orvan\"\n", "NickName", "Orvan Laser"},
      {"*Manufacturer: \"Orvan\"\n", "manufacturer", "<missing>"},  // case matters
      {"", "Manufacturer", "<missing>"},
  };
  // Each case opens its own file, with the line under test placed among the standard
  // identification lines.
  for (const Case& c : cases) {
    platform::testing::TempDir dir;
    CompiledPPD compiled(dir.write("p.ppd", ppdText(c.line)));
    ASSERT_EQ(compiled.status, noErr) << c.line;
    EXPECT_EQ(compiled.value(c.keyword), c.expected) << c.line;
  }
}

TEST(CompiledPPD, TrailingBlankCountsInTheLength) {
  platform::testing::TempDir dir;
  CompiledPPD compiled(dir.write("p.ppd", ppdText("*Manufacturer: \"Orvan \"\n")));
  ASSERT_EQ(compiled.status, noErr);
  // 0x0c is 12, the number of letters in "Manufacturer".
  Str255 name =
      "\x0c"
      "Manufacturer";
  Str255 buffer;
  ASSERT_EQ(ppdGetInvocationString(compiled.ppd, ppdGetMainIndex(compiled.ppd, name), 0, buffer, sizeof(buffer)),
            noErr);
  // "Orvan " is six bytes. Text starts at index 1, so the blank is at index 6.
  EXPECT_EQ(buffer[0], 6);
  EXPECT_EQ(buffer[6], ' ');
}

TEST(CompiledPPD, LongValueIsCutToTheBufferNeverPastIt) {
  platform::testing::TempDir dir;
  // PPD lines stop at 255 bytes, so a longer value runs over several lines, as PostScript code does.
  const std::string line(200, 'v');
  // The value is 200 + 1 + 200 = 401 bytes, the line break included, which is more than a Pascal
  // string can hold.
  CompiledPPD compiled(dir.write("p.ppd", ppdText("*Manufacturer: \"" + line + "\n" + line + "\"\n")));
  ASSERT_EQ(compiled.status, noErr);
  Str255 name =
      "\x0c"
      "Manufacturer";
  const SInt16 index = ppdGetMainIndex(compiled.ppd, name);
  ASSERT_NE(index, kPPDKeywordNotFound);

  // Four bytes more than the size passed below, so that a write past the buffer shows as a lost
  // '#'.
  unsigned char full[260];
  std::memset(full, '#', sizeof(full));
  ppdGetInvocationString(compiled.ppd, index, 0, full, 256);
  // The length is the smallest of 401, 256 - 1 and 255. Value byte 200, the line break, therefore
  // lands at index 201, and index 255 is the last one written.
  EXPECT_EQ(full[0], 255);
  EXPECT_EQ(full[201], '\n');
  EXPECT_EQ(full[255], 'v');
  EXPECT_EQ(full[256], '#');

  unsigned char small[12];
  std::memset(small, '#', sizeof(small));
  // Here the buffer is the limit: of 8 bytes one holds the length, so 7 bytes of the value are
  // copied and index 8 stays untouched.
  ppdGetInvocationString(compiled.ppd, index, 0, small, 8);
  EXPECT_EQ(small[0], 7);
  EXPECT_EQ(small[7], 'v');
  EXPECT_EQ(small[8], '#');
}

TEST(CompiledPPD, FilesThatAreNoReadablePPDFailToOpen) {
  platform::testing::TempDir dir;
  // The first two paths fail the check for a regular file; the others are regular files with
  // contents that are no PPD. The binary one gives its length, 14, because its bytes include NULs.
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"missing", dir.file("missing.ppd")},
      {"directory", dir.makeDirectory("folder.ppd")},
      {"empty", dir.write("empty.ppd", "")},
      {"not a PPD", dir.write("text.ppd", "just some text\nwith lines\n")},
      {"binary", dir.write("gif.ppd", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14))},
  };
  const auto before = platform::driver::readLedger();
  for (const Case& c : cases) {
    CompiledPPD compiled(c.path);
    EXPECT_NE(compiled.status, noErr) << c.name;
    // The open sets the reference to nullptr before anything can fail, so a caller never keeps an
    // old value after an error.
    EXPECT_EQ(compiled.ppd, nullptr) << c.name;
  }
  // Each CompiledPPD ends with its loop pass, so its ticket is gone by now and any difference
  // would be something a failed open left behind.
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
}

// The line function gets the index, so that it can give every line a name of its own; repeated
// main keywords would collapse into the first.
std::string repeated(size_t count, const std::function<std::string(size_t)>& line) {
  std::string lines;
  for (size_t i = 0; i < count; ++i) lines += line(i);
  return lines;
}

// The bytes in a gzip member of one stored (uncompressed) block, which libcups would inflate on its own.
std::string gzipStored(const std::string& bytes) {
  // The CRC-32 that the gzip trailer carries, computed bit by bit from the lowest bit up.
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the constant is
    // applied only for a set bit, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  crc = ~crc;
  // gzip stores its numbers low byte first: little(0x0102, 2) gives 02 01.
  auto little = [](uint32_t value, int size) {
    std::string out;
    for (int i = 0; i < size; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
  };
  // A stored block has a 16-bit length, so bytes must be at most 65,535 long.
  const auto length = static_cast<uint16_t>(bytes.size());
  // The ten-byte header needs its explicit length because it contains NULs. After it come the byte
  // that marks a final stored block, the length and its complement, the data, and the CRC and
  // size.
  return std::string("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10) + '\x01' + little(length, 2) +
         little(static_cast<uint16_t>(~length), 2) + bytes + little(crc, 4) +
         little(static_cast<uint32_t>(bytes.size()), 4);
}

// libcups walks the groups and options before each new one and moves its sorted attributes on every
// insertion, so a few megabytes of them took it half a minute. Files beyond the bounds are no PPD the
// platform reads, refused before libcups sees them; files at the bounds open.
TEST(CompiledPPD, FilesBeyondTheParsersBoundsAreRefusedBeforeTheyAreParsed) {
  platform::testing::TempDir dir;
  // Each group is closed before the next opens. Only the opening line counts as a group, but both
  // count as keyword lines, 2,000 for 1,000 groups.
  auto groups = [](size_t count) {
    return repeated(count, [](size_t i) {
      return "*OpenGroup: G" + std::to_string(i) + "\n*CloseGroup: G" + std::to_string(i) + "\n";
    });
  };
  // The file's own PageSize is one option more.
  auto options = [](size_t count) {
    // Each option adds three keyword lines, so 4,999 of them make 14,997, well under the line
    // bound; the option bound alone decides these cases.
    return repeated(count, [](size_t i) {
      const std::string name = "O" + std::to_string(i);
      return "*OpenUI *" + name + ": PickOne\n*" + name + " A: \"\"\n*CloseUI: *" + name + "\n";
    });
  };
  auto keywords = [](size_t count) {
    return repeated(count, [](size_t i) { return "*K" + std::to_string(i) + ": \"\"\n"; });
  };
  const std::string manufacturer = "*Manufacturer: \"Orvan\"\n";
  // Each line is 2 + 57 + 1 = 60 bytes, and 69,906 of them come to 4,194,360 bytes, just over 4
  // MB. They outnumber the keyword-line bound, but comments are not counted, so only the file's
  // size matters.
  const std::string comments = repeated((4 << 20) / 60 + 1, [](size_t) { return "*%" + std::string(57, '-') + "\n"; });
  // With the manufacturer line the text has 16 keyword lines of its own, so the two keyword cases
  // hold 49,916 and 50,016 against a bound of 50,000. The 2,000 bytes taken off the comments leave
  // room for the rest of the text.
  struct Case {
    const char* name;
    std::string contents;
    OSStatus status;
  } cases[] = {
      {"1000 groups", ppdText(manufacturer + groups(1000)), noErr},
      {"1001 groups", ppdText(manufacturer + groups(1001)), kPPDSyntaxErr},
      {"5000 options", ppdText(manufacturer + options(4999)), noErr},
      {"5001 options", ppdText(manufacturer + options(5000)), kPPDSyntaxErr},
      {"49,900 more keyword lines", ppdText(manufacturer + keywords(49900)), noErr},
      {"50,000 more keyword lines", ppdText(manufacturer + keywords(50000)), kPPDSyntaxErr},
      {"4 MB of comments", ppdText(manufacturer + comments.substr(0, (4 << 20) - 2000)), noErr},
      {"more than 4 MB of comments", ppdText(manufacturer + comments), kPPDSyntaxErr},
      {"compressed", gzipStored(ppdText(manufacturer)), kPPDSyntaxErr},
  };
  const auto before = platform::driver::readLedger();
  for (const Case& c : cases) {
    // Every case rewrites the same path, so the result kept from an earlier case must not be used
    // for the new bytes.
    CompiledPPD compiled(dir.write("bounds.ppd", c.contents));
    EXPECT_EQ(compiled.status, c.status) << c.name;
    if (c.status == noErr) EXPECT_EQ(compiled.value("Manufacturer"), "Orvan") << c.name;
  }
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
}

// Every open reads the file as it now is: rewritten at once with the same size, broken, restored; and each
// open is a compiled PPD of its own, closed on its own.
TEST(CompiledPPD, ARewrittenPPDIsReadAsItNowIs) {
  platform::testing::TempDir dir;
  struct Step {
    std::string contents;
    const char* manufacturer;  // nullptr: the open fails
  };
  // "Orvan" and "Other" have the same length, so the size cannot reveal the change. The broken
  // step also drops the kept result, and the last step has to parse afresh.
  const Step steps[] = {
      {ppdText("*Manufacturer: \"Orvan\"\n"), "Orvan"},
      {ppdText("*Manufacturer: \"Other\"\n"), "Other"},
      {"just some text\n", nullptr},
      {ppdText("*Manufacturer: \"Orvan\"\n"), "Orvan"},
  };
  for (const Step& step : steps) {
    const std::string path = dir.write("changing.ppd", step.contents);
    CompiledPPD compiled(path);
    if (!step.manufacturer) {
      EXPECT_EQ(compiled.status, kPPDSyntaxErr);
      continue;
    }
    ASSERT_EQ(compiled.status, noErr) << step.manufacturer;
    EXPECT_EQ(compiled.value("Manufacturer"), step.manufacturer);
    // The bytes are unchanged, so the keywords come from the kept parse; the reference must still
    // be a new one, while the first is open.
    CompiledPPD again(path);
    ASSERT_EQ(again.status, noErr);
    EXPECT_NE(again.ppd, compiled.ppd);
    EXPECT_EQ(again.value("Manufacturer"), step.manufacturer);
  }
}

TEST(CompiledPPD, TicketWithoutAPPDNameFailsToOpen) {
  PMTicketRef ticket = platform::driver::createTicket();
  PPDRef ppd = nullptr;
  PPDOpenRecord record;
  EXPECT_NE(ppdOpenCompiledPPDFromTicket(ticket, &ppd, &record), noErr);
  // Reference 0 is no live ticket, whereas the ticket above is live but has no PPD name.
  EXPECT_NE(ppdOpenCompiledPPDFromTicket(0, &ppd, &record), noErr);
  EXPECT_NE(ppdOpenCompiledPPDFromTicket(ticket, nullptr, &record), noErr);
  EXPECT_NE(ppdOpenCompiledPPDFromTicket(ticket, &ppd, nullptr), noErr);
  EXPECT_EQ(ppd, nullptr);
  platform::driver::disposeTicket(ticket);
}

TEST(CompiledPPD, CloseReleasesAndTheReferenceIsThenStale) {
  platform::testing::TempDir dir;
  const std::string path = dir.write("p.ppd", ppdText("*Manufacturer: \"Orvan\"\n"));
  PMTicketRef ticket = platform::driver::createPrinterInfoTicket(path);
  // Taken after the ticket is made, so that the ledger shows the compiled PPD alone.
  const auto before = platform::driver::readLedger();
  PPDRef ppd = nullptr;
  PPDOpenRecord record;
  ASSERT_EQ(ppdOpenCompiledPPDFromTicket(ticket, &ppd, &record), noErr);
  EXPECT_EQ(platform::driver::ledgerDifference(before, platform::driver::readLedger()),
            std::vector<std::string>{"PPD: +1"});
  // A zeroed record lacks the mark, so the close refuses it and leaves the PPD open for the proper
  // close that follows.
  PPDOpenRecord other{};
  EXPECT_NE(ppdCloseCompiledPPDFromTicket(ppd, &other), noErr);  // not the record of this open
  EXPECT_EQ(ppdCloseCompiledPPDFromTicket(ppd, &record), noErr);
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());

  Str255 name =
      "\x0c"
      "Manufacturer";
  // The literal is split because a, b and c are hex digits and would otherwise be read as part of
  // the escape.
  Str255 buffer =
      "\x03"
      "abc";
  // The stale reference is looked up among the live ones and not found, so the calls fail without
  // reading the deleted object, and the buffer keeps "abc".
  EXPECT_EQ(ppdGetMainIndex(ppd, name), kPPDKeywordNotFound);
  EXPECT_NE(ppdGetInvocationString(ppd, 0, 0, buffer, sizeof(buffer)), noErr);
  EXPECT_EQ(pascal(buffer), "abc");
  EXPECT_NE(ppdCloseCompiledPPDFromTicket(ppd, &record), noErr);
  platform::driver::disposeTicket(ticket);
}

TEST(CompiledPPD, BadIndexesAndBuffersAreErrors) {
  platform::testing::TempDir dir;
  CompiledPPD compiled(dir.write("p.ppd", ppdText("*Manufacturer: \"Orvan\"\n")));
  ASSERT_EQ(compiled.status, noErr);
  Str255 buffer =
      "\x03"
      "abc";
  // Valid positions run from 0 to the number of keywords less one. A buffer of size 0 is refused
  // too, as it has no room even for the length byte.
  EXPECT_NE(ppdGetInvocationString(compiled.ppd, -1, 0, buffer, sizeof(buffer)), noErr);
  EXPECT_NE(ppdGetInvocationString(compiled.ppd, 30000, 0, buffer, sizeof(buffer)), noErr);
  EXPECT_NE(ppdGetInvocationString(compiled.ppd, 0, 0, buffer, 0), noErr);
  EXPECT_NE(ppdGetInvocationString(compiled.ppd, 0, 0, nullptr, 256), noErr);
  EXPECT_EQ(pascal(buffer), "abc");
  EXPECT_EQ(ppdGetMainIndex(compiled.ppd, nullptr), kPPDKeywordNotFound);
  // The buffer holds a well-formed Pascal string, so it is the null reference that gives this
  // result.
  EXPECT_EQ(ppdGetMainIndex(nullptr, buffer), kPPDKeywordNotFound);
}

}  // namespace
