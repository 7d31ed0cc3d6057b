/*
 * Exercises the process-wide image cache: which names a directory scan records, how importers,
 * icons and images are made on the first request and served again later, and when the cache goes
 * away. The fixture writes files under a temporary Resources directory and builds a manager over
 * it with scan; the tests then call the manager's static getters and look straight into its public
 * dictionaries. Those dictionaries are class-wide, so an instance left behind by one test would
 * change the next, and the fixture checks for an absent cache on both sides. It also compares the
 * platform's ledger before and after, so that an importer left open fails the test.
 */
#include "images/image_import_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/ledger.h"
#include "testing/dialog_fixture.h"
#include "testing/test_images.h"

namespace {

using accounting_testing::TempDir;
using image_testing::kGreen;
using image_testing::kRed;
using image_testing::pathOfSpec;
using image_testing::refForPath;
using image_testing::solidGIF;

// A CFString that goes with its scope.
class Name {
 public:
  explicit Name(const std::string& text)
      : string_(CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8)) {}
  // The string is NULL when the text could not be converted, and CFRelease must not be given NULL.
  ~Name() {
    if (string_) CFRelease(string_);
  }
  // A copy would hold the same reference, and both destructors would release it.
  Name(const Name&) = delete;
  Name& operator=(const Name&) = delete;
  operator CFStringRef() const { return string_; }

 private:
  CFStringRef string_;
};

// A kind with no entry in the ledger counts as 0. Callers compare against an earlier reading, so
// what was already open does not matter.
long ledgerCount(const char* kind) {
  auto counts = platform::driver::readLedger().counts;
  auto found = counts.find(kind);
  return found == counts.end() ? 0 : found->second;
}

// Where the scan recorded name, or "" when it knows no such name.
std::string scannedPath(const std::string& name) {
  // The cache must be set up before this is called, since the lookup goes straight to fsSpecs
  // without checking it for NULL.
  Name key(name);
  const void* fsSpec = nullptr;
  if (!CFDictionaryGetValueIfPresent(ImageImportManager::fsSpecs, key, &fsSpec)) return "";
  return pathOfSpec(static_cast<const FSSpec*>(fsSpec));
}

bool cacheIsSetUp() {
  return ImageImportManager::fsSpecs && ImageImportManager::components && ImageImportManager::icons &&
         ImageImportManager::images;
}

// Not the negation of cacheIsSetUp: a set with only some of its dictionaries in place fails both
// checks.
bool cacheIsTornDown() {
  return !ImageImportManager::fsSpecs && !ImageImportManager::components && !ImageImportManager::icons &&
         !ImageImportManager::images;
}

// Every test starts and ends without a cache, and leaves the platform's ledger as it found it.
class ImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A cache already in place would be joined, not replaced, and its entries would mix with this
    // test's. The fatal assertion keeps the test body from running in that case.
    ASSERT_TRUE(cacheIsTornDown());
    before_ = platform::driver::readLedger();
  }
  void TearDown() override {
    // Deleting NULL does nothing, so a test may delete the manager itself as long as it resets
    // manager_ afterwards. The deletion has to come before the ledger is read, because it is what
    // closes the cached importers.
    delete manager_;
    manager_ = nullptr;
    EXPECT_TRUE(cacheIsTornDown());
    EXPECT_EQ(platform::driver::ledgerDifference(before_, platform::driver::readLedger()), std::vector<std::string>{});
  }

  std::string root() const { return files_.path() + "/Resources"; }
  std::string write(const std::string& relative, const std::string& contents) {
    return files_.write("Resources/" + relative, contents);
  }
  // The fixture owns the one manager made here. A second call in the same test would overwrite the
  // pointer and leave the instance count above zero, so further instances are held by the test
  // itself.
  void scan(const std::string& directory) {
    FSRef ref = refForPath(directory);
    manager_ = new ImageImportManager(ref);
  }

  TempDir files_;
  ImageImportManager* manager_ = nullptr;
  platform::driver::LedgerSnapshot before_;
};

