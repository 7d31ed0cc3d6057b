// Conformance of FSIterateContainer, FSGetParentRef and FSGetFileDirName.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "test_support/test_files.h"

namespace {

// Walks a small directory tree with FSIterateContainer and compares what the filter is offered
// with what readdir, lstat and std::filesystem report about the same tree. The fixture builds the
// tree, walk() passes record as the filter and a Recorder as its data, and the tests check the
// copied items once the walk has returned. Other filters delete directories or ask for parents in
// the middle of a walk. Further tests check FSGetParentRef and FSGetFileDirName on single
// references, including the volume root and null arguments. References are compared as path text,
// so expected paths must be in the normal form the node table stores.
struct Offered {
  std::string path;
  ItemCount level = 0;
  UInt16 nodeFlags = 0;
  FSCatalogInfoBitmap filled = 0;
  bool hadSpec = false;
  // Stays zero-filled when hadSpec is false, so check hadSpec before reading it.
  FSSpec fsSpec{};
  bool hadName = false;
  std::u16string name;
};

struct Recorder {
  std::vector<Offered> items;
  size_t stopAfter = 0;  // 0: never stop
};

std::string pathOf(const FSRef* ref) {
  UInt8 path[4096];
  if (FSRefMakePath(ref, path, sizeof(path)) != noErr) return "<none>";
  return reinterpret_cast<const char*>(path);
}

// Copies the values out, so that the tests can check them after the walk. It reads info and ref
// without a null check and takes data to be a Recorder; fsSpec and name may be null.
Boolean record(Boolean, ItemCount level, const FSCatalogInfo* info, const FSRef* ref, const FSSpec* fsSpec,
               const HFSUniStr255* name, void* data) {
  auto* recorder = static_cast<Recorder*>(data);
  Offered item;
  item.path = pathOf(ref);
  item.level = level;
  item.nodeFlags = info->nodeFlags;
  item.filled = info->filled;
  item.hadSpec = fsSpec != nullptr;
  if (fsSpec) item.fsSpec = *fsSpec;
  item.hadName = name != nullptr;
  // The record counts UTF-16 units and has no terminator. Units past length may be left from an
  // earlier name, so length alone bounds the copy.
  if (name) item.name.assign(name->unicode, name->unicode + name->length);
  recorder->items.push_back(item);
  // The item is stored before the count is compared, so the one that stops the walk is counted
  // too: with stopAfter 3 the calls return false, false, true and three items remain.
  return recorder->stopAfter != 0 && recorder->items.size() >= recorder->stopAfter;
}

// The item must exist when this is called. If it does not, the test is marked as failed but goes
// on with a zero-filled reference, since an ASSERT cannot be used in a function that returns a
// value.
FSRef refFor(const std::string& path) {
  FSRef ref{};
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr) << path;
  return ref;
}

// The order the file system itself gives: each directory's entries as readdir returns them, a
// subdirectory's items right after the subdirectory.
void fileSystemOrder(const std::string& directory, std::vector<std::string>* paths) {
  DIR* dir = opendir(directory.c_str());
  // ASSERT needs a function returning void, which is why the paths come back through a pointer. It
  // leaves this call alone, not the calls above it in the recursion.
  ASSERT_NE(dir, nullptr);
  std::vector<std::string> names;
  // The names are copied and the directory closed before any recursion, since a later readdir may
  // overwrite the entry, and so one directory at most is open at a time.
  while (const dirent* entry = readdir(dir))
    if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, "..")) names.push_back(entry->d_name);
  closedir(dir);
  for (const std::string& name : names) {
    const std::string path = directory + "/" + name;
    paths->push_back(path);
    struct stat info;
    // lstat does not follow links, so a link to a directory is listed but not entered, and a link
    // loop cannot recurse for ever.
    if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) fileSystemOrder(path, paths);
  }
}

// Resources/ with files, a subfolder with files and a sub-subfolder, and an empty folder.
class NestedDirectory : public ::testing::Test {
 protected:
  // Makes nine items below Resources: six at level 1 (four files, English.lproj and Empty), two at
  // level 2 (Localizable.strings and deep) and inner.gif at level 3. The counts in the tests below
  // depend on this tree.
  void SetUp() override {
    for (const char* file : {"Accounting-On.gif", "Accounting-Off.gif", "English.lproj/Localizable.strings",
                             "English.lproj/deep/inner.gif", "zeta.txt", "alpha.txt"})
      dir.write(std::string("Resources/") + file, "data");
    dir.makeDirectory("Resources/Empty");
    root = dir.file("Resources");
  }

