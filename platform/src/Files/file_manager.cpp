// The File Manager over the host's file system: FSRefs and FSSpecs resolve through a table that maps
// node IDs to paths, and FSSpec names are Pascal strings in the system encoding.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory_resource>
#include <unordered_map>
#include <vector>

#include "Files/file_table.h"
#include "internal/cf_util.h"

using platform::cf::createCFString;
using platform::cf::createFileURL;
using platform::cf::pathOf;
using platform::cf::toUTF8;

namespace fs = std::filesystem;

namespace platform::files {
namespace {

constexpr UInt32 kRefMark = 0x46535266;  // 'FSRf'
constexpr size_t kMaxSpecName = 63;
constexpr OSErr kRefsDifferent = -1420;
constexpr OSErr kBadName = -37;

// Looked up for every item of every walk, so by hash from path to ID, and by position from ID to node:
// IDs are handed out one after another. A walk reads the node of every item it lists, in the order of
// their IDs, so nodes are kept small: what only directories need is kept apart.
struct Node {
  const char* text = nullptr;  // the path, in the table's pool; none for an ID that names nothing
  UInt32 length = 0;
  UInt32 leafStart = 0;  // where the item's name begins in the path
  // Once a walk has listed the item: the directory that did.
  UInt32 parent = 0;
  // For a directory a walk has listed: 1 + its place in NodeTable::listed; 0 otherwise.
  UInt32 listedSlot = 0;

