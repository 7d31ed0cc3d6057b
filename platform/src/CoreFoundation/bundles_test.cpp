// Conformance: bundles are directories with an information dictionary; their strings tables are looked up
// in the development region first, then in Resources, then fall back to the value and then the key.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "driver/cf_ref.h"
#include "driver/ledger.h"
#include "internal/cf_util.h"

namespace fs = std::filesystem;
using platform::cf::toUTF8;
using platform::driver::adopt;
using platform::driver::CFRef;

namespace {

// Builds small bundle directories on disk and checks what the CFBundle functions report about
// them: dictionary values, identity, URLs, resources and localized strings. Each test starts from
// a fresh root holding Sample.plugin, adds the tables or files it needs with writeFile, then opens
// a directory through create and asks. plistOf wraps key and value markup into a complete XML
// property list, so a test spells out just its entries. Owned results go through adopt, which
// matters because some tests assert exact retain counts.
std::string plistOf(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

// Makes the parent directories first, since an ofstream creates none. The temporary stream closes
// at the end of its statement, so the contents can be read as soon as this returns. Binary mode
// keeps UTF-16 and binary property list bytes as given.
void writeFile(const fs::path& path, const std::string& contents) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

// A bundle directory made for one test and removed after it.
class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) /
            ("platform_bundle_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that was cut short, for instance by the alarm in the pipe test, never reaches
    // TearDown; clearing here keeps its leftovers out of this run.
    fs::remove_all(root_);
    bundlePath_ = root_ / "Sample.plugin";
    // There is no Resources folder and no executable file at first; tests add them. The region
    // English is what puts English.lproj first in the searches below.
    writeFile(bundlePath_ / "Contents/Info.plist",
              plistOf("<key>CFBundleIdentifier</key><string>com.example.sample</string>"
                      "<key>CFBundleDevelopmentRegion</key><string>English</string>"
                      "<key>CFBundleExecutable</key><string>Sample</string>"
                      "<key>Custom</key><integer>7</integer>"));
  }
  void TearDown() override { fs::remove_all(root_); }

  // The result converts to false when the directory is refused, and tests check just that. The URL
  // is released on return, while the reference to the bundle passes to the caller.
  CFRef<CFBundleRef> create(const fs::path& path) {
    auto url = adopt(platform::cf::createFileURL(path.string(), true));
    return adopt(CFBundleCreate(nullptr, url));
  }
  // Passes a null table name, which looks in Localizable.strings. The text is converted before the
  // copied string is released, so the result does not depend on it.
  std::string localized(CFBundleRef bundle, CFStringRef key, CFStringRef value) {
    auto string = adopt(CFBundleCopyLocalizedString(bundle, key, value, nullptr));
    return toUTF8(string);
  }

  fs::path root_;
  // Lies under root_, so removing root_ takes the bundle along.
  fs::path bundlePath_;
};

}  // namespace

TEST_F(BundleTest, InfoDictionaryValuesAndIdentifier) {
  auto bundle = create(bundlePath_);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(toUTF8(CFBundleGetIdentifier(bundle)), "com.example.sample");
  // Starts at 0 so that a conversion that stores nothing shows up against the expected 7.
  SInt32 custom = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("Custom"))),
                   kCFNumberSInt32Type, &custom);
  EXPECT_EQ(custom, 7);
  EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("Absent")), nullptr);
  EXPECT_EQ(CFGetTypeID(CFBundleGetInfoDictionary(bundle)), CFDictionaryGetTypeID());
}

// The second path carries an extra "." component, so the spellings differ while the directory is
// one. Both references are still held at the end, hence a count of 2.
TEST_F(BundleTest, SameDirectoryGivesTheSameBundleRetainedAgain) {
  auto first = create(bundlePath_);
  auto second = create(root_ / "." / "Sample.plugin");
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(CFGetRetainCount(first), 2);
}

// The lookup lends its result: the count stays 1 after it. The inner scope then drops that one
// reference, so the last lookup shows that being findable does not keep a bundle alive.
TEST_F(BundleTest, FoundByIdentifierWithoutARetainWhileItLives) {
  {
    auto bundle = create(bundlePath_);
    CFBundleRef found = CFBundleGetBundleWithIdentifier(CFSTR("com.example.sample"));
    EXPECT_EQ(found, bundle.get());
    EXPECT_EQ(CFGetRetainCount(bundle), 1);
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.example.SAMPLE")), nullptr);
  }
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.example.sample")), nullptr) << "released bundles are gone";
}