  // Walks root with record and returns what was offered. A maxLevels of 0 sets no limit, and
  // stopAfter stays 0, so this filter never ends the walk early. The walk's result is dropped
  // unless status is given.
  Recorder walk(ItemCount maxLevels = 0, bool wantSpec = true, bool wantName = true, OSErr* status = nullptr) {
    Recorder recorder;
    const FSRef container = refFor(root);
    const OSErr result =
        FSIterateContainer(&container, maxLevels, kFSCatInfoNodeFlags, wantSpec, wantName, record, &recorder);
    if (status) *status = result;
    return recorder;
  }

  platform::testing::TempDir dir;
  std::string root;
};

TEST_F(NestedDirectory, OffersEveryItemDepthFirstInTheFileSystemsOrder) {
  // Starts as a value other than noErr, so the check cannot pass on a status that was never set.
  OSErr status = -1;
  const Recorder recorder = walk(0, true, true, &status);
  EXPECT_EQ(status, noErr);
  std::vector<std::string> expected;
  fileSystemOrder(root, &expected);
  std::vector<std::string> offered;
  for (const Offered& item : recorder.items) offered.push_back(item.path);
  EXPECT_EQ(offered, expected);
  // Guards against both lists being short in the same way, which the comparison above would not
  // notice.
  EXPECT_EQ(offered.size(), 9u);
}

TEST_F(NestedDirectory, ItemsCarryFlagsNamesLevelsAndFSSpecsOfTheirParents) {
  const Recorder recorder = walk();
  ASSERT_FALSE(recorder.items.empty());
  for (const Offered& item : recorder.items) {
    SCOPED_TRACE(item.path);
    const std::filesystem::path path(item.path);
    const bool directory = std::filesystem::is_directory(path);
    EXPECT_EQ((item.nodeFlags & kFSNodeIsDirectoryMask) != 0, directory);
    EXPECT_TRUE(item.filled & kFSCatInfoNodeFlags);
    ASSERT_TRUE(item.hadName);
    const std::string leaf = path.filename().string();
    // Widening byte by byte gives the right UTF-16 only because the fixture's names are ASCII.
    EXPECT_EQ(item.name, std::u16string(leaf.begin(), leaf.end()));
    const std::string relative = item.path.substr(root.size() + 1);
    // The level is one more than the slashes below root: "alpha.txt" has none and is at level 1,
    // "English.lproj/deep/inner.gif" has two and is at level 3.
    EXPECT_EQ(item.level, static_cast<ItemCount>(std::count(relative.begin(), relative.end(), '/') + 1));

    // The FSSpec names the item by its parent directory's ID.
    ASSERT_TRUE(item.hadSpec);
    // A Pascal string: byte 0 is the length and the characters follow, so "alpha.txt" has 9 in
    // name[0] and its text from name + 1.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(item.fsSpec.name + 1), item.fsSpec.name[0]), leaf);
    FSRef parent = refFor(path.parent_path().string());
    FSCatalogInfo parentInfo{};
    ASSERT_EQ(FSGetCatalogInfo(&parent, kFSCatInfoNodeID, &parentInfo, nullptr, nullptr, nullptr), noErr);
    // parID is signed and nodeID unsigned, hence the cast before comparing.
    EXPECT_EQ(static_cast<UInt32>(item.fsSpec.parID), parentInfo.nodeID);
    FSRef fromSpec{};
    // The way back: FSpMakeFSRef looks up the directory by parID and joins the name to it, which
    // must lead to the same item as its path does.
    ASSERT_EQ(FSpMakeFSRef(&item.fsSpec, &fromSpec), noErr);
    const FSRef direct = refFor(item.path);
    EXPECT_EQ(FSCompareFSRefs(&fromSpec, &direct), noErr);
  }
}

TEST_F(NestedDirectory, FSSpecAndNameAreOnlyGivenWhenWanted) {
  const Recorder recorder = walk(0, false, false);
  ASSERT_FALSE(recorder.items.empty());
  for (const Offered& item : recorder.items) {
    EXPECT_FALSE(item.hadSpec);
    EXPECT_FALSE(item.hadName);
    EXPECT_TRUE(item.filled & kFSCatInfoNodeFlags);  // node flags even though not asked for
  }
}