  std::string_view path() const { return std::string_view(text ? text : "", length); }
  std::string_view leaf() const { return path().substr(leafStart); }
};

// A directory a walk is listing now, and how far the listing has come.
struct ListingProgress {
  UInt32 directory;
  size_t position = 0;  // items listed so far
};

constexpr UInt32 kFirstNodeID = 16;  // IDs below are the File Manager's own
constexpr size_t kListedAhead = 4;   // how many items ahead a listing fetches the nodes of

std::string_view leafOf(std::string_view normal);

// Nodes are never forgotten, so their paths and the index's entries are kept in a pool of their own
// that only grows: in large blocks, apart from the many small blocks that the callers of a walk make
// and free again, which therefore are not left with the table's paths scattered among them.
struct NodeTable {
  std::pmr::monotonic_buffer_resource pool{size_t(1) << 16};
  std::vector<Node> byID;
  std::pmr::unordered_map<std::string_view, UInt32> ids{&pool};
  // For each directory a walk has listed, the items its last listing found, in the listing's order. A
  // directory listed again comes in the same order while it is unchanged, so each item is found here
  // without a search.
  std::vector<std::vector<UInt32>> listed;
  std::vector<ListingProgress> underWay;  // the directories walks are listing now, innermost last
  UInt32 next = kFirstNodeID;
  NodeTable() : byID(kFirstNodeID) {
    name(kRootDirID, "/");
    ids.emplace(byID[kRootDirID].path(), kRootDirID);
  }
  // Gives node id its path, kept in the pool.
  void name(UInt32 id, std::string_view path) {
    char* copy = static_cast<char*>(pool.allocate(path.size() + 1, 1));
    std::memcpy(copy, path.data(), path.size());
    copy[path.size()] = '\0';
    Node& node = byID[id];
    node.text = copy;
    node.length = static_cast<UInt32>(path.size());
    node.leafStart = static_cast<UInt32>(path.size() - leafOf(path).size());
  }
  // The items of directory's last listing, made empty the first time it is listed.
  std::vector<UInt32>& listedIn(UInt32 directory) {
    Node& node = byID[directory];
    if (node.listedSlot == 0) {
      listed.emplace_back();
      node.listedSlot = static_cast<UInt32>(listed.size());
    }
    return listed[node.listedSlot - 1];
  }
};

// Inlined: every item of a walk asks for the table several times.
[[gnu::always_inline]] inline NodeTable& nodes() {
  static NodeTable table;
  return table;
}

// An absolute path with no empty, "." or ".." component and no trailing slash is its own normal form.
// Every path the container walk makes is one, so it skips the general normalisation, which costs more
// than the rest of the walk together.
bool isNormalAbsolute(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  if (path.size() == 1) return true;
  if (path.back() == '/') return false;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const size_t length = end - start;
    if (length == 0) return false;
    if (path[start] == '.' && (length == 1 || (length == 2 && path[start + 1] == '.'))) return false;
    start = end + 1;
  }
  return true;
}

std::string normalPath(const std::string& path) {
  if (isNormalAbsolute(path)) return path;
  std::error_code error;
  fs::path absolute = fs::path(path).is_absolute() ? fs::path(path) : fs::absolute(path, error);
  std::string normal = absolute.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

UInt32 nodeIDFor(const std::string& normal) {
  NodeTable& table = nodes();
  auto found = table.ids.find(std::string_view(normal));
  if (found != table.ids.end()) return found->second;
  const UInt32 id = table.next++;
  table.byID.emplace_back();
  table.name(id, normal);
  table.ids.emplace(table.byID[id].path(), id);
  return id;
}

std::string_view storedPathOfNode(UInt32 id) {
  const NodeTable& table = nodes();
  if (id >= table.byID.size()) return std::string_view();
  return table.byID[id].path();
}

std::optional<std::string> pathOfNode(UInt32 id) {
  const std::string_view path = storedPathOfNode(id);
  if (path.empty()) return std::nullopt;
  return std::string(path);
}

// Follows a final symbolic link for what the item is; a dangling link is still an item.
bool statItem(const std::string& path, struct stat* info) {
  return stat(path.c_str(), info) == 0 || lstat(path.c_str(), info) == 0;
}

std::string_view leafOf(std::string_view normal) {
  if (normal == "/") return normal;
  return normal.substr(normal.rfind('/') + 1);
}

// Eight bytes at a time, the last eight overlapping the ones before when the length is no multiple of
// eight: a walk asks this of every name it lists, twice.
bool isASCII(std::string_view text) {
  constexpr UInt64 kHighBits = 0x8080808080808080ULL;
  if (text.size() < sizeof(UInt64)) {
    unsigned char seen = 0;
    for (char c : text) seen |= static_cast<unsigned char>(c);
    return seen < 0x80;
  }
  UInt64 seen = 0;
  UInt64 word;
  for (size_t at = 0; at + sizeof(UInt64) <= text.size(); at += sizeof(UInt64)) {
    std::memcpy(&word, text.data() + at, sizeof(word));
    seen |= word;
  }
  std::memcpy(&word, text.data() + text.size() - sizeof(UInt64), sizeof(word));
  return ((seen | word) & kHighBits) == 0;
}

// Widens ASCII bytes to UTF-16 units, eight at a time in vector registers, the last eight overlapping
// as above.
void widenASCII(const char* bytes, size_t count, UniChar* units) {
  using Bytes8 = unsigned char __attribute__((vector_size(8)));
  using Units8 = UInt16 __attribute__((vector_size(16)));
  if (count < 8) {
    for (size_t i = 0; i < count; ++i) units[i] = static_cast<unsigned char>(bytes[i]);
    return;
  }
  auto widenEight = [&](size_t at) {
    Bytes8 narrow;
    std::memcpy(&narrow, bytes + at, sizeof(narrow));
    const Units8 wide = __builtin_convertvector(narrow, Units8);
    std::memcpy(units + at, &wide, sizeof(wide));
  };
  for (size_t at = 0; at + 8 <= count; at += 8) widenEight(at);
  widenEight(count - 8);
}

bool isDirectoryNode(UInt32 id) {
  std::optional<std::string> path = pathOfNode(id);
  struct stat info;
  return path && stat(path->c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The name as a Pascal string in the system encoding, if it converts and fits. ASCII is the same
// bytes in the system encoding, so most names need no conversion.
bool systemPascalName(std::string_view utf8, Str63 name) {
  const bool ascii = isASCII(utf8);
  if (ascii) {
    if (utf8.empty() || utf8.size() > kMaxSpecName) return false;
    std::memcpy(name + 1, utf8.data(), utf8.size());
    name[0] = static_cast<unsigned char>(utf8.size());
    return true;
  }
  CFStringRef text = createCFString(utf8);
  if (!text) return false;
  const Boolean fits = CFStringGetPascalString(text, name, sizeof(Str63), CFStringGetSystemEncoding());
  CFRelease(text);
  return fits && name[0] > 0;
}

std::string utf8FromPascal(ConstStr255Param name) {
  CFStringRef text = CFStringCreateWithPascalString(nullptr, name, CFStringGetSystemEncoding());
  if (!text) return std::string();
  std::string utf8 = toUTF8(text);
  CFRelease(text);
  return utf8;
}

// A name that cannot be held as it is becomes its plain leading characters, '#', the item's node ID in
// hexadecimal and its extension, as short names were made on the platform; the ID keeps it unique.
void mangledName(std::string_view utf8, UInt32 id, Str63 name) {
  char tag[16];
  std::snprintf(tag, sizeof(tag), "#%X", static_cast<unsigned>(id));
  std::string extension;
  const size_t dot = utf8.rfind('.');
  if (dot != std::string::npos && dot > 0 && utf8.size() - dot <= 6) {
    extension = std::string(utf8.substr(dot));
    for (char c : extension)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) extension.clear();
  }
  const size_t room = kMaxSpecName - std::strlen(tag) - extension.size();
  std::string stem;
  for (char c : utf8.substr(0, dot == std::string::npos ? utf8.size() : dot)) {
    if (stem.size() >= room) break;
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || c == '#') break;
    stem += c;
  }
  const std::string shortName = stem + tag + extension;
  name[0] = static_cast<unsigned char>(shortName.size());
  std::memcpy(name + 1, shortName.data(), shortName.size());
}

// The name record of an item named leaf: its UTF-16 units, at most 255 of them. Units past the length
// are left as they were, as the File Manager leaves them: a walk fills a record for every item, and
// clearing the rest of it would cost more than the name.
void nameRecordForLeaf(std::string_view utf8, HFSUniStr255* name) {
  constexpr size_t kUnits = sizeof(name->unicode) / sizeof(name->unicode[0]);
  if (isASCII(utf8)) {
    const size_t length = std::min(utf8.size(), kUnits);
    widenASCII(utf8.data(), length, name->unicode);
    name->length = static_cast<UInt16>(length);
    return;
  }
  name->length = 0;
  CFStringRef text = createCFString(utf8);
  // Bytes that are not UTF-8 are still a name; each then stands for the character of its value.
  if (!text)
    text = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.data()),
                                   static_cast<CFIndex>(utf8.size()), kCFStringEncodingISOLatin1, false);
  if (!text) return;
  const CFIndex units = std::min<CFIndex>(CFStringGetLength(text), 255);
  CFStringGetCharacters(text, CFRangeMake(0, units), name->unicode);
  name->length = static_cast<UInt16>(units);
  CFRelease(text);
}