TEST_F(ImageCacheTest, FilesAreFoundByNameAndByTheirOwnDirectoryAndName) {
  std::string top = write("a.gif", solidGIF(2, 2, kRed));
  std::string middle = write("sub/b.gif", solidGIF(2, 2, kRed));
  std::string deep = write("sub/deeper/c.gif", solidGIF(2, 2, kRed));
  scan(root());
  ASSERT_TRUE(cacheIsSetUp());

  struct Case {
    const char* name;
    std::string expected;  // "" finds nothing
  } cases[] = {
      {"a.gif", top},
      {"Resources/a.gif", top},
      {"b.gif", middle},
      {"sub/b.gif", middle},
      {"c.gif", deep},
      {"deeper/c.gif", deep},
      // More than one directory, or a directory that is not the file's own, finds nothing.
      {"Resources/sub/b.gif", ""},
      {"sub/deeper/c.gif", ""},
      {"sub/c.gif", ""},
      {"/a.gif", ""},
      // Directories make no entry.
      {"sub", ""},
      {"deeper", ""},
      {"Resources/sub", ""},
      // Case counts.
      {"A.gif", ""},
      {"a.GIF", ""},
      {"SUB/b.gif", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(scannedPath(c.name), c.expected) << c.name;
  // Three files with two keys each, the plain name and the directory's name with the file's, make
  // six.
  EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::fsSpecs), 6);
  // The scan opens nothing.
  EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::components), 0);
}

// Records the paths of the files a walk offers, in its order.
Boolean recordFile(Boolean, ItemCount, const FSCatalogInfo* info, const FSRef* ref, const FSSpec*, const HFSUniStr255*,
                   void* data) {
  // Skips directories just as the cache's own filter does, so both walks see the same sequence of
  // files.
  if (info->nodeFlags & kFSNodeIsDirectoryMask) return false;
  UInt8 path[4096] = {0};
  FSRefMakePath(ref, path, sizeof(path));
  static_cast<std::vector<std::string>*>(data)->push_back(reinterpret_cast<const char*>(path));
  return false;
}

TEST_F(ImageCacheTest, TheFileVisitedLaterWinsThePlainNameAndEachKeepsItsDirectoryKey) {
  std::string one = write("one/same.gif", solidGIF(2, 2, kRed));
  std::string two = write("two/same.gif", solidGIF(2, 2, kGreen));
  std::vector<std::string> visited;
  FSRef directory = refForPath(root());
  // The order of a walk is not assumed. The same walk, with the same arguments, is made first to
  // learn which of the two files comes last.
  ASSERT_EQ(FSIterateContainer(&directory, 0, kFSCatInfoNodeFlags, true, true, recordFile, &visited), noErr);
  ASSERT_EQ(visited.size(), 2u);

  scan(root());
  // Both files are stored under the plain key, and the later store replaces the earlier one.
  EXPECT_EQ(scannedPath("same.gif"), visited.back());
  EXPECT_EQ(scannedPath("one/same.gif"), one);
  EXPECT_EQ(scannedPath("two/same.gif"), two);
  // The replaced copy was freed, not kept: three keys, three copies (the sanitizer build sees a leak).
  EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::fsSpecs), 3);
}

TEST_F(ImageCacheTest, TheSameNameGivesTheSameImporterAndOpensItOnce) {
  write("Accounting-On.gif", solidGIF(4, 3, kGreen));
  scan(root());
  // Read after the scan, so the increases below come from the requests alone.
  long open = ledgerCount("Component");

  GraphicsImportComponent first = ImageImportManager::componentForFilename(CFSTR("Accounting-On.gif"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ledgerCount("Component"), open + 1);
  Rect natural{};
  EXPECT_EQ(GraphicsImportGetNaturalBounds(first, &natural), noErr);
  // A Rect lists top, left, bottom, right, so an image 4 wide and 3 high reads 0,0,3,4.
  EXPECT_EQ(image_testing::describe(natural), "0,0,3,4");

  EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("Accounting-On.gif")), first);
  // The directory-qualified key is a name of its own with its own importer.
  EXPECT_NE(ImageImportManager::componentForFilename(CFSTR("Resources/Accounting-On.gif")), nullptr);
  EXPECT_EQ(ledgerCount("Component"), open + 2);
  EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::components), 2);
}

TEST_F(ImageCacheTest, AFailedOpenIsRememberedAndNeverTriedAgain) {
  std::string path = write("broken.gif", "this is no image");
  scan(root());

  EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("broken.gif")), nullptr);
  EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::components), 1);
  // The failure is stored as a NULL value under the name. Fetching the value alone could not tell
  // that from an unknown name; only the presence of the key does.
  EXPECT_TRUE(CFDictionaryContainsKey(ImageImportManager::components, CFSTR("broken.gif")));

  // Even once the file has become readable, the cache keeps its answer.
  write("broken.gif", solidGIF(2, 2, kRed));
  // A second attempt would now succeed, so NULL here shows that the stored answer was used.
  EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("broken.gif")), nullptr);
  EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::components), 1);
}

