// Objects, strings, numbers, collections, UUIDs, URLs, property lists, bundles,
// the plug-in service and user notices.
#pragma once

#include <stdarg.h>

#include "MacTypes.h"

PLATFORM_BEGIN_DECLS

typedef const void *CFTypeRef;
typedef unsigned long CFTypeID;
typedef signed long CFIndex;
typedef unsigned long CFHashCode;
typedef unsigned long CFOptionFlags;
typedef UInt32 CFStringEncoding;
typedef double CFTimeInterval;

typedef const struct __CFAllocator *CFAllocatorRef;
typedef const struct __CFString *CFStringRef;
typedef struct __CFString *CFMutableStringRef;
typedef const struct __CFNumber *CFNumberRef;
typedef const struct __CFBoolean *CFBooleanRef;
typedef const struct __CFData *CFDataRef;
typedef struct __CFData *CFMutableDataRef;
typedef const struct __CFArray *CFArrayRef;
typedef struct __CFArray *CFMutableArrayRef;
typedef const struct __CFDictionary *CFDictionaryRef;
typedef struct __CFDictionary *CFMutableDictionaryRef;
typedef const struct __CFUUID *CFUUIDRef;
typedef const struct __CFURL *CFURLRef;
typedef struct __CFBundle *CFBundleRef;
typedef struct __CFBundle *CFPlugInRef;
typedef struct __CFError *CFErrorRef;
typedef CFTypeRef CFPropertyListRef;

typedef struct CFRange {
  CFIndex location;
  CFIndex length;
} CFRange;

static inline CFRange CFRangeMake(CFIndex loc, CFIndex len) {
  CFRange range = {loc, len};
  return range;
}

enum { kCFNotFound = -1 };

typedef CFIndex CFComparisonResult;
enum { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 };

// The default allocator is the only one; any allocator argument may be NULL.
#define kCFAllocatorDefault ((CFAllocatorRef)0)
PLATFORM_API extern const CFAllocatorRef kCFAllocatorNull;

// ---- Objects ----
PLATFORM_API CFTypeRef CFRetain(CFTypeRef cf);
PLATFORM_API void CFRelease(CFTypeRef cf);
PLATFORM_API CFIndex CFGetRetainCount(CFTypeRef cf);
PLATFORM_API CFTypeID CFGetTypeID(CFTypeRef cf);
PLATFORM_API Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2);
PLATFORM_API CFHashCode CFHash(CFTypeRef cf);
// A description for diagnostics; the caller releases it.
PLATFORM_API CFStringRef CFCopyDescription(CFTypeRef cf);
PLATFORM_API CFStringRef CFCopyTypeIDDescription(CFTypeID typeID);

// ---- Strings ----
enum {
  kCFStringEncodingMacRoman = 0,
  kCFStringEncodingASCII = 0x0600,
  kCFStringEncodingISOLatin1 = 0x0201,
  kCFStringEncodingUTF8 = 0x08000100,
  kCFStringEncodingUTF16 = 0x0100,
  kCFStringEncodingUnicode = 0x0100,
  kCFStringEncodingUTF16BE = 0x10000100,
  kCFStringEncodingUTF16LE = 0x14000100,
  kCFStringEncodingInvalidId = 0xffffffffU
};

enum {
  kCFCompareCaseInsensitive = 1,
  kCFCompareBackwards = 4,
  kCFCompareAnchored = 8,
  kCFCompareNonliteral = 16,
  kCFCompareNumerically = 64
};

PLATFORM_API CFTypeID CFStringGetTypeID(void);
// Constant strings live for the life of the process; CFRelease of one does nothing.
PLATFORM_API CFStringRef __CFStringMakeConstantString(const char *cStr);
#define CFSTR(cStr) __CFStringMakeConstantString("" cStr "")

PLATFORM_API CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char *cStr, CFStringEncoding encoding);
PLATFORM_API CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8 *bytes, CFIndex numBytes,
                                                 CFStringEncoding encoding, Boolean isExternalRepresentation);