void specForItem(UInt32 parentID, std::string_view leaf, UInt32 id, FSSpec* fsSpec) {
  *fsSpec = FSSpec{};
  fsSpec->vRefNum = kVolumeRefNum;
  fsSpec->parID = static_cast<SInt32>(parentID);
  if (!systemPascalName(leaf, fsSpec->name)) mangledName(leaf, id, fsSpec->name);
}

// The node ID a mangled name carries, if it has the form mangledName makes.
std::optional<UInt32> idInMangledName(const std::string& name) {
  const size_t hash = name.rfind('#');
  if (hash == std::string::npos) return std::nullopt;
  size_t end = hash + 1;
  UInt32 id = 0;
  while (end < name.size() && end - hash <= 8 && std::isxdigit(static_cast<unsigned char>(name[end]))) {
    const char digit = name[end];
    id = id * 16 +
         static_cast<UInt32>(std::isdigit(static_cast<unsigned char>(digit)) ? digit - '0' : (digit & 0x5F) - 'A' + 10);
    ++end;
  }
  if (end == hash + 1) return std::nullopt;
  return id;
}

std::optional<std::string> directoryOfSpec(const FSSpec* fsSpec) {
  if (fsSpec->vRefNum != 0 && fsSpec->vRefNum != kVolumeRefNum) return std::nullopt;
  if (fsSpec->parID == static_cast<SInt32>(kRootParentID)) return std::string();  // above the root
  return pathOfNode(static_cast<UInt32>(fsSpec->parID));
}

}  // namespace

