// Conformance of FSRefs, FSSpecs, catalog information and URL conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "internal/cf_util.h"
#include "platform/Files.h"
#include "test_support/test_files.h"

namespace {

// A Pascal string has its length in byte 0 and no terminator, so the text is the p[0] bytes from p
// + 1. Anything in the name field past that length is left out of comparisons.
std::string pascal(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// The length counts UTF-16 units, not bytes, and bounds the copy because the record's name has no
// terminator to stop at.
std::u16string unitsOf(const HFSUniStr255& name) { return std::u16string(name.unicode, name.unicode + name.length); }

// The item must exist before this is called, so tests write the file first. A gtest ASSERT needs a
// function returning void, hence EXPECT here: on failure the path is reported and the test carries
// on with a zeroed ref.
FSRef refFor(const std::string& path) {
  FSRef ref{};
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr) << path;
  return ref;
}

std::string pathOf(const FSRef& ref) {
  UInt8 path[4096];
  if (FSRefMakePath(&ref, path, sizeof(path)) != noErr) return "<none>";
  return reinterpret_cast<const char*>(path);
}

TEST(FSRef, RecordSizesAreThePlatforms) {
  EXPECT_EQ(sizeof(FSRef), 80u);
  // The 70 bytes are 2 for the volume, 4 for the parent ID and 64 for the name with its length
  // byte. With natural alignment the parent ID would move to offset 4 and the record would grow to
  // 72.
  EXPECT_EQ(sizeof(FSSpec), 70u);
  // A two-byte length and 255 two-byte units: 2 + 510 = 512.
  EXPECT_EQ(sizeof(HFSUniStr255), 512u);
}

TEST(FSRef, PathRoundTripsAndTellsDirectories) {
  platform::testing::TempDir dir;
  const std::string file = dir.write("a/b.gif", "x");
  FSRef ref{};
  // Starts as the wrong answer, so the check below passes only if the call really writes the flag.
  Boolean isDirectory = true;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(file.c_str()), &ref, &isDirectory), noErr);
  EXPECT_FALSE(isDirectory);
  EXPECT_EQ(pathOf(ref), file);
  // The path goes in with a trailing slash and must come back without it, so one directory has one
  // spelling.
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(dir.file("a/").c_str()), &ref, &isDirectory), noErr);
  EXPECT_TRUE(isDirectory);
  EXPECT_EQ(pathOf(ref), dir.file("a"));
}

TEST(FSRef, MissingPathsAndBadRefsAreErrors) {
  platform::testing::TempDir dir;
  FSRef ref{};
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(dir.file("none").c_str()), &ref, nullptr), fnfErr);
  EXPECT_EQ(FSPathMakeRef(nullptr, &ref, nullptr), paramErr);
  // Two refs that no call ever made, one all zeros and one full of a repeated byte. Each call that
  // takes a ref has to refuse both with an error.
  FSRef zero{};
  FSRef invented;
  std::memset(invented.hidden, 0x5A, sizeof(invented.hidden));
  UInt8 path[64];
  FSCatalogInfo info;
  for (const FSRef* bad : {&zero, &invented}) {
    EXPECT_NE(FSRefMakePath(bad, path, sizeof(path)), noErr);
    EXPECT_NE(FSGetCatalogInfo(bad, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr), noErr);
    HFSUniStr255 name;
    EXPECT_NE(FSGetFileDirName(bad, &name), noErr);
    FSRef parent;
    EXPECT_NE(FSGetParentRef(bad, &parent), noErr);
  }
  EXPECT_NE(FSGetCatalogInfo(nullptr, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr), noErr);
}

TEST(FSRef, PathBufferTooSmallIsAnError) {
  platform::testing::TempDir dir;
  const FSRef ref = refFor(dir.write("file", ""));
  UInt8 path[8];
  // The fill is a marker. The path cannot fit in eight bytes, and finding '#' still in the first
  // one shows that the failed call did not leave the start of a path behind.
  std::memset(path, '#', sizeof(path));
  EXPECT_NE(FSRefMakePath(&ref, path, sizeof(path)), noErr);
  EXPECT_EQ(path[0], '#');
}

