// Image sources. These live in their own library, which callers may link weakly: where it is
// absent, CGImageSourceCreateWithURL is NULL at run time.
#pragma once

#include "CoreGraphics.h"

PLATFORM_BEGIN_DECLS

typedef struct CGImageSource *CGImageSourceRef;
typedef SInt32 CGImageSourceStatus;
enum {
  kCGImageStatusUnexpectedEOF = -5,
  kCGImageStatusInvalidData = -4,
  kCGImageStatusUnknownType = -3,
  kCGImageStatusReadingHeader = -2,
  kCGImageStatusIncomplete = -1,
  kCGImageStatusComplete = 0
};

#ifdef PLATFORM_IMAGEIO_WEAK
#define PLATFORM_IMAGEIO_LINKAGE __attribute__((weak))
#else
#define PLATFORM_IMAGEIO_LINKAGE
#endif

PLATFORM_API CFTypeID CGImageSourceGetTypeID(void) PLATFORM_IMAGEIO_LINKAGE;
PLATFORM_API CGImageSourceRef CGImageSourceCreateWithURL(CFURLRef url,
                                                         CFDictionaryRef options) PLATFORM_IMAGEIO_LINKAGE;
PLATFORM_API CGImageSourceStatus CGImageSourceGetStatus(CGImageSourceRef isrc) PLATFORM_IMAGEIO_LINKAGE;
PLATFORM_API CGImageRef CGImageSourceCreateImageAtIndex(CGImageSourceRef isrc, size_t index,
                                                        CFDictionaryRef options) PLATFORM_IMAGEIO_LINKAGE;

PLATFORM_END_DECLS