TEST_F(NestedDirectory, TrueFromTheFilterStopsTheWholeWalk) {
  // Each count is below the nine items of the tree, so a filter result that was ignored would show
  // as too many items. Stopping early still returns noErr.
  for (size_t stopAfter : {1u, 3u, 6u}) {
    Recorder recorder;
    recorder.stopAfter = stopAfter;
    const FSRef container = refFor(root);
    EXPECT_EQ(FSIterateContainer(&container, 0, kFSCatInfoNodeFlags, true, true, record, &recorder), noErr);
    EXPECT_EQ(recorder.items.size(), stopAfter);
  }
}

TEST_F(NestedDirectory, MaxLevelsLimitsTheDepth) {
  const Recorder one = walk(1);
  for (const Offered& item : one.items) EXPECT_EQ(item.level, 1u) << item.path;
  // Folders at the last permitted level are offered themselves, but not entered.
  EXPECT_EQ(one.items.size(), 6u);
  const Recorder two = walk(2);
  EXPECT_EQ(two.items.size(), 8u);  // all but English.lproj/deep/inner.gif
}

TEST_F(NestedDirectory, NoFilterIsAParameterError) {
  const FSRef container = refFor(root);
  EXPECT_EQ(FSIterateContainer(&container, 0, kFSCatInfoNodeFlags, true, true, nullptr, nullptr), paramErr);
  // The data pointer is null here, so record would crash if it were offered an item: the argument
  // must be refused before the walk starts.
  EXPECT_EQ(FSIterateContainer(nullptr, 0, kFSCatInfoNodeFlags, true, true, record, nullptr), paramErr);
}

TEST_F(NestedDirectory, AFileOrABadRefIsNoContainer) {
  Recorder recorder;
  const FSRef file = refFor(dir.file("Resources/alpha.txt"));
  EXPECT_NE(FSIterateContainer(&file, 0, kFSCatInfoNodeFlags, true, true, record, &recorder), noErr);
  FSRef zero{};
  // Zero-filled bytes lack the mark that nodeOfRef looks for, so this reference names no node.
  EXPECT_NE(FSIterateContainer(&zero, 0, kFSCatInfoNodeFlags, true, true, record, &recorder), noErr);
  EXPECT_TRUE(recorder.items.empty());
}

TEST_F(NestedDirectory, SymbolicLinkLoopsAreOfferedButNotEntered) {
  // This link leads back up to root and the next one to English.lproj, so a walk that followed
  // either would meet the same folders again.
  std::filesystem::create_directory_symlink(root, dir.file("Resources/English.lproj/loop"));
  std::filesystem::create_directory_symlink(dir.file("Resources/English.lproj"),
                                            dir.file("Resources/English.lproj/deep/up"));
  std::filesystem::create_symlink(dir.file("Resources/dangling-target"), dir.file("Resources/dangling"));
  OSErr status = -1;
  const Recorder recorder = walk(0, true, true, &status);
  EXPECT_EQ(status, noErr);
  EXPECT_EQ(recorder.items.size(), 12u);  // the nine items and the three links, once each
}

TEST_F(NestedDirectory, UnreadableSubdirectoryIsSkippedAndReported) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not keep the superuser out of a directory";
  const std::string locked = dir.file("Resources/English.lproj");
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  OSErr status = noErr;
  const Recorder recorder = walk(0, true, true, &status);
  // The mode is restored before the checks, so the folder is accessible again whatever they find.
  chmod(locked.c_str(), 0755);
  EXPECT_NE(status, noErr);
  // Nine items less the three below English.lproj: Localizable.strings, deep and inner.gif.
  EXPECT_EQ(recorder.items.size(), 6u);  // the folder itself is offered, its contents are not
}

// A directory that disappears once offered can no longer be read; the walk goes on with the rest.
Boolean removeWhenOffered(Boolean changed, ItemCount level, const FSCatalogInfo* info, const FSRef* ref,
                          const FSSpec* fsSpec, const HFSUniStr255* name, void* data) {
  // "/English.lproj" is 14 characters long. The size test comes first because the subtraction is
  // unsigned and would wrap round for a shorter path.
  if (pathOf(ref).size() > 14 && pathOf(ref).substr(pathOf(ref).size() - 14) == "/English.lproj")
    std::filesystem::remove_all(pathOf(ref));
  return record(changed, level, info, ref, fsSpec, name, data);
}