// Equality is about the item, not the spelling of its path: "/./f" and a symbolic link both count
// as f. The file g is just as empty as f but is still a different item.
TEST(FSRef, CompareFindsTheSameItem) {
  platform::testing::TempDir dir;
  const std::string file = dir.write("f", "");
  std::filesystem::create_symlink(file, dir.file("link"));
  const FSRef a = refFor(file);
  const FSRef b = refFor(dir.path() + "/./f");
  const FSRef link = refFor(dir.file("link"));
  const FSRef other = refFor(dir.write("g", ""));
  EXPECT_EQ(FSCompareFSRefs(&a, &b), noErr);
  EXPECT_EQ(FSCompareFSRefs(&a, &link), noErr);
  EXPECT_NE(FSCompareFSRefs(&a, &other), noErr);
}

TEST(FSCatalogInfo, FillsWhatIsAskedWithNodeFlags) {
  platform::testing::TempDir dir;
  const FSRef file = refFor(dir.write("sub/data.bin", "12345"));
  const FSRef folder = refFor(dir.file("sub"));
  FSCatalogInfo info{};
  HFSUniStr255 name{};
  FSSpec fsSpec{};
  FSRef parent{};
  // One call fills four separate outputs: the catalog record, the Unicode name, the FSSpec and the
  // parent ref. The bitmap governs only the first; the others are requested by passing a pointer.
  ASSERT_EQ(
      FSGetCatalogInfo(&file, kFSCatInfoNodeFlags | kFSCatInfoDataSizes | kFSCatInfoNodeID | kFSCatInfoParentDirID,
                       &info, &name, &fsSpec, &parent),
      noErr);
  EXPECT_EQ(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
  EXPECT_EQ(info.dataLogicalSize, 5u);
  // The filled field reports which parts of the record were set, so it is masked down to the one
  // bit checked here.
  EXPECT_EQ(info.filled & kFSCatInfoNodeFlags, kFSCatInfoNodeFlags);
  EXPECT_EQ(unitsOf(name), u"data.bin");
  EXPECT_EQ(pascal(fsSpec.name), "data.bin");
  // Both hold the same directory ID, signed in the FSSpec and unsigned in the catalog record, so
  // one is cast before comparing.
  EXPECT_EQ(static_cast<UInt32>(fsSpec.parID), info.parentDirID);
  EXPECT_EQ(FSCompareFSRefs(&parent, &folder), noErr);

  FSCatalogInfo folderInfo{};
  ASSERT_EQ(FSGetCatalogInfo(&folder, kFSCatInfoNodeFlags | kFSCatInfoNodeID, &folderInfo, nullptr, nullptr, nullptr),
            noErr);
  EXPECT_EQ(folderInfo.nodeFlags & kFSNodeIsDirectoryMask, kFSNodeIsDirectoryMask);
  // A directory's own node ID is the number its children report as their parent. That is what
  // allows a node ID to be passed as the directory ID when an FSSpec is made.
  EXPECT_EQ(folderInfo.nodeID, info.parentDirID);
}

TEST(FSCatalogInfo, ItemThatWentAwayIsNotFound) {
  platform::testing::TempDir dir;
  const std::string path = dir.write("gone", "");
  const FSRef ref = refFor(path);
  // The ref was made while the file existed and is not changed by the removal. The calls below
  // must notice that the item is gone, not answer from what was known when the ref was made.
  std::filesystem::remove(path);
  FSCatalogInfo info;
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr), fnfErr);
  EXPECT_EQ(CFURLCreateFromFSRef(nullptr, &ref), nullptr);
}

