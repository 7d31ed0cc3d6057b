// Conformance of Icon Services over icon family files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "driver/ledger.h"
#include "platform/IconServices.h"
#include "test_support/test_files.h"

namespace {

// Most significant byte first, each cast keeping the low eight bits: 32 becomes 00 00 00 20. The
// braces build the string from a list of characters, so zero bytes are kept where a C string would
// end at the first one.
std::string bigEndian(uint32_t value) {
  return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                     static_cast<char>(value)};
}

// A family with one element of the given payload; the header's length is the whole family's.
std::string iconFamily(const std::string& payload = std::string(16, '\x7F')) {
  // The default payload of 16 bytes makes an element of 8 + 16 = 24 bytes, and the family below is
  // then 8 + 24 = 32 bytes long.
  const std::string element = "is32" + bigEndian(static_cast<uint32_t>(8 + payload.size())) + payload;
  return "icns" + bigEndian(static_cast<uint32_t>(8 + element.size())) + element;
}

// The item must already exist, since FSPathMakeRef resolves a real path; tests therefore create it
// first. EXPECT is used because ASSERT needs a function that returns void, so after a failure the
// test goes on with whatever the spec holds.
FSSpec specFor(const std::string& path) {
  FSRef ref{};
  FSSpec fsSpec{};
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &fsSpec, nullptr), noErr);
  return fsSpec;
}

TEST(IconFamily, ReadIconFileResizesTheHandleAndMakesAnIconRef) {
  platform::testing::TempDir dir;
  const std::string family = iconFamily();
  const FSSpec fsSpec = specFor(dir.write("Status.icns", family));
  // Taken before NewHandle, so that the handle's own entry cancels out once it is disposed of and
  // only the icon is left in the difference.
  const auto before = platform::driver::readLedger();

  IconFamilyHandle handle = reinterpret_cast<IconFamilyHandle>(NewHandle(0));
  ASSERT_EQ(ReadIconFile(&fsSpec, &handle), noErr);
  // Locked while the bare *handle is passed around, since growing an unlocked handle would move
  // the block.
  HLock(reinterpret_cast<Handle>(handle));
  const Size size = GetHandleSize(reinterpret_cast<Handle>(handle));
  ASSERT_EQ(size, static_cast<Size>(family.size()));
  EXPECT_EQ(std::memcmp(*handle, family.data(), family.size()), 0);
  IconRef icon = nullptr;
  EXPECT_EQ(GetIconRefFromIconFamilyPtr(*handle, size, &icon), noErr);
  HUnlock(reinterpret_cast<Handle>(handle));
  // The icon keeps its own copy of the family, so the handle may go before the icon is released.
  DisposeHandle(reinterpret_cast<Handle>(handle));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(platform::driver::ledgerDifference(before, platform::driver::readLedger()),
            std::vector<std::string>{"IconRef: +1"});
  EXPECT_EQ(ReleaseIconRef(icon), noErr);
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
  // The first release took the ref out of the registry, so this one is refused before the deleted
  // record is touched.
  EXPECT_NE(ReleaseIconRef(icon), noErr);  // already released
}

TEST(IconFamily, BadFilesAreErrorsAndLeaveTheHandleAlone) {
  platform::testing::TempDir dir;
  const std::string good = iconFamily();
  std::string wrongType = good;
  wrongType[0] = 'x';
  std::string overlong = good;
  // Bytes 0 to 7 are the family's header, 8 to 11 the element's type and 12 to 15 its length.
  // Changing the last of these turns 24 into 0x50, or 80, with only 24 bytes left after the
  // header.
  overlong[15] = '\x50';  // the element claims more than the family holds
  // Truncating leaves 29 bytes and appending makes 34, while the header still says 32; both fail
  // the exact size check before any element is looked at.
  const struct {
    const char* name;
    std::string contents;
  } cases[] = {
      {"empty", ""},
      {"short header", "icns"},
      {"wrong type", wrongType},
      {"truncated", good.substr(0, good.size() - 3)},
      {"trailing bytes", good + "xx"},
      {"element past the end", overlong},
      {"a GIF", "GIF89a\x01\x00\x01\x00\x00\x00\x00;"},
  };
  for (const auto& c : cases) {
    const FSSpec fsSpec = specFor(dir.write("bad.icns", c.contents));
    // Known contents of a size no case would produce, so that either a resize or an overwrite
    // shows.
    Handle handle = NewHandle(3);
    std::memcpy(*handle, "abc", 3);
    IconFamilyHandle family = reinterpret_cast<IconFamilyHandle>(handle);
    EXPECT_NE(ReadIconFile(&fsSpec, &family), noErr) << c.name;
    EXPECT_EQ(GetHandleSize(handle), 3) << c.name;
    EXPECT_EQ(std::memcmp(*handle, "abc", 3), 0) << c.name;
    DisposeHandle(handle);
  }
}

