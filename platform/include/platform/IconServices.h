// Icon families and icon references.
#pragma once

#include "Files.h"
#include "MemoryManager.h"

PLATFORM_BEGIN_DECLS

typedef struct OpaqueIconRef *IconRef;
typedef struct IconFamilyResource {
  OSType resourceType;  // 'icns'
  SInt32 resourceSize;  // big-endian on disk, header included
  UInt8 elementsData[1];
} IconFamilyResource;
typedef IconFamilyResource *IconFamilyPtr;
typedef IconFamilyPtr *IconFamilyHandle;

enum { kIconFamilyType = 'icns', invalidIconRefErr = -2580, noSuchIconErr = -2582 };

// Reads the file's icon family into *iconFamily, resizing the handle; the header and length are checked.
PLATFORM_API OSErr ReadIconFile(const FSSpec *iconFile, IconFamilyHandle *iconFamily);
PLATFORM_API OSStatus GetIconRefFromIconFamilyPtr(const IconFamilyResource *inIconFamilyPtr, Size inSize,
                                                  IconRef *outIconRef);
PLATFORM_API OSErr ReleaseIconRef(IconRef theIconRef);

PLATFORM_END_DECLS
