// Drawing ports. Each window has one, backed by a raster surface.
#pragma once

#include "MacTypes.h"

PLATFORM_BEGIN_DECLS

typedef struct OpaqueGrafPtr *GrafPtr;
typedef GrafPtr CGrafPtr;
typedef struct OpaqueGDHandle *GDHandle;

PLATFORM_API void SetPort(GrafPtr port);
PLATFORM_API void GetPort(GrafPtr *port);
// Fills r with the port's background (white) in the current port; nothing without a current port.
PLATFORM_API void EraseRect(const Rect *r);

PLATFORM_API void SetRect(Rect *r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
PLATFORM_API void OffsetRect(Rect *r, SInt16 dh, SInt16 dv);
PLATFORM_API Boolean EqualRect(const Rect *rect1, const Rect *rect2);
PLATFORM_API Boolean EmptyRect(const Rect *r);

PLATFORM_END_DECLS
