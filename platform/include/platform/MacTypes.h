// Basic types of the platform: integers, status codes, rectangles, Pascal strings.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
// For a single declaration. The C branch below expands to a plain extern, so one header serves
// both languages while C++ callers still link to the unmangled name.
#define PLATFORM_EXTERN_C extern "C"
#define PLATFORM_BEGIN_DECLS extern "C" {
#define PLATFORM_END_DECLS }
#else
#define PLATFORM_EXTERN_C extern
#define PLATFORM_BEGIN_DECLS
#define PLATFORM_END_DECLS
#endif

// Keeps the symbol exported even when the library is built with hidden visibility as its default.
#define PLATFORM_API __attribute__((visibility("default")))

typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef int64_t SInt64;
typedef float Float32;
typedef double Float64;

// One byte, and unlike C++ bool it does not turn every non-zero value into 1: storing 0x100 leaves
// 0, so compare first and store the result.
typedef unsigned char Boolean;
typedef SInt32 OSStatus;
typedef SInt16 OSErr;
typedef UInt32 FourCharCode;
typedef FourCharCode OSType;
typedef FourCharCode ResType;
typedef UInt32 OptionBits;
typedef unsigned long ItemCount;
// Follows the width of long, so it is 8 bytes where long is 64 bits, unlike the fixed-width types
// above.
typedef long Size;
typedef UInt16 UniChar;
typedef UInt32 UniCharCount;
typedef SInt32 HRESULT;
typedef UInt32 ULONG;
typedef void *LPVOID;

#ifndef __cplusplus
#ifndef true
#define true 1
#define false 0
#endif
#endif

typedef char *Ptr;
typedef Ptr *Handle;

// Byte 0 holds the length, which leaves room for 255 characters and needs no closing NUL.
typedef unsigned char Str255[256];
typedef unsigned char Str63[64];
typedef unsigned char Str31[32];
typedef unsigned char *StringPtr;
typedef const unsigned char *ConstStringPtr;
typedef const unsigned char *ConstStr255Param;
typedef const unsigned char *ConstStr63Param;

// QuickDraw geometry: coordinates grow down and to the right.
typedef struct Rect {
  // Fields run top, left, bottom, right, while SetRect takes left, top, right, bottom. A brace
  // initializer therefore needs a different order from that call.
  SInt16 top;
  SInt16 left;
  SInt16 bottom;
  SInt16 right;
} Rect;

typedef struct Point {
  // Vertical comes first: {10, 20} is 10 down and 20 across.
  SInt16 v;
  SInt16 h;
} Point;

typedef struct RGBColor {
  UInt16 red;
  UInt16 green;
  UInt16 blue;
} RGBColor;

enum {
  noErr = 0,
  paramErr = -50,
  memFullErr = -108,
  fnfErr = -43,
  ioErr = -36,
  eofErr = -39,
  dirNFErr = -120,
  nsvErr = -35,
  errFSBadFSRef = -1401,
  userCanceledErr = -128,
  resNotFound = -192,
  // The cast gives -2147450879, which keeps the enumeration within 32 signed bits. This value does
  // not fit an OSErr; its low 16 bits alone would read as -32767.
  badComponentInstance = (SInt32)0x80008001,
  invalidComponentID = -3000,
  noCodecErr = -8961,
  codecBadDataErr = -8969,
  eventNotHandledErr = -9874,
  eventParameterNotFoundErr = -9870,
  eventInternalErr = -9868,
  eventHandlerAlreadyInstalledErr = -9864,
  errUnknownControl = -30584,
  errDataNotSupported = -30587,
  errInvalidPartCode = -30588,
  errCouldNotResizeObject = -30589,
  errControlPropertyNotFoundErr = -5603,
  errInvalidWindowRef = -5600,
  errUnknownWindowClass = -5618,
  kIBCarbonRuntimeCantFindNibFile = -10960,
  kIBCarbonRuntimeObjectNotOfRequestedType = -10961,
  kIBCarbonRuntimeCantFindObject = -10962,
  kAHInternalErr = -10790,
  kAHInternetConfigPrefErr = -10791
};

// Four-character literals such as 'ORVa' are OSType values, first character in the high byte.
#define PLATFORM_FOURCC(a, b, c, d) \
  ((OSType)(((UInt32)(UInt8)(a) << 24) | ((UInt32)(UInt8)(b) << 16) | ((UInt32)(UInt8)(c) << 8) | (UInt32)(UInt8)(d)))