TEST_F(NestedDirectory, SubdirectoryThatCannotBeOpenedIsSkippedAndReported) {
  Recorder recorder;
  const FSRef container = refFor(root);
  EXPECT_NE(FSIterateContainer(&container, 0, kFSCatInfoNodeFlags, true, true, removeWhenOffered, &recorder), noErr);
  EXPECT_EQ(recorder.items.size(), 6u);
}

// Removes a directory the first time one of its items is offered, while its listing is being read.
struct RemoveWhileListed {
  Recorder recorder;
  std::string directory;
  bool removed = false;
};

Boolean removeWhileListed(Boolean changed, ItemCount level, const FSCatalogInfo* info, const FSRef* ref,
                          const FSSpec* fsSpec, const HFSUniStr255* name, void* data) {
  auto* removal = static_cast<RemoveWhileListed*>(data);
  // The flag limits the removal to the first item met. Later items of the same directory, if the
  // system still returns them, are just recorded.
  if (!removal->removed && std::filesystem::path(pathOf(ref)).parent_path() == removal->directory) {
    std::filesystem::remove_all(removal->directory);
    removal->removed = true;
  }
  // record casts its data to a Recorder, so it must be handed the member and not the
  // RemoveWhileListed around it.
  return record(changed, level, info, ref, fsSpec, name, &removal->recorder);
}

// The system refuses to read on in a directory that is gone: the walk reports that it could not read
// the whole listing instead of ending as if it had, and still offers what lies outside that directory.
TEST_F(NestedDirectory, AListingThatFailsToReadIsAnIOError) {
  struct Case {
    const char* removed;
    size_t offeredAtLeast;  // the items outside the directory removed, and one of it
  };
  for (const Case& test : {Case{"Resources/Listed", 10}, Case{"Resources", 1}}) {
    SCOPED_TRACE(test.removed);
    // Runs on top of the SetUp that the test framework has already done. dir and root stay the
    // same, so paths remain valid in both cases.
    SetUp();  // the whole tree again, whatever the last case removed
    dir.write("Resources/Listed/one.gif", "data");
    dir.write("Resources/Listed/two.gif", "data");
    RemoveWhileListed removal;
    removal.directory = dir.file(test.removed);
    const FSRef container = refFor(root);
    EXPECT_EQ(FSIterateContainer(&container, 0, kFSCatInfoNodeFlags, true, true, removeWhileListed, &removal), ioErr);
    EXPECT_TRUE(removal.removed);
    EXPECT_GE(removal.recorder.items.size(), test.offeredAtLeast);
  }
}

TEST_F(NestedDirectory, EmptyDirectoryOffersNothing) {
  Recorder recorder;
  const FSRef empty = refFor(dir.file("Resources/Empty"));
  EXPECT_EQ(FSIterateContainer(&empty, 0, kFSCatInfoNodeFlags, true, true, record, &recorder), noErr);
  EXPECT_TRUE(recorder.items.empty());
}

TEST(FSGetParentRef, GivesTheContainingDirectory) {
  platform::testing::TempDir dir;
  const FSRef file = refFor(dir.write("Resources/a.gif", ""));
  FSRef parent;
  // Filled with a pattern that is no valid reference, so the checks below cannot pass on bytes the
  // call left alone.
  std::memset(parent.hidden, 0xEE, sizeof(parent.hidden));
  ASSERT_EQ(FSGetParentRef(&file, &parent), noErr);
  EXPECT_EQ(pathOf(&parent), dir.file("Resources"));
  HFSUniStr255 name{};
  ASSERT_EQ(FSGetFileDirName(&parent, &name), noErr);
  EXPECT_EQ(std::u16string(name.unicode, name.unicode + name.length), u"Resources");
}

TEST(FSGetParentRef, VolumeRootHasAZeroFilledParent) {
  const FSRef root = refFor("/");
  FSRef parent;
  std::memset(parent.hidden, 0xEE, sizeof(parent.hidden));
  ASSERT_EQ(FSGetParentRef(&root, &parent), noErr);
  // The pattern set above makes any byte that was not cleared show up here.
  for (UInt8 byte : parent.hidden) ASSERT_EQ(byte, 0);
  // ... which is no reference to anything.
  HFSUniStr255 name{};
  EXPECT_NE(FSGetFileDirName(&parent, &name), noErr);
  EXPECT_EQ(FSGetParentRef(&root, nullptr), paramErr);
}