// An information dictionary that is no file (a folder, a pipe) is refused without being read: reading a
// pipe would wait for a writer that never comes, and the Print dialog with it.
TEST_F(BundleTest, DirectoryWithoutAReadableInfoPlistIsNotABundle) {
  // Contents exists here without an Info.plist, whereas Missing.plugin in the list below is never
  // made at all.
  fs::create_directories(root_ / "Empty.plugin/Contents");
  writeFile(root_ / "Broken.plugin/Contents/Info.plist", "<plist><dict><key>unclosed");
  // Well-formed, but its root is an array, so it is refused for not being a dictionary rather than
  // for its syntax.
  writeFile(root_ / "Array.plugin/Contents/Info.plist", "<plist version=\"1.0\"><array/></plist>");
  fs::create_directories(root_ / "Folder.plugin/Contents/Info.plist");
  fs::create_directories(root_ / "Pipe.plugin/Contents");
  ASSERT_EQ(mkfifo((root_ / "Pipe.plugin/Contents/Info.plist").c_str(), 0600), 0);
  alarm(30);  // a read that waits on the pipe ends the test here rather than hang the run
  for (const char* name :
       {"Empty.plugin", "Broken.plugin", "Array.plugin", "Missing.plugin", "Folder.plugin", "Pipe.plugin"})
    EXPECT_FALSE(create(root_ / name)) << name;
  // Cancels the pending alarm, which would otherwise end whatever test is running 30 seconds
  // later.
  alarm(0);
  EXPECT_EQ(CFBundleCreate(nullptr, nullptr), nullptr);
}

TEST_F(BundleTest, URLsOfTheBundleItsResourcesAndItsExecutable) {
  auto bundle = create(bundlePath_);
  // Expected paths start from the canonical form, since the temporary directory may itself be
  // reached through a symbolic link.
  std::string canonical = fs::canonical(bundlePath_).string();
  auto bundleURL = adopt(CFBundleCopyBundleURL(bundle));
  auto resources = adopt(CFBundleCopyResourcesDirectoryURL(bundle));
  EXPECT_EQ(platform::cf::pathOf(bundleURL), canonical);
  // The Resources URL is given although no such folder was made. The executable URL differs: it
  // depends on the file being there.
  EXPECT_EQ(platform::cf::pathOf(resources), canonical + "/Contents/Resources");
  EXPECT_EQ(CFBundleCopyExecutableURL(bundle), nullptr) << "no executable file yet";
  // An empty file is enough. The same bundle object finds it now, so the null answer above must
  // not have been remembered.
  writeFile(bundlePath_ / "Contents/MacOS/Sample", "");
  auto executable = adopt(CFBundleCopyExecutableURL(bundle));
  EXPECT_EQ(platform::cf::pathOf(executable), canonical + "/Contents/MacOS/Sample");
}

// Accounting.nib lies in both folders, so the path found tells which one won. on.gif lies in
// Resources alone and shows that the search goes on past the region folder.
TEST_F(BundleTest, ResourcesAreFoundInTheRegionFolderFirst) {
  writeFile(bundlePath_ / "Contents/Resources/English.lproj/Accounting.nib", "regional");
  writeFile(bundlePath_ / "Contents/Resources/Accounting.nib", "shared");
  writeFile(bundlePath_ / "Contents/Resources/on.gif", "image");
  auto bundle = create(bundlePath_);
  auto nib = adopt(CFBundleCopyResourceURL(bundle, CFSTR("Accounting"), CFSTR("nib"), nullptr));
  EXPECT_NE(platform::cf::pathOf(nib).find("English.lproj/Accounting.nib"), std::string::npos);
  auto image = adopt(CFBundleCopyResourceURL(bundle, CFSTR("on"), CFSTR("gif"), nullptr));
  EXPECT_NE(platform::cf::pathOf(image).find("Resources/on.gif"), std::string::npos);
  EXPECT_EQ(CFBundleCopyResourceURL(bundle, CFSTR("absent"), CFSTR("gif"), nullptr), nullptr);
}