TEST(FSSpec, MakesARefForTheSameItem) {
  platform::testing::TempDir dir;
  const FSRef file = refFor(dir.write("images/Accounting-On.gif", "x"));
  FSSpec fsSpec{};
  // With no catalog fields wanted, the info pointer may be null and the call serves only to make
  // the FSSpec.
  ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoNone, nullptr, nullptr, &fsSpec, nullptr), noErr);
  FSRef back{};
  ASSERT_EQ(FSpMakeFSRef(&fsSpec, &back), noErr);
  EXPECT_EQ(FSCompareFSRefs(&file, &back), noErr);
}

TEST(FSSpec, MakeFSSpecInADirectory) {
  platform::testing::TempDir dir;
  const FSRef folder = refFor(dir.makeDirectory("d"));
  dir.write("d/here.txt", "");
  FSCatalogInfo info{};
  ASSERT_EQ(FSGetCatalogInfo(&folder, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr), noErr);
  // The catalog record holds node IDs unsigned, while FSMakeFSSpec takes a signed directory ID.
  const SInt32 dirID = static_cast<SInt32>(info.nodeID);
  FSSpec fsSpec{};
  // The first byte is the length, 8 for "here.txt". A hex escape swallows every hex digit after
  // it, so a name beginning with a digit or a letter from a to f would need its literal split
  // after the length.
  ASSERT_EQ(FSMakeFSSpec(0, dirID, reinterpret_cast<const unsigned char*>("\x08here.txt"), &fsSpec), noErr);
  EXPECT_EQ(SInt32{fsSpec.parID}, dirID);  // a copy: the record is packed
  EXPECT_EQ(pascal(fsSpec.name), "here.txt");
  FSRef ref{};
  ASSERT_EQ(FSpMakeFSRef(&fsSpec, &ref), noErr);
  EXPECT_EQ(pathOf(ref), dir.file("d/here.txt"));
  // Not there yet: the FSSpec is made all the same, and making a ref from it fails.
  EXPECT_EQ(FSMakeFSSpec(0, dirID, reinterpret_cast<const unsigned char*>("\x07new.txt"), &fsSpec), fnfErr);
  EXPECT_EQ(pascal(fsSpec.name), "new.txt");
  EXPECT_EQ(FSpMakeFSRef(&fsSpec, &ref), fnfErr);
  // No directory has this ID, which is a different error from a known directory that lacks the
  // item.
  EXPECT_EQ(FSMakeFSSpec(0, 999999, reinterpret_cast<const unsigned char*>("\x01x"), &fsSpec), dirNFErr);
  // The four characters "../x" would climb out of the directory, so they are not accepted as a
  // name inside it.
  EXPECT_NE(FSMakeFSSpec(0, dirID, reinterpret_cast<const unsigned char*>("\x04../x"), &fsSpec), noErr);
}

TEST(FSSpec, LongNamesGetUniqueShortNamesThatResolve) {
  platform::testing::TempDir dir;
  // Both names share their first 80 characters and an FSSpec name holds 63, so simply cutting them
  // would give the same short name twice.
  const std::string stem(80, 'n');
  const FSRef first = refFor(dir.write(stem + "-first.gif", "1"));
  const FSRef second = refFor(dir.write(stem + "-second.gif", "2"));
  FSSpec a{}, b{};
  ASSERT_EQ(FSGetCatalogInfo(&first, kFSCatInfoNone, nullptr, nullptr, &a, nullptr), noErr);
  ASSERT_EQ(FSGetCatalogInfo(&second, kFSCatInfoNone, nullptr, nullptr, &b, nullptr), noErr);
  EXPECT_LE(a.name[0], 63);
  EXPECT_LE(b.name[0], 63);
  EXPECT_NE(pascal(a.name), pascal(b.name));
  // The shortened name keeps the extension, so the type can still be told from it.
  EXPECT_EQ(pascal(a.name).substr(pascal(a.name).size() - 4), ".gif");
  FSRef back{};
  // Each short name has to lead back to its own file; being different from the other is not
  // enough.
  ASSERT_EQ(FSpMakeFSRef(&a, &back), noErr);
  EXPECT_EQ(FSCompareFSRefs(&first, &back), noErr);
  ASSERT_EQ(FSpMakeFSRef(&b, &back), noErr);
  EXPECT_EQ(FSCompareFSRefs(&second, &back), noErr);
  // The full name is still there for whoever asks for it.
  HFSUniStr255 name{};
  ASSERT_EQ(FSGetFileDirName(&first, &name), noErr);
  // The suffix "-first.gif" has 10 characters, so the full name is 80 + 10 = 90 units.
  EXPECT_EQ(name.length, stem.size() + 10);
}