bool makeRefForPath(const std::string& path, FSRef* ref) {
  if (path.empty() || !ref) return false;
  const std::string normal = normalPath(path);
  struct stat info;
  if (!statItem(normal, &info)) return false;
  const UInt32 id = nodeIDFor(normal);
  std::memset(ref->hidden, 0, sizeof(ref->hidden));
  std::memcpy(ref->hidden, &kRefMark, sizeof(kRefMark));
  std::memcpy(ref->hidden + sizeof(kRefMark), &id, sizeof(id));
  return true;
}

void makeRefForListedPath(const std::string& path, FSRef* ref) { fillRef(nodeIDFor(normalPath(path)), ref); }

void fillRef(UInt32 id, FSRef* ref) {
  std::memset(ref->hidden, 0, sizeof(ref->hidden));
  std::memcpy(ref->hidden, &kRefMark, sizeof(kRefMark));
  std::memcpy(ref->hidden + sizeof(kRefMark), &id, sizeof(id));
}

UInt32 nodeOfRef(const FSRef* ref) {
  if (!ref) return 0;
  UInt32 mark = 0;
  UInt32 id = 0;
  std::memcpy(&mark, ref->hidden, sizeof(mark));
  std::memcpy(&id, ref->hidden + sizeof(mark), sizeof(id));
  if (mark != kRefMark || storedPathOfNode(id).empty()) return 0;
  return id;
}

std::string_view storedPathOfRef(const FSRef* ref) {
  const UInt32 id = nodeOfRef(ref);
  return id ? storedPathOfNode(id) : std::string_view();
}

std::optional<std::string> pathOfRef(const FSRef* ref) {
  const std::string_view path = storedPathOfRef(ref);
  if (path.empty()) return std::nullopt;
  return std::string(path);
}

void beginListing(UInt32 directoryID) { nodes().underWay.push_back(ListingProgress{directoryID}); }

void endListing() {
  if (!nodes().underWay.empty()) nodes().underWay.pop_back();
}

UInt32 listedItem(std::string& path, size_t nameStart, std::string_view name, UInt32 directoryID, FSSpec* fsSpec,
                  HFSUniStr255* nameRecord) {
  NodeTable& table = nodes();
  UInt32 id = 0;
  size_t position = 0;
  const bool listing =
      !table.underWay.empty() && table.underWay.back().directory == directoryID && directoryID < table.byID.size();
  std::vector<UInt32>* before = listing ? &table.listedIn(directoryID) : nullptr;
  if (listing) {
    position = table.underWay.back().position++;
    if (position < before->size()) {
      // The items to come are asked for next, in this order, and in a large table their nodes and
      // names are far from the processor: each is fetched ahead while this one is looked at, the
      // node first and its name once the node is there.
      const std::vector<UInt32>& ahead = *before;
      if (position + 2 * kListedAhead < ahead.size())
        __builtin_prefetch(&table.byID[ahead[position + 2 * kListedAhead]]);
      if (position + kListedAhead < ahead.size()) {
        const Node& soon = table.byID[ahead[position + kListedAhead]];
        __builtin_prefetch(soon.text + soon.leafStart);
      }
      // The directory's path never changes, so its item of the same name has this path.
      const Node& candidate = table.byID[ahead[position]];
      if (candidate.parent == directoryID && candidate.leaf() == name) id = ahead[position];
    }
  }
  if (id == 0) {
    path.resize(nameStart);
    path += name;
    id = nodeIDFor(path);
    if (listing) {
      // nodeIDFor may have added a node, and with it moved the table's nodes, but not its listings.
      if (position < before->size())
        (*before)[position] = id;
      else
        before->push_back(id);
    }
    table.byID[id].parent = directoryID;
  }
  if (fsSpec) specForItem(directoryID, name, id, fsSpec);
  if (nameRecord) nameRecordForLeaf(name, nameRecord);
  return id;
}

