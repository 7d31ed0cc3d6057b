// Memory Manager handles, Pascal-string comparison and the system beep.
#pragma once

#include "MacTypes.h"

PLATFORM_BEGIN_DECLS

// A handle is a pointer to a master pointer; its block may move when resized unless locked.
PLATFORM_API Handle NewHandle(Size byteCount);
PLATFORM_API void DisposeHandle(Handle h);
PLATFORM_API Size GetHandleSize(Handle h);
PLATFORM_API void SetHandleSize(Handle h, Size newSize);
PLATFORM_API void HLock(Handle h);
PLATFORM_API void HUnlock(Handle h);
// The status of the last Memory Manager call: memFullErr after a failed resize, nilHandleErr for NULL.
PLATFORM_API OSErr MemError(void);
enum { nilHandleErr = -109, memLockedErr = -117 };

// Byte-for-byte comparison of two Pascal strings, length included: 0 when equal.
PLATFORM_API SInt16 PLstrcmp(ConstStr255Param str1, ConstStr255Param str2);

// Heard by the user; the host logs it.
PLATFORM_API void SysBeep(SInt16 duration);

PLATFORM_END_DECLS