PLATFORM_API CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar *chars, CFIndex numChars);
PLATFORM_API CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, ConstStr255Param pStr,
                                                        CFStringEncoding encoding);
// Formats understand %@ (an object's description), %d %i %u %x %X %ld %lu %lx %s %c %% and field widths.
PLATFORM_API CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions,
                                                  CFStringRef format, ...);
PLATFORM_API CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef alloc, CFDictionaryRef formatOptions,
                                                              CFStringRef format, va_list arguments);
PLATFORM_API CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef theString);
PLATFORM_API CFMutableStringRef CFStringCreateMutable(CFAllocatorRef alloc, CFIndex maxLength);
PLATFORM_API CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength,
                                                          CFStringRef theString);
PLATFORM_API void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString);
PLATFORM_API void CFStringAppendCString(CFMutableStringRef theString, const char *cStr, CFStringEncoding encoding);
PLATFORM_API CFIndex CFStringGetLength(CFStringRef theString);
PLATFORM_API UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx);
PLATFORM_API void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar *buffer);
// Converts into buffer, NUL-terminated; false (and nothing past bufferSize written) when it does not fit
// or cannot be converted.
PLATFORM_API Boolean CFStringGetCString(CFStringRef theString, char *buffer, CFIndex bufferSize,
                                        CFStringEncoding encoding);
PLATFORM_API Boolean CFStringGetPascalString(CFStringRef theString, StringPtr buffer, CFIndex bufferSize,
                                             CFStringEncoding encoding);
// Returns a pointer to the string's bytes in encoding when it has them at hand, else NULL.
PLATFORM_API const char *CFStringGetCStringPtr(CFStringRef theString, CFStringEncoding encoding);
// Converts characters in range; returns how many were converted, usedBufLen the bytes written.
PLATFORM_API CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                                      Boolean isExternalRepresentation, UInt8 *buffer, CFIndex maxBufLen,
                                      CFIndex *usedBufLen);
PLATFORM_API CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
PLATFORM_API CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2,
                                                CFOptionFlags compareOptions);
PLATFORM_API Boolean CFStringHasPrefix(CFStringRef theString, CFStringRef prefix);
PLATFORM_API Boolean CFStringHasSuffix(CFStringRef theString, CFStringRef suffix);
PLATFORM_API CFStringEncoding CFStringGetSystemEncoding(void);

// ---- Numbers and Booleans ----
typedef CFIndex CFNumberType;
enum {
  kCFNumberSInt8Type = 1,
  kCFNumberSInt16Type = 2,
  kCFNumberSInt32Type = 3,
  kCFNumberSInt64Type = 4,
  kCFNumberFloat32Type = 5,
  kCFNumberFloat64Type = 6,
  kCFNumberCharType = 7,
  kCFNumberShortType = 8,
  kCFNumberIntType = 9,
  kCFNumberLongType = 10,
  kCFNumberLongLongType = 11,
  kCFNumberFloatType = 12,
  kCFNumberDoubleType = 13,
  kCFNumberCFIndexType = 14
};

PLATFORM_API CFTypeID CFNumberGetTypeID(void);
PLATFORM_API CFNumberRef CFNumberCreate(CFAllocatorRef alloc, CFNumberType theType, const void *valuePtr);
PLATFORM_API CFNumberType CFNumberGetType(CFNumberRef number);
// Converts to theType; false when the value does not fit exactly (the converted value is still written).
PLATFORM_API Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void *valuePtr);
PLATFORM_API Boolean CFNumberIsFloatType(CFNumberRef number);

PLATFORM_API CFTypeID CFBooleanGetTypeID(void);
PLATFORM_API extern const CFBooleanRef kCFBooleanTrue;
PLATFORM_API extern const CFBooleanRef kCFBooleanFalse;
PLATFORM_API Boolean CFBooleanGetValue(CFBooleanRef boolean);