TEST_F(ImageCacheTest, UnknownNamesGiveNoneAndStoreNothing) {
  write("a.gif", solidGIF(2, 2, kRed));
  scan(root());
  // Unlike a failed open, an unknown name is not remembered: the getter returns before it stores
  // anything, so a file added by a later scan can still be served.
  EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("missing.gif")), nullptr);
  EXPECT_EQ(ImageImportManager::componentForFilename(nullptr), nullptr);
  EXPECT_EQ(ImageImportManager::iconForFilename(CFSTR("missing.gif")), nullptr);
  EXPECT_EQ(ImageImportManager::iconForFilename(nullptr), nullptr);
  EXPECT_EQ(ImageImportManager::imageForFilename(CFSTR("missing.gif")), nullptr);
  EXPECT_EQ(ImageImportManager::imageForFilename(nullptr), nullptr);
  EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::components), 0);
  EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::icons), 0);
  EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::images), 0);
}

TEST_F(ImageCacheTest, ImagesAreLoadedOnceAndFailuresRemembered) {
  write("picture.gif", solidGIF(5, 7, kRed));
  write("text.gif", "not an image");
  scan(root());

  CGImageRef image = ImageImportManager::imageForFilename(CFSTR("picture.gif"));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(CGImageGetWidth(image), 5u);
  EXPECT_EQ(CGImageGetHeight(image), 7u);
  EXPECT_EQ(ImageImportManager::imageForFilename(CFSTR("picture.gif")), image);

  EXPECT_EQ(ImageImportManager::imageForFilename(CFSTR("text.gif")), nullptr);
  EXPECT_TRUE(CFDictionaryContainsKey(ImageImportManager::images, CFSTR("text.gif")));
  // One entry holds the image, the other the remembered NULL.
  EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::images), 2);
}

// An icon family: 'icns', its big-endian length, then one element of type and length with its data.
std::string iconFamily() {
  // The element's length counts its own header: 4 bytes of type, 4 of length and 4 of data make
  // 12, or 0x0c. The explicit 4 is needed because the literal begins with zero bytes, where a
  // plain C string would end.
  std::string element = std::string("ic04") + std::string("\0\0\0\x0c", 4) + "DATA";
  // The family's length covers its own 8-byte header too: 8 + 12 = 20, written below as the bytes
  // 0, 0, 0, 20.
  uint32_t total = 8 + element.size();
  std::string header = "icns";
  for (int shift = 24; shift >= 0; shift -= 8) header += char((total >> shift) & 0xFF);
  return header + element;
}

TEST_F(ImageCacheTest, IconsAreMadeOnceAndFailuresRemembered) {
  write("app.icns", iconFamily());
  write("plain.txt", "no icon family");
  scan(root());

  IconRef icon = ImageImportManager::iconForFilename(CFSTR("app.icns"));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(ImageImportManager::iconForFilename(CFSTR("app.icns")), icon);
  EXPECT_EQ(ImageImportManager::iconForFilename(CFSTR("plain.txt")), nullptr);
  EXPECT_TRUE(CFDictionaryContainsKey(ImageImportManager::icons, CFSTR("plain.txt")));
  EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::icons), 2);
}

TEST_F(ImageCacheTest, ADirectoryThatCannotBeReadSetsUpAnEmptyCache) {
  std::string file = write("file.gif", solidGIF(2, 2, kRed));
  std::string gone = files_.path() + "/gone";
  std::filesystem::create_directories(gone);
  // The reference has to be taken while the directory still exists; removing it afterwards makes
  // the reference stale.
  FSRef goneRef = refForPath(gone);
  std::filesystem::remove(gone);

  struct Case {
    const char* what;
    FSRef ref;
  } cases[] = {
      {"a zero-filled reference", FSRef{}},
      {"a file, not a directory", refForPath(file)},
      {"a directory removed since", goneRef},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    manager_ = new ImageImportManager(c.ref);
    // The dictionaries are created before the walk and the walk's result is ignored, so a failed
    // scan still leaves a usable, empty cache.
    EXPECT_TRUE(cacheIsSetUp());
    EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::fsSpecs), 0);
    EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("file.gif")), nullptr);
    EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::components), 0);
    // Each case needs the count back at zero, or the next manager would join this cache instead of
    // setting up its own.
    delete manager_;
    manager_ = nullptr;
  }
}

TEST_F(ImageCacheTest, TeardownClosesWhatWasMadeAndLeavesNoCache) {
  write("a.gif", solidGIF(2, 2, kRed));
  write("b.icns", iconFamily());
  scan(root());
  ASSERT_NE(ImageImportManager::componentForFilename(CFSTR("a.gif")), nullptr);
  ASSERT_NE(ImageImportManager::imageForFilename(CFSTR("a.gif")), nullptr);
  ASSERT_NE(ImageImportManager::iconForFilename(CFSTR("b.icns")), nullptr);
  // Leaves a NULL among the importers, which teardown must pass over instead of closing.
  EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("b.icns")), nullptr);  // remembered none, skipped

  delete manager_;
  manager_ = nullptr;
  EXPECT_TRUE(cacheIsTornDown());
  // Checked here as well as in TearDown, so that the requests below cannot blur what the teardown
  // itself released.
  EXPECT_EQ(platform::driver::ledgerDifference(before_, platform::driver::readLedger()), std::vector<std::string>{});
  // Without a cache nothing is served and nothing is stored.
  EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("a.gif")), nullptr);
  EXPECT_EQ(ImageImportManager::iconForFilename(CFSTR("b.icns")), nullptr);
  EXPECT_EQ(ImageImportManager::imageForFilename(CFSTR("a.gif")), nullptr);
  EXPECT_TRUE(cacheIsTornDown());
}

