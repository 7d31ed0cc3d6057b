// The File Manager: references to files and directories, catalog information, and the
// container-iteration utilities built over it.
#pragma once

#include "CoreFoundation.h"

PLATFORM_BEGIN_DECLS

#pragma pack(push, 2)
// An opaque 80-byte reference to an existing file or directory.
typedef struct FSRef {
  UInt8 hidden[80];
} FSRef;

// Volume, parent directory and a Pascal name of at most 63 bytes: 70 bytes. A name longer than that is
// mangled into a unique short name that still resolves.
typedef struct FSSpec {
  SInt16 vRefNum;
  SInt32 parID;
  Str63 name;
} FSSpec;

typedef struct HFSUniStr255 {
  UInt16 length;
  UniChar unicode[255];
} HFSUniStr255;
#pragma pack(pop)

typedef FSSpec *FSSpecPtr;
typedef FSRef *FSRefPtr;
typedef UInt32 FSCatalogInfoBitmap;

enum {
  kFSCatInfoNone = 0x00000000,
  kFSCatInfoTextEncoding = 0x00000001,
  kFSCatInfoNodeFlags = 0x00000002,
  kFSCatInfoVolume = 0x00000004,
  kFSCatInfoParentDirID = 0x00000008,
  kFSCatInfoNodeID = 0x00000010,
  kFSCatInfoDataSizes = 0x00004000
};
enum { kFSNodeLockedMask = 0x0001, kFSNodeIsDirectoryMask = 0x0010 };

typedef struct FSCatalogInfo {
  FSCatalogInfoBitmap filled;  // which of the fields below were filled
  UInt16 nodeFlags;
  SInt16 volume;
  UInt32 parentDirID;
  UInt32 nodeID;
  UInt64 dataLogicalSize;
} FSCatalogInfo;

PLATFORM_API OSErr FSPathMakeRef(const UInt8 *path, FSRef *ref, Boolean *isDirectory);
PLATFORM_API OSStatus FSRefMakePath(const FSRef *ref, UInt8 *path, UInt32 maxPathSize);
PLATFORM_API OSErr FSpMakeFSRef(const FSSpec *source, FSRef *newRef);
PLATFORM_API OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec *fsSpec);
PLATFORM_API OSErr FSGetCatalogInfo(const FSRef *ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo *catalogInfo,
                                    HFSUniStr255 *outName, FSSpec *fsSpec, FSRef *parentRef);
PLATFORM_API OSErr FSCompareFSRefs(const FSRef *ref1, const FSRef *ref2);
PLATFORM_API Boolean CFURLGetFSRef(CFURLRef url, FSRef *fsRef);
PLATFORM_API CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef *fsRef);

// Offers every item of container (and, with maxLevels 0, of all its subdirectories) to the filter,
// depth first in the file system's own order; a true from the filter ends the walk.
typedef Boolean (*IterateContainerFilterProcPtr)(Boolean containerChanged, ItemCount currentLevel,
                                                 const FSCatalogInfo *catalogInfo, const FSRef *ref,
                                                 const FSSpec *fsSpec, const HFSUniStr255 *name, void *yourDataPtr);
PLATFORM_API OSErr FSIterateContainer(const FSRef *container, ItemCount maxLevels, FSCatalogInfoBitmap whichInfo,
                                      Boolean wantFSSpec, Boolean wantName, IterateContainerFilterProcPtr iterateFilter,
                                      void *yourDataPtr);
// The parent directory; a zero-filled FSRef for a volume's root.
PLATFORM_API OSErr FSGetParentRef(const FSRef *ref, FSRef *parentRef);
PLATFORM_API OSErr FSGetFileDirName(const FSRef *ref, HFSUniStr255 *outName);

PLATFORM_END_DECLS