// ---- Data ----
PLATFORM_API CFTypeID CFDataGetTypeID(void);
PLATFORM_API CFDataRef CFDataCreate(CFAllocatorRef alloc, const UInt8 *bytes, CFIndex length);
PLATFORM_API CFMutableDataRef CFDataCreateMutable(CFAllocatorRef alloc, CFIndex capacity);
PLATFORM_API void CFDataAppendBytes(CFMutableDataRef theData, const UInt8 *bytes, CFIndex length);
PLATFORM_API CFIndex CFDataGetLength(CFDataRef theData);
PLATFORM_API const UInt8 *CFDataGetBytePtr(CFDataRef theData);
PLATFORM_API void CFDataGetBytes(CFDataRef theData, CFRange range, UInt8 *buffer);

// ---- Arrays ----
typedef const void *(*CFArrayRetainCallBack)(CFAllocatorRef allocator, const void *value);
typedef void (*CFArrayReleaseCallBack)(CFAllocatorRef allocator, const void *value);
typedef CFStringRef (*CFArrayCopyDescriptionCallBack)(const void *value);
typedef Boolean (*CFArrayEqualCallBack)(const void *value1, const void *value2);
typedef struct CFArrayCallBacks {
  CFIndex version;
  CFArrayRetainCallBack retain;
  CFArrayReleaseCallBack release;
  CFArrayCopyDescriptionCallBack copyDescription;
  CFArrayEqualCallBack equal;
} CFArrayCallBacks;
PLATFORM_API extern const CFArrayCallBacks kCFTypeArrayCallBacks;

PLATFORM_API CFTypeID CFArrayGetTypeID(void);
PLATFORM_API CFArrayRef CFArrayCreate(CFAllocatorRef alloc, const void **values, CFIndex numValues,
                                      const CFArrayCallBacks *callBacks);
PLATFORM_API CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef alloc, CFIndex capacity,
                                                    const CFArrayCallBacks *callBacks);
PLATFORM_API CFIndex CFArrayGetCount(CFArrayRef theArray);
PLATFORM_API const void *CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);
PLATFORM_API void CFArrayAppendValue(CFMutableArrayRef theArray, const void *value);
PLATFORM_API void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx);
PLATFORM_API void CFArrayRemoveAllValues(CFMutableArrayRef theArray);

// ---- Dictionaries ----
typedef const void *(*CFDictionaryRetainCallBack)(CFAllocatorRef allocator, const void *value);
typedef void (*CFDictionaryReleaseCallBack)(CFAllocatorRef allocator, const void *value);
typedef CFStringRef (*CFDictionaryCopyDescriptionCallBack)(const void *value);
typedef Boolean (*CFDictionaryEqualCallBack)(const void *value1, const void *value2);
typedef CFHashCode (*CFDictionaryHashCallBack)(const void *value);
typedef struct CFDictionaryKeyCallBacks {
  CFIndex version;
  CFDictionaryRetainCallBack retain;
  CFDictionaryReleaseCallBack release;
  CFDictionaryCopyDescriptionCallBack copyDescription;
  CFDictionaryEqualCallBack equal;
  CFDictionaryHashCallBack hash;
} CFDictionaryKeyCallBacks;
typedef struct CFDictionaryValueCallBacks {
  CFIndex version;
  CFDictionaryRetainCallBack retain;
  CFDictionaryReleaseCallBack release;
  CFDictionaryCopyDescriptionCallBack copyDescription;
  CFDictionaryEqualCallBack equal;
} CFDictionaryValueCallBacks;
PLATFORM_API extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
PLATFORM_API extern const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks;
PLATFORM_API extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

PLATFORM_API CFTypeID CFDictionaryGetTypeID(void);
PLATFORM_API CFDictionaryRef CFDictionaryCreate(CFAllocatorRef alloc, const void **keys, const void **values,
                                                CFIndex numValues, const CFDictionaryKeyCallBacks *keyCallBacks,
                                                const CFDictionaryValueCallBacks *valueCallBacks);