UInt32 listedParentOf(UInt32 id) {
  const NodeTable& table = nodes();
  if (id >= table.byID.size()) return 0;
  const UInt32 parent = table.byID[id].parent;
  if (parent == 0) return 0;
  for (auto it = table.underWay.rbegin(); it != table.underWay.rend(); ++it)
    if (it->directory == parent) return parent;
  return 0;
}

std::optional<std::string> pathOfSpec(const FSSpec* fsSpec) {
  // A length byte past the record's 63 characters would read beyond the record.
  if (!fsSpec || fsSpec->name[0] > kMaxSpecName) return std::nullopt;
  std::optional<std::string> directory = directoryOfSpec(fsSpec);
  if (!directory) return std::nullopt;
  const std::string name = utf8FromPascal(fsSpec->name);
  if (directory->empty()) return name == "/" ? std::optional<std::string>("/") : std::nullopt;
  if (name.empty()) return directory;
  if (name.find('/') != std::string::npos || name == "." || name == "..") return std::nullopt;
  const std::string direct = joinPath(*directory, name);
  struct stat info;
  if (statItem(direct, &info)) return direct;
  // Not there under its own name: it may be the short name of an item whose real name is longer.
  if (std::optional<UInt32> id = idInMangledName(name)) {
    std::optional<std::string> candidate = pathOfNode(*id);
    if (candidate && parentPath(*candidate) == *directory) {
      Str63 expected;
      mangledName(leafOf(*candidate), *id, expected);
      if (expected[0] == fsSpec->name[0] && std::memcmp(expected + 1, fsSpec->name + 1, expected[0]) == 0)
        return candidate;
    }
  }
  return direct;
}

