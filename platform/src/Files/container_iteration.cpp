// The container utilities: a depth-first walk over a directory, an item's parent, and its name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "Files/file_table.h"

namespace platform::files {
namespace {

constexpr OSErr kNotAFolder = -1407;
constexpr OSErr kAccessDenied = -5000;

// The listing of one open directory, read straight from the system into a buffer of the walk's.
// A directory then costs its open, its reads and its close: a walk over a large tree opens thousands,
// and the library's directory streams would add a look at each one and a buffer of its own.
class DirectoryReader {
 public:
  static constexpr size_t kBufferSize = 32768;

  // fd: an open directory, which the reader closes; buffer: kBufferSize bytes, for this reader alone
  // while it lasts.
  DirectoryReader(int fd, char* buffer) : fd_(fd), buffer_(buffer) {}
  ~DirectoryReader() {
    if (fd_ >= 0) close(fd_);
  }
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The next entry, "." and ".." included; nullptr at the end of the listing or when the rest of it
  // cannot be read, which failed() then tells.
  const struct dirent64* next() {
    if (offset_ >= filled_) {
      const ssize_t read = getdents64(fd_, buffer_, kBufferSize);
      if (read < 0) failed_ = true;
      if (read <= 0) return nullptr;
      filled_ = static_cast<size_t>(read);
      offset_ = 0;
    }
    const auto* entry = reinterpret_cast<const struct dirent64*>(buffer_ + offset_);
    offset_ += entry->d_reclen;
    return entry;
  }
  bool failed() const { return failed_; }

 private:
  int fd_;
  char* buffer_;
  size_t filled_ = 0;
  size_t offset_ = 0;
  bool failed_ = false;
};

struct Walk {
  ItemCount maxLevels;
  FSCatalogInfoBitmap whichInfo;
  bool wantSpec;
  bool wantName;
  IterateContainerFilterProcPtr filter;
  void* userData;
  bool stopped = false;
  OSErr firstError = noErr;  // a subdirectory that could not be read; the walk goes on without it
  // A listing buffer for each level: a directory's listing is read while its subdirectories are
  // walked, and every directory at one level uses its level's buffer in turn.
  std::vector<std::unique_ptr<char[]>> buffers{};

  // Left as the heap gives it: the system fills what a listing reads, and clearing 32 KiB a level
  // would cost a walk of a small directory more than its listing.
  char* bufferFor(ItemCount level) {
    while (buffers.size() < level)
      buffers.push_back(std::make_unique_for_overwrite<char[]>(DirectoryReader::kBufferSize));
    return buffers[level - 1].get();
  }
};

bool onReadOnlyVolume(const std::string& path) { return access(path.c_str(), W_OK) != 0 && errno == EROFS; }

// Marks directory as being listed for as long as its listing lasts.
class ListingScope {
 public:
  explicit ListingScope(UInt32 directoryID) { beginListing(directoryID); }
  ~ListingScope() { endListing(); }
  ListingScope(const ListingScope&) = delete;
  ListingScope& operator=(const ListingScope&) = delete;
};

constexpr int kDirectoryOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// A directory that its parent has just listed, opened from the parent rather than by its whole path,
// which the system would resolve again component by component. The listing said it is no link, and
// the open refuses to follow one, should the directory have been replaced by a link since.
int openListedDirectory(const DirectoryReader& parent, const char* name) {
  return openat(parent.fd(), name, kDirectoryOpenFlags | O_NOFOLLOW);
}

bool listedOnReadOnlyVolume(const DirectoryReader& parent, const char* name) {
  return faccessat(parent.fd(), name, W_OK, 0) != 0 && errno == EROFS;
}

// Offers the items of directory at level (its own items being at that level), descending into each
// subdirectory right after offering it; ioErr when the listing could not be read to its end. Symbolic
// links are offered but never entered, so a link that loops back cannot make the walk endless.
// fd: the directory at directory, open (the walk closes it), or -1 when it could not be opened.
// readOnly: whether the directory is on a read-only volume, when its own listing found that out already.
OSErr walkLevel(Walk& walk, int fd, const std::string& directory, UInt32 directoryID, ItemCount level,
                std::optional<bool> readOnly) {
  DirectoryReader dir(fd, walk.bufferFor(level));
  if (!dir.isOpen()) return kAccessDenied;
  const ListingScope listing(directoryID);
  // A plain file lies on its directory's volume, so one look at the directory tells whether all of them
  // are locked. Looking at every item again would cost several system calls each, far more than the
  // listing itself in a directory of many files.
  const bool directoryReadOnly = readOnly ? *readOnly : onReadOnlyVolume(directory);
  // Each item's path is the directory's with the item's name after it, made in one buffer, and only
  // when it is needed: an item the table knows from the directory's last listing is found without it.
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  const size_t nameStart = path.size();
  auto itemPath = [&](std::string_view name) -> const std::string& {
    path.resize(nameStart);
    path += name;
    return path;
  };
  while (!walk.stopped) {
    const struct dirent64* entry = dir.next();
    if (!entry) break;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    const std::string_view itemName(entry->d_name);

    FSCatalogInfo info{};
    FSRef ref;
    // Filled by listedItem whenever they are wanted, before the filter sees them.
    FSSpec fsSpec;
    HFSUniStr255 name;
    UInt32 id = 0;
    bool enter = false;
    std::optional<bool> locked;
    // The listing tells a plain file or directory (never a link) apart by itself; when only the node
    // flags are asked for, that is all there is to know.
    const bool listedKind = entry->d_type == DT_REG || entry->d_type == DT_DIR;
    if (listedKind && (walk.whichInfo & ~static_cast<FSCatalogInfoBitmap>(kFSCatInfoNodeFlags)) == 0) {
      const bool isDirectory = entry->d_type == DT_DIR;
      // A directory may be where another volume is mounted, so it is looked at on its own.
      locked = isDirectory ? listedOnReadOnlyVolume(dir, entry->d_name) : directoryReadOnly;
      info.nodeFlags =
          static_cast<UInt16>((isDirectory ? kFSNodeIsDirectoryMask : 0) | (*locked ? kFSNodeLockedMask : 0));
      info.filled = kFSCatInfoNodeFlags;
      // The directory's path is normal and the name holds no slash, so the item's path is normal too.
      id = listedItem(path, nameStart, itemName, directoryID, walk.wantSpec ? &fsSpec : nullptr,
                      walk.wantName ? &name : nullptr);
      fillRef(id, &ref);
      enter = isDirectory && (walk.maxLevels == 0 || level < walk.maxLevels);
    } else {
      // An item that went away since the directory was read is not offered.
      itemPath(itemName);
      if (!catalogInfoForPath(path, walk.whichInfo | kFSCatInfoNodeFlags, &info) || !makeRefForPath(path, &ref))
        continue;
      struct stat link;
      enter =
          lstat(path.c_str(), &link) == 0 && S_ISDIR(link.st_mode) && (walk.maxLevels == 0 || level < walk.maxLevels);
      id = listedItem(path, nameStart, itemName, directoryID, walk.wantSpec ? &fsSpec : nullptr,
                      walk.wantName ? &name : nullptr);
    }
    if (walk.filter(false, level, &info, &ref, walk.wantSpec ? &fsSpec : nullptr, walk.wantName ? &name : nullptr,
                    walk.userData)) {
      walk.stopped = true;
      break;
    }

    if (enter) {
      const OSErr status =
          walkLevel(walk, openListedDirectory(dir, entry->d_name), itemPath(itemName), id, level + 1, locked);
      if (status != noErr && walk.firstError == noErr) walk.firstError = status;
    }
  }
  // A listing cut short, by a disk that fails or a directory removed while it is read, has not offered
  // everything: the walk must not end as if it had.
  return dir.failed() ? ioErr : noErr;
}

}  // namespace

}  // namespace platform::files