// NULL key callbacks compare keys by pointer; NULL value callbacks store plain pointers, NULL included.
PLATFORM_API CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef alloc, CFIndex capacity,
                                                              const CFDictionaryKeyCallBacks *keyCallBacks,
                                                              const CFDictionaryValueCallBacks *valueCallBacks);
PLATFORM_API CFIndex CFDictionaryGetCount(CFDictionaryRef theDict);
PLATFORM_API Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void *key);
PLATFORM_API const void *CFDictionaryGetValue(CFDictionaryRef theDict, const void *key);
PLATFORM_API Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void *key, const void **value);
// Fills keys and values (either may be NULL) in the same order.
PLATFORM_API void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void **keys, const void **values);
PLATFORM_API void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void *key, const void *value);
PLATFORM_API void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void *key, const void *value);
PLATFORM_API void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void *key);
PLATFORM_API void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict);

// ---- UUIDs ----
typedef struct CFUUIDBytes {
  UInt8 byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7;
  UInt8 byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15;
} CFUUIDBytes;

PLATFORM_API CFTypeID CFUUIDGetTypeID(void);
// Parses the 8-4-4-4-12 hexadecimal form; NULL when malformed.
PLATFORM_API CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef alloc, CFStringRef uuidStr);
PLATFORM_API CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef alloc, CFUUIDBytes bytes);
PLATFORM_API CFUUIDRef CFUUIDCreateWithBytes(CFAllocatorRef alloc, UInt8 byte0, UInt8 byte1, UInt8 byte2, UInt8 byte3,
                                             UInt8 byte4, UInt8 byte5, UInt8 byte6, UInt8 byte7, UInt8 byte8,
                                             UInt8 byte9, UInt8 byte10, UInt8 byte11, UInt8 byte12, UInt8 byte13,
                                             UInt8 byte14, UInt8 byte15);
// The same bytes always give the same object, which is never freed.
PLATFORM_API CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef alloc, UInt8 byte0, UInt8 byte1, UInt8 byte2,
                                                      UInt8 byte3, UInt8 byte4, UInt8 byte5, UInt8 byte6, UInt8 byte7,
                                                      UInt8 byte8, UInt8 byte9, UInt8 byte10, UInt8 byte11,
                                                      UInt8 byte12, UInt8 byte13, UInt8 byte14, UInt8 byte15);
PLATFORM_API CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid);
PLATFORM_API CFStringRef CFUUIDCreateString(CFAllocatorRef alloc, CFUUIDRef uuid);

// ---- URLs (file URLs only) ----
typedef CFIndex CFURLPathStyle;
enum { kCFURLPOSIXPathStyle = 0 };

PLATFORM_API CFTypeID CFURLGetTypeID(void);
PLATFORM_API CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef filePath,
                                                    CFURLPathStyle pathStyle, Boolean isDirectory);
PLATFORM_API CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef alloc, const UInt8 *buffer, CFIndex bufLen,
                                                              Boolean isDirectory);
PLATFORM_API CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef alloc, CFURLRef url,
                                                            CFStringRef pathComponent, Boolean isDirectory);
PLATFORM_API Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8 *buffer,
                                                      CFIndex maxBufLen);
PLATFORM_API CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle);
PLATFORM_API CFStringRef CFURLCopyLastPathComponent(CFURLRef url);
PLATFORM_API Boolean CFURLHasDirectoryPath(CFURLRef anURL);

// ---- Property lists ----
typedef CFIndex CFPropertyListFormat;
enum { kCFPropertyListOpenStepFormat = 1, kCFPropertyListXMLFormat_v1_0 = 100, kCFPropertyListBinaryFormat_v1_0 = 200 };
enum {
  kCFPropertyListImmutable = 0,
  kCFPropertyListMutableContainers = 1,
  kCFPropertyListMutableContainersAndLeaves = 2
};