std::string joinPath(const std::string& directory, const std::string& name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::optional<std::string> parentPath(const std::string& path) {
  if (path == "/" || path.empty()) return std::nullopt;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool catalogInfoForPath(const std::string& path, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* info) {
  struct stat status;
  if (!statItem(path, &status)) return false;
  if (!info) return true;
  *info = FSCatalogInfo{};
  const bool directory = S_ISDIR(status.st_mode);
  if (whichInfo & kFSCatInfoNodeFlags) {
    info->nodeFlags = directory ? kFSNodeIsDirectoryMask : 0;
    if (access(path.c_str(), W_OK) != 0 && errno == EROFS) info->nodeFlags |= kFSNodeLockedMask;
    info->filled |= kFSCatInfoNodeFlags;
  }
  if (whichInfo & kFSCatInfoVolume) {
    info->volume = kVolumeRefNum;
    info->filled |= kFSCatInfoVolume;
  }
  if (whichInfo & kFSCatInfoParentDirID) {
    std::optional<std::string> parent = parentPath(path);
    info->parentDirID = parent ? nodeIDFor(*parent) : kRootParentID;
    info->filled |= kFSCatInfoParentDirID;
  }
  if (whichInfo & kFSCatInfoNodeID) {
    info->nodeID = nodeIDFor(path);
    info->filled |= kFSCatInfoNodeID;
  }
  if (whichInfo & kFSCatInfoDataSizes) {
    info->dataLogicalSize = directory ? 0 : static_cast<UInt64>(status.st_size);
    info->filled |= kFSCatInfoDataSizes;
  }
  return true;
}

void nameRecordForPath(const std::string& path, HFSUniStr255* name) {
  if (!name) return;
  nameRecordForLeaf(leafOf(path), name);
}

bool nameRecordForNode(UInt32 id, HFSUniStr255* name) {
  const NodeTable& table = nodes();
  if (!name || id >= table.byID.size() || table.byID[id].path().empty()) return false;
  nameRecordForLeaf(table.byID[id].leaf(), name);
  return true;
}

void specForPath(const std::string& path, FSSpec* fsSpec) {
  if (!fsSpec) return;
  *fsSpec = FSSpec{};
  fsSpec->vRefNum = kVolumeRefNum;
  std::optional<std::string> parent = parentPath(path);
  fsSpec->parID = static_cast<SInt32>(parent ? nodeIDFor(*parent) : kRootParentID);
  const std::string_view name = leafOf(path);
  if (!systemPascalName(name, fsSpec->name)) mangledName(name, nodeIDFor(path), fsSpec->name);
}

}  // namespace platform::files

using namespace platform::files;

extern "C" {

OSErr FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
  if (!path || !ref || !path[0]) return paramErr;
  const std::string text(reinterpret_cast<const char*>(path));
  if (!makeRefForPath(text, ref)) return fnfErr;
  if (isDirectory) {
    struct stat info;
    *isDirectory = stat(pathOfRef(ref)->c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
  return noErr;
}

OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
  if (!ref || !path || maxPathSize == 0) return paramErr;
  std::optional<std::string> found = pathOfRef(ref);
  if (!found) return errFSBadFSRef;
  if (found->size() + 1 > maxPathSize) return paramErr;
  std::memcpy(path, found->c_str(), found->size() + 1);
  return noErr;
}

OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef) {
  if (!source || !newRef) return paramErr;
  if (source->name[0] > kMaxSpecName) return kBadName;
  std::optional<std::string> path = pathOfSpec(source);
  if (!path) return directoryOfSpec(source) ? fnfErr : dirNFErr;
  return makeRefForPath(*path, newRef) ? noErr : fnfErr;
}

// As on the platform, an FSSpec for an item that does not exist yet is still made, with fnfErr.
OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* fsSpec) {
  if (!fsSpec) return paramErr;
  if (vRefNum != 0 && vRefNum != kVolumeRefNum) return nsvErr;
  std::optional<std::string> directory =
      dirID > 0 ? pathOfNode(static_cast<UInt32>(dirID)) : std::optional<std::string>();
  if (!directory || !isDirectoryNode(static_cast<UInt32>(dirID))) return dirNFErr;
  const std::string name = fileName ? utf8FromPascal(fileName) : std::string();
  if (name.find('/') != std::string::npos || name == "." || name == "..") return kBadName;
  if (name.empty()) {
    specForPath(*directory, fsSpec);
    return noErr;
  }
  const std::string path = joinPath(*directory, name);
  *fsSpec = FSSpec{};
  fsSpec->vRefNum = kVolumeRefNum;
  fsSpec->parID = dirID;
  struct stat info;
  if (!statItem(path, &info)) {
    // No item yet, so no node ID to mangle with: the name must fit as it is.
    if (!systemPascalName(name, fsSpec->name)) return kBadName;
    return fnfErr;
  }
  specForPath(path, fsSpec);
  return noErr;
}

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef) {
  std::optional<std::string> path = pathOfRef(ref);
  if (!path) return ref ? errFSBadFSRef : paramErr;
  if (!catalogInfoForPath(*path, whichInfo, catalogInfo)) return fnfErr;
  nameRecordForPath(*path, outName);
  specForPath(*path, fsSpec);
  if (parentRef) {
    std::optional<std::string> parent = parentPath(*path);
    if (!parent || !makeRefForPath(*parent, parentRef)) std::memset(parentRef->hidden, 0, sizeof(parentRef->hidden));
  }
  return noErr;
}

OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2) {
  std::optional<std::string> first = pathOfRef(ref1);
  std::optional<std::string> second = pathOfRef(ref2);
  if (!first || !second) return (ref1 && ref2) ? errFSBadFSRef : paramErr;
  if (*first == *second) return noErr;
  // Two paths to one item, as through a symbolic link, name the same item.
  struct stat a, b;
  if (stat(first->c_str(), &a) == 0 && stat(second->c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    return noErr;
  return kRefsDifferent;
}

Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef) {
  if (!url || !fsRef || CFGetTypeID(url) != CFURLGetTypeID()) return false;
  return makeRefForPath(pathOf(url), fsRef);
}

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef* fsRef) {
  (void)allocator;
  std::optional<std::string> path = pathOfRef(fsRef);
  if (!path) return nullptr;
  struct stat info;
  if (!statItem(*path, &info)) return nullptr;
  return createFileURL(*path, S_ISDIR(info.st_mode));
}

}  // extern "C"
