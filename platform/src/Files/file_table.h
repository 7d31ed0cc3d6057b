// The File Manager's table of nodes: every file and directory a reference was made for, by node ID.
// Other frameworks resolve FSRefs and FSSpecs through it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Files.h"

namespace platform::files {

// The single volume, and the directory IDs the File Manager reserves for its root and the root's parent.
constexpr SInt16 kVolumeRefNum = -100;
constexpr UInt32 kRootParentID = 1;
constexpr UInt32 kRootDirID = 2;

// An FSRef for an existing path (made absolute and normal); false when nothing is there.
bool makeRefForPath(const std::string& path, FSRef* ref);
// An FSRef for a path that its directory has just listed, without looking at the item again.
void makeRefForListedPath(const std::string& path, FSRef* ref);
// The path an FSRef names, or nothing for a zeroed, stale or invented reference.
std::optional<std::string> pathOfRef(const FSRef* ref);
// The same without a copy: the table's own path, which lasts as long as the process; empty as above.
std::string_view storedPathOfRef(const FSRef* ref);
// The path an FSSpec names (its parent must be known; the item itself need not exist).
std::optional<std::string> pathOfSpec(const FSSpec* fsSpec);

// The pieces of an item's catalog entry, for the File Manager calls and the container walk.
// Fills info for whichInfo; false when nothing is at path.
bool catalogInfoForPath(const std::string& path, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* info);
void nameRecordForPath(const std::string& path, HFSUniStr255* name);
// The name record of a known node; false when the ID names nothing.
bool nameRecordForNode(UInt32 id, HFSUniStr255* name);
void specForPath(const std::string& path, FSSpec* fsSpec);
// The path of name inside directory.
std::string joinPath(const std::string& directory, const std::string& name);
// The parent directory's path; the root has none.
std::optional<std::string> parentPath(const std::string& path);

// The container walk. A directory is being listed from beginListing until its endListing; the items
// it offers in between are made by listedItem, which records the directory as their parent without
// looking at the item again and fills what the filter is offered. While the listing lasts, the
// directory is held open, so an item's parent is known from the listing alone.
void beginListing(UInt32 directoryID);
void endListing();
// The node ID for the item named name that directoryID has just listed and, when asked for, its FSSpec
// and name record. path holds the directory's normal path and a slash in its first nameStart bytes;
// when the item's node must be found by its path, the name is put after them.
UInt32 listedItem(std::string& path, size_t nameStart, std::string_view name, UInt32 directoryID, FSSpec* fsSpec,
                  HFSUniStr255* nameRecord);
// The node ID an FSRef carries when it names a known node; 0 otherwise.
UInt32 nodeOfRef(const FSRef* ref);
// The parent a listing in progress recorded for the node; 0 when there is none.
UInt32 listedParentOf(UInt32 id);
// Fills ref with the node ID.
void fillRef(UInt32 id, FSRef* ref);

}  // namespace platform::files