using namespace platform::files;

extern "C" {

// Items directly in the container are at level 1. The result is noErr when every item was offered or the
// filter stopped the walk; otherwise the error of the first subdirectory that could not be opened or
// read to its end (the walk still offers everything else), or ioErr when the container's own listing
// could not be read to its end.
OSErr FSIterateContainer(const FSRef* container, ItemCount maxLevels, FSCatalogInfoBitmap whichInfo, Boolean wantFSSpec,
                         Boolean wantName, IterateContainerFilterProcPtr iterateFilter, void* yourDataPtr) {
  if (!container || !iterateFilter) return paramErr;
  std::optional<std::string> path = pathOfRef(container);
  if (!path) return errFSBadFSRef;
  struct stat info;
  if (stat(path->c_str(), &info) != 0) return fnfErr;
  if (!S_ISDIR(info.st_mode)) return kNotAFolder;

  Walk walk{maxLevels, whichInfo, wantFSSpec != 0, wantName != 0, iterateFilter, yourDataPtr};
  const OSErr status =
      walkLevel(walk, open(path->c_str(), kDirectoryOpenFlags), *path, nodeOfRef(container), 1, std::nullopt);
  if (status != noErr) return status;
  if (walk.stopped) return noErr;
  return walk.firstError;
}

// The parent of the volume's root is no directory: a zero-filled reference, and noErr. An item a walk
// has just offered has its parent open in that walk, so the parent is known without looking again;
// any other parent must still be there.
OSErr FSGetParentRef(const FSRef* ref, FSRef* parentRef) {
  if (!ref || !parentRef) return paramErr;
  const UInt32 id = nodeOfRef(ref);
  if (id == 0) return errFSBadFSRef;
  if (const UInt32 listedParent = listedParentOf(id)) {
    fillRef(listedParent, parentRef);
    return noErr;
  }
  std::optional<std::string> parent = parentPath(std::string(storedPathOfRef(ref)));
  if (!parent) {
    std::memset(parentRef->hidden, 0, sizeof(parentRef->hidden));
    return noErr;
  }
  return makeRefForPath(*parent, parentRef) ? noErr : fnfErr;
}

OSErr FSGetFileDirName(const FSRef* ref, HFSUniStr255* outName) {
  if (!ref || !outName) return paramErr;
  return nameRecordForNode(nodeOfRef(ref), outName) ? noErr : errFSBadFSRef;
}

}  // extern "C"