TEST(IconFamily, MissingFileAndNullArgumentsAreErrors) {
  platform::testing::TempDir dir;
  const FSSpec parent = specFor(dir.write("x.icns", iconFamily()));
  FSSpec missing{};
  // FSMakeFSSpec fills in the spec even when it answers fnfErr, which gives a usable spec for a
  // file that is not there. The name is a Pascal string: \x04 is its length.
  ASSERT_EQ(FSMakeFSSpec(0, parent.parID, reinterpret_cast<const unsigned char*>("\x04none"), &missing), fnfErr);
  IconFamilyHandle handle = reinterpret_cast<IconFamilyHandle>(NewHandle(0));
  EXPECT_NE(ReadIconFile(&missing, &handle), noErr);
  EXPECT_NE(ReadIconFile(nullptr, &handle), noErr);
  EXPECT_NE(ReadIconFile(&parent, nullptr), noErr);
  // Distinct from the null pointer above: here the pointer is good but the handle it points at is
  // missing.
  IconFamilyHandle none = nullptr;
  EXPECT_NE(ReadIconFile(&parent, &none), noErr);
  DisposeHandle(reinterpret_cast<Handle>(handle));
}

// A directory or a pipe named like an icon file is refused without being read: reading a pipe would
// wait for a writer that never comes.
TEST(IconFamily, ItemsThatAreNotFilesAreRefusedWithoutReading) {
  platform::testing::TempDir dir;
  const std::string pipe = dir.file("pipe.icns");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string cases[] = {dir.makeDirectory("folder.icns"), pipe};
  for (const std::string& path : cases) {
    IconFamilyHandle handle = reinterpret_cast<IconFamilyHandle>(NewHandle(4));
    const FSSpec fsSpec = specFor(path);
    // The exact code matters: fnfErr would mean the path was not found, while noSuchIconErr shows
    // that the item was found and refused for its type.
    EXPECT_EQ(ReadIconFile(&fsSpec, &handle), noSuchIconErr) << path;
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(handle)), 4) << path;
    DisposeHandle(reinterpret_cast<Handle>(handle));
  }
}

TEST(IconFamily, IconRefNeedsAFamilyWhoseLengthIsItsSize) {
  const std::string family = iconFamily();
  const auto* data = reinterpret_cast<const IconFamilyResource*>(family.data());
  // A junk value that is not null, so that finding nullptr afterwards proves the failing call
  // cleared it.
  IconRef icon = reinterpret_cast<IconRef>(0x1);
  EXPECT_NE(GetIconRefFromIconFamilyPtr(data, static_cast<Size>(family.size()) - 1, &icon), noErr);
  EXPECT_EQ(icon, nullptr);
  EXPECT_NE(GetIconRefFromIconFamilyPtr(data, 0, &icon), noErr);
  // The size is positive, leaving the null pointer as the only reason to refuse.
  EXPECT_NE(GetIconRefFromIconFamilyPtr(nullptr, 24, &icon), noErr);
  EXPECT_NE(GetIconRefFromIconFamilyPtr(data, static_cast<Size>(family.size()), nullptr), noErr);
  // A header alone is an empty but valid family.
  const std::string header = "icns" + bigEndian(8);
  // With size 8 the walk over elements starts at its end and checks nothing, so the icon is made.
  EXPECT_EQ(GetIconRefFromIconFamilyPtr(reinterpret_cast<const IconFamilyResource*>(header.data()), 8, &icon), noErr);
  EXPECT_EQ(ReleaseIconRef(icon), noErr);
  EXPECT_NE(ReleaseIconRef(nullptr), noErr);
}

}  // namespace
