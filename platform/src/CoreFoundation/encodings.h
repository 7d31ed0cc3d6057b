// Conversions between the platform's text encodings and the UTF-16 units strings hold.
#pragma once

#include <string>

#include "platform/CoreFoundation.h"

namespace platform::cf {

bool isSupportedEncoding(CFStringEncoding encoding);

// Decodes bytes in encoding; false (and *out untouched) when they are not valid in it.
// A UTF-16 byte-order mark is honoured and dropped.
bool decodeBytes(const UInt8* bytes, size_t length, CFStringEncoding encoding, std::u16string* out);

// Encodes as many of units as fit in maxLength bytes (any length when buffer is NULL, which only measures).
// A unit the encoding cannot hold becomes lossByte, or ends the conversion when lossByte is 0.
// Returns how many units were converted; *used gets the bytes they take. Never writes past maxLength.
size_t encodeUnits(const char16_t* units, size_t count, CFStringEncoding encoding, UInt8 lossByte, bool byteOrderMark,
                   UInt8* buffer, size_t maxLength, size_t* used);

// The one Mac Roman byte for a Unicode character, or -1 when Mac Roman has none.
int macRomanByte(char16_t unit);
char16_t macRomanUnit(UInt8 byte);

}  // namespace platform::cf