TEST(FSGetFileDirName, NullArgumentsAreErrors) {
  const FSRef root = refFor("/");
  HFSUniStr255 name{};
  EXPECT_EQ(FSGetFileDirName(nullptr, &name), paramErr);
  EXPECT_EQ(FSGetFileDirName(&root, nullptr), paramErr);
}

}  // namespace

namespace {

// Asks for each offered item's parent and its name while the walk is on.
struct ParentRecorder {
  std::vector<std::string> parents;
  std::vector<std::u16string> parentNames;
};

Boolean recordParent(Boolean, ItemCount, const FSCatalogInfo*, const FSRef* ref, const FSSpec*, const HFSUniStr255*,
                     void* data) {
  auto* recorder = static_cast<ParentRecorder*>(data);
  FSRef parent{};
  HFSUniStr255 name{};
  if (FSGetParentRef(ref, &parent) != noErr || FSGetFileDirName(&parent, &name) != noErr) {
    // An entry goes into both lists on failure too, so that index i means the same item in each.
    // "<error>" cannot equal an expected absolute path.
    recorder->parents.push_back("<error>");
    recorder->parentNames.emplace_back();
  } else {
    recorder->parents.push_back(pathOf(&parent));
    recorder->parentNames.emplace_back(name.unicode, name.unicode + name.length);
  }
  return false;
}

}  // namespace

TEST_F(NestedDirectory, ParentOfAnOfferedItemIsTheDirectoryBeingListed) {
  ParentRecorder recorder;
  const FSRef container = refFor(root);
  ASSERT_EQ(FSIterateContainer(&container, 0, kFSCatInfoNodeFlags, true, true, recordParent, &recorder), noErr);
  std::vector<std::string> expected;
  fileSystemOrder(root, &expected);
  // Must end the test on a mismatch, because the loop indexes the recorder's lists by the size of
  // expected.
  ASSERT_EQ(recorder.parents.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string parent = std::filesystem::path(expected[i]).parent_path().string();
    EXPECT_EQ(recorder.parents[i], parent);
    const std::string leaf = std::filesystem::path(parent).filename().string();
    EXPECT_EQ(recorder.parentNames[i], std::u16string(leaf.begin(), leaf.end()));
  }
}

TEST_F(NestedDirectory, ParentThatWentAwayAfterTheWalkIsNotFound) {
  // The walk knew the folder; once it is gone, its items' parent is looked for and not found.
  Recorder recorder;
  const FSRef container = refFor(root);
  ASSERT_EQ(FSIterateContainer(&container, 0, kFSCatInfoNodeFlags, true, true, record, &recorder), noErr);
  const std::string inner = dir.file("Resources/English.lproj/deep/inner.gif");
  // The reference has to be made before the removal, since FSPathMakeRef refuses a path that is
  // not there. Its node outlives the file, so the reference itself still resolves and the error is
  // about the missing parent.
  const FSRef file = refFor(inner);
  std::filesystem::remove_all(dir.file("Resources/English.lproj"));
  FSRef parent{};
  EXPECT_EQ(FSGetParentRef(&file, &parent), fnfErr);
}

TEST_F(NestedDirectory, WalkingAgainAfterChangesOffersWhatIsThereNow) {
  // The first walk matters: a second listing tries the node found at the same position last time
  // and takes it only if the name matches. The changes below shift positions and names, so a stale
  // match would show.
  walk();  // the File Manager now knows the tree as it was
  std::filesystem::rename(dir.file("Resources/alpha.txt"), dir.file("Resources/alpha-renamed.txt"));
  std::filesystem::remove(dir.file("Resources/zeta.txt"));
  dir.write("Resources/English.lproj/added.gif", "data");
  std::filesystem::remove_all(dir.file("Resources/Empty"));
  // The path keeps its node ID although it is now a file, so the directory flag checked below has
  // to come from the disk and not from what was known before.
  dir.write("Resources/Empty", "now a file");
  const Recorder again = walk();
  std::vector<std::string> expected;
  fileSystemOrder(root, &expected);
  std::vector<std::string> offered;
  for (const Offered& item : again.items) {
    offered.push_back(item.path);
    const std::string leaf = std::filesystem::path(item.path).filename().string();
    EXPECT_EQ(item.name, std::u16string(leaf.begin(), leaf.end())) << item.path;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(item.fsSpec.name + 1), item.fsSpec.name[0]), leaf);
    EXPECT_EQ((item.nodeFlags & kFSNodeIsDirectoryMask) != 0, std::filesystem::is_directory(item.path)) << item.path;
  }
  EXPECT_EQ(offered, expected);
}