TEST_F(BundleTest, LocalizedStringComesFromTheRegionTableThenResources) {
  writeFile(bundlePath_ / "Contents/Resources/English.lproj/Localizable.strings",
            plistOf("<key>Accounting</key><string>Job Accounting</string>"));
  writeFile(bundlePath_ / "Contents/Resources/Localizable.strings",
            plistOf("<key>Accounting</key><string>not this one</string>"
                    "<key>Only Shared</key><string>from Resources</string>"));
  auto bundle = create(bundlePath_);
  EXPECT_EQ(localized(bundle, CFSTR("Accounting"), nullptr), "Job Accounting");
  // The region table exists but lacks this key, which must not end the search before the shared
  // table is asked.
  EXPECT_EQ(localized(bundle, CFSTR("Only Shared"), nullptr), "from Resources");
}

TEST_F(BundleTest, LocalizedStringFallsBackToValueThenKey) {
  writeFile(bundlePath_ / "Contents/Resources/English.lproj/Localizable.strings",
            plistOf("<key>Known</key><string>translated</string>"));
  auto bundle = create(bundlePath_);
  EXPECT_EQ(localized(bundle, CFSTR("Unknown"), CFSTR("the value")), "the value");
  EXPECT_EQ(localized(bundle, CFSTR("Unknown"), nullptr), "Unknown");
  // An empty value counts as no value, so the key is shown and not a blank text.
  EXPECT_EQ(localized(bundle, CFSTR("Unknown"), CFSTR("")), "Unknown");
}

TEST_F(BundleTest, LookupsLeaveNothingBehindInTheLedger) {
  writeFile(bundlePath_ / "Contents/Resources/English.lproj/Localizable.strings",
            plistOf("<key>Known</key><string>translated</string>"));
  auto bundle = create(bundlePath_);
  // Read after the bundle is made, so the difference covers the two lookups alone: one that finds
  // its key and one that falls back.
  auto before = platform::driver::readLedger();
  localized(bundle, CFSTR("Known"), nullptr);
  localized(bundle, CFSTR("Unknown"), nullptr);
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
}

// Every lookup reads the table as the file now holds it, and hands out a string of its own.
TEST_F(BundleTest, ARewrittenTableIsReadAsItNowIs) {
  const fs::path table = bundlePath_ / "Contents/Resources/English.lproj/Localizable.strings";
  auto bundle = create(bundlePath_);
  struct Step {
    std::string contents;  // empty: the file is removed
    const char* expected;
  };
  // One bundle object answers all the steps, so an answer kept from an earlier step would show.
  // Equal sizes written back to back also defeat a check by size or by a coarse modification time.
  // After a bad or removed file the fallback must appear, not the last good text.
  const Step steps[] = {
      {plistOf("<key>Key</key><string>one</string>"), "one"},
      {plistOf("<key>Key</key><string>two</string>"), "two"},  // same size, at once
      {"not a property list", "fallback"},
      {"", "fallback"},
      {plistOf("<key>Key</key><string>one</string>"), "one"},
  };
  for (const Step& step : steps) {
    if (step.contents.empty())
      fs::remove(table);
    else
      writeFile(table, step.contents);
    EXPECT_EQ(localized(bundle, CFSTR("Key"), CFSTR("fallback")), step.expected) << step.contents;
  }
  // The last step left a readable table, so both calls find "one". They must still give separate
  // objects, each with a single reference owned by its caller.
  auto first = adopt(CFBundleCopyLocalizedString(bundle, CFSTR("Key"), nullptr, nullptr));
  auto second = adopt(CFBundleCopyLocalizedString(bundle, CFSTR("Key"), nullptr, nullptr));
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(CFGetRetainCount(first), 1);
}

TEST_F(BundleTest, MissingOrMalformedTablesGiveTheFallback) {
  auto bundle = create(bundlePath_);
  EXPECT_EQ(localized(bundle, CFSTR("Key"), nullptr), "Key") << "no table at all";
  // The text breaks off before its value, so the table is there but cannot be parsed. It is asked
  // for by name, which localized cannot do, hence the direct call below.
  writeFile(bundlePath_ / "Contents/Resources/English.lproj/Other.strings", "\"Key\" = ");
  auto string = adopt(CFBundleCopyLocalizedString(bundle, CFSTR("Key"), CFSTR("value"), CFSTR("Other")));
  EXPECT_EQ(toUTF8(string), "value");
}

