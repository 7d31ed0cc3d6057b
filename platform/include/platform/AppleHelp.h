// Help books, registered with the platform by name and folder.
#pragma once

#include "CoreFoundation.h"

PLATFORM_BEGIN_DECLS

enum { kAHBookNotFoundErr = -10792, kAHPageNotFoundErr = -10793, kAHAnchorNotFoundErr = -10794 };

PLATFORM_API OSStatus AHGotoPage(CFStringRef bookname, CFStringRef path, CFStringRef anchor);
PLATFORM_API OSStatus AHLookupAnchor(CFStringRef bookname, CFStringRef anchor);

PLATFORM_END_DECLS