// Two dialogs in one process share one cache; it lives until the last of them goes.
TEST_F(ImageCacheTest, ASecondInstanceJoinsTheCacheAndTheLastOneTearsItDown) {
  write("a.gif", solidGIF(2, 2, kRed));
  // Lies beside Resources, not in it, so only the second manager's scan can find it.
  std::string other = files_.write("Other/b.gif", solidGIF(2, 2, kGreen));
  scan(root());
  GraphicsImportComponent first = ImageImportManager::componentForFilename(CFSTR("a.gif"));
  ASSERT_NE(first, nullptr);
  // Kept to show that the second constructor fills the existing dictionary and does not put a new
  // one in its place.
  CFMutableDictionaryRef fsSpecDictionary = ImageImportManager::fsSpecs;

  ImageImportManager* second = new ImageImportManager(refForPath(files_.path() + "/Other"));
  EXPECT_EQ(ImageImportManager::fsSpecs, fsSpecDictionary);
  EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("a.gif")), first);
  EXPECT_EQ(scannedPath("Other/b.gif"), other);

  // The first dialog goes; the second one's status image is still drawn.
  delete manager_;
  manager_ = nullptr;
  ASSERT_TRUE(cacheIsSetUp());
  EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("a.gif")), first);
  // Opened for the first time after the first manager has gone, so the scan records must have
  // survived as well as the importers already made.
  EXPECT_NE(ImageImportManager::componentForFilename(CFSTR("b.gif")), nullptr);

  delete second;
  EXPECT_TRUE(cacheIsTornDown());
}

TEST(ImageImportManagerFilterProc, IgnoresDirectoriesAndMissingArgumentsAndAlwaysGoesOn) {
  // Without value callbacks the dictionary does not own the copies stored in it, so the test frees
  // them itself. The filter takes its dictionary as an argument and needs no manager.
  CFMutableDictionaryRef scanned = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, nullptr);
  TempDir files;
  std::string path = files.write("x.gif", "x");
  FSRef ref = refForPath(path);
  FSSpec fsSpec{};
  HFSUniStr255 name{};
  FSCatalogInfo info{};
  // Fills real records for the file, so each call below differs from a valid one in a single
  // argument.
  ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags, &info, &name, &fsSpec, nullptr), noErr);

  FSCatalogInfo directory = info;
  directory.nodeFlags |= kFSNodeIsDirectoryMask;
  EXPECT_FALSE(ImageImportManagerFilterProc(false, 1, &directory, &ref, &fsSpec, &name, scanned));
  EXPECT_FALSE(ImageImportManagerFilterProc(false, 1, nullptr, &ref, &fsSpec, &name, scanned));
  EXPECT_FALSE(ImageImportManagerFilterProc(false, 1, &info, &ref, nullptr, &name, scanned));
  EXPECT_FALSE(ImageImportManagerFilterProc(false, 1, &info, &ref, &fsSpec, nullptr, scanned));
  EXPECT_FALSE(ImageImportManagerFilterProc(false, 1, &info, &ref, &fsSpec, &name, nullptr));
  EXPECT_EQ(CFDictionaryGetCount(scanned), 0);

  // A name record whose count claims more than it holds is read no further than its array.
  HFSUniStr255 overlong = name;
  // The array holds 255 units; the filter cuts the count of 4000 down to that before it makes the
  // key.
  overlong.length = 4000;
  EXPECT_FALSE(ImageImportManagerFilterProc(false, 1, &info, &ref, &fsSpec, &overlong, scanned));
  // One accepted file gives two keys, its name and its directory's name with its own.
  EXPECT_EQ(CFDictionaryGetCount(scanned), 2);

  const void** values = new const void*[2];
  CFDictionaryGetKeysAndValues(scanned, nullptr, values);
  // The filter made each copy with malloc, so free matches it. This comes before the release,
  // after which the pointers could no longer be fetched.
  for (int i = 0; i < 2; i++) free(const_cast<void*>(values[i]));
  delete[] values;
  CFRelease(scanned);
}

}  // namespace