// Reads an XML or binary property list. NULL on malformed data, with a message in *error when asked
// (a CFString the caller releases).
PLATFORM_API CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef alloc, CFDataRef data, CFOptionFlags options,
                                                            CFPropertyListFormat *format, CFStringRef *error);
PLATFORM_API CFDataRef CFPropertyListCreateData(CFAllocatorRef alloc, CFPropertyListRef propertyList,
                                                CFPropertyListFormat format, CFOptionFlags options, CFStringRef *error);

// ---- Bundles ----
PLATFORM_API extern const CFStringRef kCFBundleIdentifierKey;
PLATFORM_API extern const CFStringRef kCFBundleExecutableKey;
PLATFORM_API extern const CFStringRef kCFBundleDevelopmentRegionKey;
PLATFORM_API extern const CFStringRef kCFBundleNameKey;

PLATFORM_API CFTypeID CFBundleGetTypeID(void);
// The same directory gives the same bundle object, retained once more.
PLATFORM_API CFBundleRef CFBundleCreate(CFAllocatorRef alloc, CFURLRef bundleURL);
// Finds a bundle created or loaded in this process; not retained.
PLATFORM_API CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID);
PLATFORM_API CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
PLATFORM_API CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);
PLATFORM_API CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);
PLATFORM_API CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
PLATFORM_API CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
PLATFORM_API CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);
// Looks in Resources/<localization>.lproj/ (the bundle's localization for the user's preferred
// languages), then Resources/<development region>.lproj/, then Resources/ for resourceName.resourceType.
PLATFORM_API CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                              CFStringRef subDirName);
// tableName NULL means "Localizable". The table is the localization's, or the development region's when
// the localization has none, then the one in Resources/. A key missing from both gives value, or key when
// value is NULL or empty; it is not looked for in another localization's table.
PLATFORM_API CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value,
                                                     CFStringRef tableName);

// ---- Localizations ----
// The user's preferred languages, best first ("de", "fr-CA"): from LANGUAGE's list, then the locale of
// LC_ALL, LC_MESSAGES or LANG, whichever is set first; "C" and "POSIX" name none.
PLATFORM_API CFArrayRef CFLocaleCopyPreferredLanguages(void);
// The names of the bundle's .lproj folders ("English", "de"), in name order.
PLATFORM_API CFArrayRef CFBundleCopyBundleLocalizations(CFBundleRef bundle);
// The localization of locArray that suits prefArray best (the user's preferred languages when NULL):
// the same language and region, else the language alone, else the language in another region. A
// one-element array; the first of locArray when none suits; NULL when locArray is not an array.
PLATFORM_API CFArrayRef CFBundleCopyLocalizationsForPreferences(CFArrayRef locArray, CFArrayRef prefArray);
// CFBundleCopyLocalizationsForPreferences for the user's preferred languages.
PLATFORM_API CFArrayRef CFBundleCopyPreferredLocalizationsFromArray(CFArrayRef locArray);

#define CFCopyLocalizedStringFromTableInBundle(key, tbl, bundle, comment) \
  CFBundleCopyLocalizedString((bundle), (key), (key), (tbl))

// ---- Plug-in service ----
PLATFORM_API void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID);
PLATFORM_API void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID);

// ---- User notices ----
typedef CFOptionFlags CFUserNotificationLevel;
enum {
  kCFUserNotificationStopAlertLevel = 0,
  kCFUserNotificationNoteAlertLevel = 1,
  kCFUserNotificationCautionAlertLevel = 2,
  kCFUserNotificationPlainAlertLevel = 3
};
// Shown to the user without waiting; the host logs it.
PLATFORM_API SInt32 CFUserNotificationDisplayNotice(CFTimeInterval timeout, CFOptionFlags flags, CFURLRef iconURL,
                                                    CFURLRef soundURL, CFURLRef localizationURL,
                                                    CFStringRef alertHeader, CFStringRef alertMessage,
                                                    CFStringRef defaultButtonTitle);

PLATFORM_END_DECLS
