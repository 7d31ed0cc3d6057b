// Icon Services over icon family ('icns') data: a family is its header (type and big-endian length of
// the whole family) and elements, each with the same kind of header.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "Files/file_table.h"
#include "objects/live_registry.h"
#include "platform/IconServices.h"

struct OpaqueIconRef {
  std::vector<UInt8> family;  // the family's bytes as read, header included
};

namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kMaxFamilySize = 64 * 1024 * 1024;

UInt32 bigEndian32(const UInt8* bytes) {
  return (UInt32(bytes[0]) << 24) | (UInt32(bytes[1]) << 16) | (UInt32(bytes[2]) << 8) | UInt32(bytes[3]);
}

// The header says 'icns' and the family's exact size, and every element fits inside it.
bool isIconFamily(const UInt8* bytes, size_t size) {
  if (!bytes || size < kHeaderSize || size > kMaxFamilySize) return false;
  if (bigEndian32(bytes) != kIconFamilyType || bigEndian32(bytes + 4) != size) return false;
  size_t offset = kHeaderSize;
  while (offset < size) {
    if (size - offset < kHeaderSize) return false;
    const UInt32 elementSize = bigEndian32(bytes + offset + 4);
    if (elementSize < kHeaderSize || elementSize > size - offset) return false;
    offset += elementSize;
  }
  return true;
}

constinit platform::objects::LiveRegistry<OpaqueIconRef, IconRef> gIcons("IconRef");

}  // namespace

extern "C" {

// Reads the whole file into the caller's handle, which must exist; the handle changes only when the file
// holds a valid family.
OSErr ReadIconFile(const FSSpec* iconFile, IconFamilyHandle* iconFamily) {
  if (!iconFile || !iconFamily || !*iconFamily) return paramErr;
  std::optional<std::string> path = platform::files::pathOfSpec(iconFile);
  if (!path) return fnfErr;
  // Only a file holds a family: reading a directory fails, and a pipe in an images folder would wait for
  // a writer forever.
  struct stat info;
  if (stat(path->c_str(), &info) != 0) return fnfErr;
  if (!S_ISREG(info.st_mode)) return noSuchIconErr;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return fnfErr;
  std::vector<UInt8> bytes;
  char chunk[4096];
  while (in.read(chunk, sizeof(chunk)) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    if (bytes.size() > kMaxFamilySize) return noSuchIconErr;
  }
  if (in.bad()) return ioErr;
  if (!isIconFamily(bytes.data(), bytes.size())) return noSuchIconErr;

  Handle handle = reinterpret_cast<Handle>(*iconFamily);
  SetHandleSize(handle, static_cast<Size>(bytes.size()));
  const OSErr status = MemError();
  if (status != noErr) return status;
  std::memcpy(*handle, bytes.data(), bytes.size());
  return noErr;
}

OSStatus GetIconRefFromIconFamilyPtr(const IconFamilyResource* inIconFamilyPtr, Size inSize, IconRef* outIconRef) {
  if (!outIconRef) return paramErr;
  *outIconRef = nullptr;
  if (!inIconFamilyPtr || inSize <= 0) return paramErr;
  const UInt8* bytes = reinterpret_cast<const UInt8*>(inIconFamilyPtr);
  if (!isIconFamily(bytes, static_cast<size_t>(inSize))) return invalidIconRefErr;
  auto* icon = new OpaqueIconRef;
  icon->family.assign(bytes, bytes + inSize);
  *outIconRef = gIcons.add(icon);
  return noErr;
}

OSErr ReleaseIconRef(IconRef theIconRef) {
  if (!gIcons.remove(theIconRef)) return invalidIconRefErr;
  delete theIconRef;
  return noErr;
}

}  // extern "C"