TEST(FSSpec, NamesOutsideTheSystemEncodingAreMangledToo) {
  platform::testing::TempDir dir;
  // This name is short enough for an FSSpec, but its characters have no Mac Roman form. The test
  // leaves the substitute name open and asks only that it resolves to the same file.
  const FSRef ref = refFor(dir.write("\xE6\x97\xA5\xE6\x9C\xAC.gif", ""));  // two CJK characters
  FSSpec fsSpec{};
  ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &fsSpec, nullptr), noErr);
  FSRef back{};
  ASSERT_EQ(FSpMakeFSRef(&fsSpec, &back), noErr);
  EXPECT_EQ(FSCompareFSRefs(&ref, &back), noErr);
  HFSUniStr255 name{};
  ASSERT_EQ(FSGetFileDirName(&ref, &name), noErr);
  EXPECT_EQ(unitsOf(name), u"\u65E5\u672C.gif");
}

TEST(FSSpec, AccentedNamesUseTheSystemEncoding) {
  platform::testing::TempDir dir;
  const FSRef ref = refFor(dir.write("caf\xC3\xA9", ""));
  FSSpec fsSpec{};
  ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &fsSpec, nullptr), noErr);
  // The accented letter takes two bytes in UTF-8 (C3 A9) and one in Mac Roman (8E), so the five
  // bytes on disk become a four-character name.
  EXPECT_EQ(pascal(fsSpec.name), "caf\x8E");
  FSRef back{};
  ASSERT_EQ(FSpMakeFSRef(&fsSpec, &back), noErr);
  EXPECT_EQ(FSCompareFSRefs(&ref, &back), noErr);
}

// Names are read eight bytes at a time; a character outside ASCII must be seen wherever it falls,
// in a whole run of eight, in the bytes after the last run or in the short names under eight.
TEST(FSSpec, NamesOfEveryLengthKeepTheirCharactersWhereverAnAccentFalls) {
  platform::testing::TempDir dir;
  // Lengths on both sides of the multiples of eight, up to 63, the longest name an FSSpec can hold
  // unshortened.
  for (size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 62u, 63u}) {
    // -1 means no accent. 0 and 7 are the ends of the first run of eight, 8 opens the second, and
    // the last entry is the final character, which may fall after the last whole run.
    for (long accentAt : {-1L, 0L, 7L, 8L, static_cast<long>(length) - 1}) {
      if (accentAt >= static_cast<long>(length)) continue;
      std::string utf8;
      std::u16string units;
      std::string macRoman;
      for (size_t i = 0; i < length; ++i) {
        const bool accent = static_cast<long>(i) == accentAt;
        // The letters repeat every 26 characters, not every 8, so a run that is dropped or copied
        // twice changes the result.
        const char plain = static_cast<char>('a' + i % 26);
        // The accent adds two bytes here but one unit and one Mac Roman byte below, shifting the
        // later bytes by one. At length 63 the UTF-8 name has 64 bytes and must still count as 63
        // characters.
        utf8 += accent ? std::string("\xC3\xA9") : std::string(1, plain);
        units += accent ? u'\u00E9' : static_cast<char16_t>(plain);
        macRoman += accent ? '\x8E' : plain;
      }
      const FSRef ref = refFor(dir.write(utf8, ""));
      HFSUniStr255 name{};
      ASSERT_EQ(FSGetFileDirName(&ref, &name), noErr);
      EXPECT_EQ(unitsOf(name), units) << length << " characters, accent at " << accentAt;
      FSSpec fsSpec{};
      ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &fsSpec, nullptr), noErr);
      EXPECT_EQ(pascal(fsSpec.name), macRoman) << length << " characters, accent at " << accentAt;
      // Some positions come up twice, as 7 does for length 8, so the file is removed to start each
      // pass without it.
      std::filesystem::remove(dir.path() + "/" + utf8);
    }
  }
}