TEST_F(BundleTest, BinaryStringsTablesAreRead) {
  const void* keys[] = {CFSTR("Cancel Alert")};
  const void* values[] = {CFSTR("Printing was cancelled.")};
  auto table = adopt(
      CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  auto data = adopt(CFPropertyListCreateData(nullptr, table, kCFPropertyListBinaryFormat_v1_0, 0, nullptr));
  // The length is passed along because binary data may hold zero bytes, at which a plain C string
  // would end.
  writeFile(bundlePath_ / "Contents/Resources/English.lproj/Localizable.strings",
            std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), CFDataGetLength(data)));
  auto bundle = create(bundlePath_);
  EXPECT_EQ(localized(bundle, CFSTR("Cancel Alert"), nullptr), "Printing was cancelled.");
}

// Strings tables are often kept in UTF-16; either byte order is read, as its mark says.
TEST_F(BundleTest, UTF16StringsTablesOfEitherByteOrderAreRead) {
  // The literal is split after \xA9 because a hex escape takes in every hex digit that follows,
  // and the "e" would become part of it.
  const std::string text = plistOf(
      "<key>Cancel Alert</key><string>Impression annul\xC3\xA9"
      "e</string>");
  // Writes a byte order mark, then two bytes for each character: "C" (0x43) becomes 00 43 in
  // big-endian order and 43 00 in little-endian. The XML header inside still says UTF-8, so the
  // mark has to win over it.
  auto utf16 = [&](bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : text) {
      // The table's only character beyond ASCII is U+00E9, two bytes in UTF-8.
      if (c == '\xC3') continue;
      // The UTF-8 pair C3 A9 becomes the one unit 00E9: C3 is skipped above and A9 is replaced by
      // E9.
      const char unit = c == '\xA9' ? '\xE9' : c;
      bytes += bigEndian ? std::string{'\0', unit} : std::string{unit, '\0'};
    }
    return bytes;
  };
  const fs::path table = bundlePath_ / "Contents/Resources/English.lproj/Localizable.strings";
  auto bundle = create(bundlePath_);
  for (bool bigEndian : {false, true}) {
    writeFile(table, utf16(bigEndian));
    EXPECT_EQ(localized(bundle, CFSTR("Cancel Alert"), nullptr),
              "Impression annul\xC3\xA9"
              "e")
        << bigEndian;
  }
  // A table its mark calls UTF-16 that is not shows the key.
  writeFile(table, utf16(false) + "x");
  // The added "x" makes the number of bytes odd, leaving half a unit at the end.
  EXPECT_EQ(localized(bundle, CFSTR("Cancel Alert"), nullptr), "Cancel Alert");
}

// A table or an information dictionary larger than any property list the platform reads (4 MB) is not
// read at all: the texts show their keys, the directory is no bundle.
TEST_F(BundleTest, FilesLargerThanAPropertyListMayBeAreNotRead) {
  // 4 << 20 is 4,194,304 bytes, so the markup around the padding takes each file just past the
  // limit. Key stands before the padding and the markup is well formed, which leaves size as the
  // reason for the refusal.
  const std::string padding(4 << 20, 'x');
  writeFile(bundlePath_ / "Contents/Resources/English.lproj/Localizable.strings",
            plistOf("<key>Key</key><string>translated</string><key>Padding</key><string>" + padding + "</string>"));
  auto bundle = create(bundlePath_);
  EXPECT_EQ(localized(bundle, CFSTR("Key"), nullptr), "Key");
  writeFile(root_ / "Large.plugin/Contents/Info.plist",
            plistOf("<key>CFBundleIdentifier</key><string>com.example.large</string><key>Padding</key><string>" +
                    padding + "</string>"));
  EXPECT_FALSE(create(root_ / "Large.plugin"));
}

// The value is a fallback for a lookup that finds nothing, not for a missing bundle or key: "v" is
// passed in both calls and null still comes back.
TEST_F(BundleTest, NullBundleOrKeyGivesNothing) {
  EXPECT_EQ(CFBundleCopyLocalizedString(nullptr, CFSTR("k"), CFSTR("v"), nullptr), nullptr);
  auto bundle = create(bundlePath_);
  EXPECT_EQ(CFBundleCopyLocalizedString(bundle, nullptr, CFSTR("v"), nullptr), nullptr);
  EXPECT_EQ(CFBundleGetIdentifier(nullptr), nullptr);
  EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(nullptr, CFSTR("k")), nullptr);
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(nullptr), nullptr);
  EXPECT_EQ(CFBundleCopyResourcesDirectoryURL(nullptr), nullptr);
}
