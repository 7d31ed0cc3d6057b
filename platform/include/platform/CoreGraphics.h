// Quartz images.
#pragma once

#include "CoreFoundation.h"

// Declares an opaque, reference-counted image handle, its dimensions, and the retain and release
// calls that govern its lifetime.
PLATFORM_BEGIN_DECLS

typedef struct CGImage *CGImageRef;

PLATFORM_API CFTypeID CGImageGetTypeID(void);
PLATFORM_API size_t CGImageGetWidth(CGImageRef image);
PLATFORM_API size_t CGImageGetHeight(CGImageRef image);
PLATFORM_API CGImageRef CGImageRetain(CGImageRef image);
PLATFORM_API void CGImageRelease(CGImageRef image);

PLATFORM_END_DECLS