TEST(FSSpec, ForgedShortNameDoesNotResolve) {
  platform::testing::TempDir dir;
  // At 74 characters the name is too long for an FSSpec, so the record gets a shortened one.
  const FSRef ref = refFor(dir.write(std::string(70, 'q') + ".gif", ""));
  FSSpec fsSpec{};
  ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &fsSpec, nullptr), noErr);
  fsSpec.name[1] = 'z';  // same node ID, different name
  FSRef back{};
  // The node ID alone does not resolve the FSSpec: the name given must also match the one that
  // belongs to that node.
  EXPECT_EQ(FSpMakeFSRef(&fsSpec, &back), fnfErr);
  EXPECT_EQ(FSpMakeFSRef(nullptr, &back), paramErr);
}

// The record holds 63 characters; a larger length byte is refused before the name is read past it.
TEST(FSSpec, LengthBytePastTheRecordIsABadName) {
  platform::testing::TempDir dir;
  const FSRef ref = refFor(dir.write("short.txt", ""));
  FSSpec fsSpec{};
  ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &fsSpec, nullptr), noErr);
  fsSpec.name[0] = 200;
  FSRef back{};
  // The fill shows whether the refused call wrote to its output; the first byte must still be 0xEE
  // afterwards.
  std::memset(&back, 0xEE, sizeof back);
  EXPECT_EQ(FSpMakeFSRef(&fsSpec, &back), -37);
  EXPECT_EQ(back.hidden[0], 0xEE);
}

TEST(CFURL, ConvertsToAndFromFSRef) {
  platform::testing::TempDir dir;
  const std::string path = dir.write("x/y.gif", "");
  CFURLRef url = platform::cf::createFileURL(path, false);
  FSRef ref{};
  ASSERT_TRUE(CFURLGetFSRef(url, &ref));
  EXPECT_EQ(pathOf(ref), path);
  CFURLRef back = CFURLCreateFromFSRef(nullptr, &ref);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(platform::cf::pathOf(back), path);
  // Both URLs came from create calls, so the test owns each and releases it once. CFRelease does
  // not accept null, which is why back is asserted first.
  CFRelease(back);
  CFRelease(url);

  const FSRef folder = refFor(dir.file("x"));
  CFURLRef folderURL = CFURLCreateFromFSRef(nullptr, &folder);
  ASSERT_NE(folderURL, nullptr);
  // The caller never says that the item is a folder; the URL's directory form comes from the item
  // the ref names.
  EXPECT_TRUE(CFURLHasDirectoryPath(folderURL));
  CFRelease(folderURL);

  // A URL can be made for a path where nothing exists. Only turning it into a ref needs the item,
  // and that reports failure as false, not as an error code.
  CFURLRef missing = platform::cf::createFileURL(dir.file("none"), false);
  EXPECT_FALSE(CFURLGetFSRef(missing, &ref));
  CFRelease(missing);
  EXPECT_FALSE(CFURLGetFSRef(nullptr, &ref));
  EXPECT_EQ(CFURLCreateFromFSRef(nullptr, nullptr), nullptr);
}

}  // namespace
